// The main window's report parser: every report code the window knows, into its controls,
// the shared state and the windows it fills.
#include "windows/frmMain.h"

#include "link/ModuleState.h"
#include "link/ReportTable.h"
#include "link/RotatorSteps.h"
#include "link/Serial.h"
#include "platform/Dispatch.h"
#include "platform/UserPrompts.h"
#include "platform/Vb.h"
#include "link/ControlWindowHooks.h"
#include "platform/NamedControls.h"
#include "settings/OptionRows.h"
#include "windows/EditHold.h"
#include "windows/Forms.h"
#include "windows/WindowRules.h"
#include "windows/frmRotIndicator.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

namespace {

using WindowRules::setSpin;
using WindowRules::skip;

// Passing false replaces the whole style sheet with an empty one, so the button returns to its
// default look and loses any other style sheet rule set on it.
void setBackColourRed(QPushButton *button, bool red)
{
    button->setStyleSheet(red ? QStringLiteral("background-color: rgb(255, 0, 0);") : QString());
}

// Only the WindowText role is changed on a copy of the label's palette; every other role keeps its
// current value when the copy is reapplied.
void setTextColour(QLabel *label, QColor colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

// Turns a Latin-1 C string into a QString, used here both for comparing report codes and for
// building control names.
QString L1(const char *s)
{
    return QString::fromLatin1(s);
}

// The windows a report is read back into, as they stand when it arrives: the options window
// while it is open and the heater wizard. A failing write is skipped alone.
struct ReadBack
{
    // Members initialise in declaration order, so settingsOpen is read before settings uses it;
    // both windows are sampled once, when the ReadBack is built, and a window opening or closing
    // later in the same handler is not seen.
    bool settingsOpen = Module().link.SettingsWindowOpen;
    ControlSink *settings = settingsOpen ? ControlWindows().SettingsWindow : nullptr;
    ControlSink *wizard = Module().tools.HeaterWizardOpen ? ControlWindows().HeaterWizard : nullptr;

    // Each call gets its own skip, so one failed write does not stop the later writes of the same
    // handler.
    template <typename W> void toSettings(W &&write) const
    {
        if (settings)
            skip([&] { write(*settings); });
    }
    template <typename W> void toWizard(W &&write) const
    {
        if (wizard)
            skip([&] { write(*wizard); });
    }
};

// The options window's read-back chain moves on; once it has ended, later reports (a
// client's or a tool's own request) leave it ended until the next read-back starts.
void chainReached(int32_t state)
{
    // A current value of 5 is never overwritten; any other value is replaced, even by a lower one,
    // e.g. 3 followed by chainReached(1) leaves 1.
    int32_t &current = Module().tools.DownloadState;
    if (current != 5)
        current = state;
}

// The input is always Fahrenheit; a nonzero Celcius setting converts it first, e.g. 68 gives
// "20.0" plus unitC, otherwise "68.0" plus unitF.
QString temperatureText(double fahrenheit, const char *unitF, const char *unitC)
{
    if (Module().settings.Celcius != 0)
        return vb::Format(frmMain::FahrenheitToCelsius(fahrenheit), QStringLiteral("0.0")) + QLatin1String(unitC);
    return vb::Format(fahrenheit, QStringLiteral("0.0")) + QLatin1String(unitF);
}

} // namespace

// Worked in double throughout, so there is no integer truncation: 212 gives 180 * 5 / 9 = 100, and
// 32 gives 0.
double frmMain::FahrenheitToCelsius(double f)
{
    return (f - 32) * 5 / 9;
}

// Text received during a flash is dropped, not queued, so none of it is parsed afterwards.
void frmMain::cm_MyEvent(const QString &s)
{
    if (!Module().tools.FlashInProgress)
        Handle_Received(s);
}

void frmMain::Handle_Received(const QString &data)
{
    m_reply.Handle_Received(data);
}

// Runs before each chunk's walk: the receive log line and the hold count.
void frmMain::logChunk(const QString &chunk)
{
    // Each log line is the chunk's length, a comma and the chunk itself, e.g. ":a123#" is logged
    // as "6, :a123#" followed by CRLF.
    writeLog(ReceiveLog, QString::number(chunk.size()) + QStringLiteral(", ") + chunk + QStringLiteral("\r\n"));
    // The count rises only over consecutive chunks that arrive while some hold is set; one chunk
    // with no hold resets it to zero.
    HoldCount = Holds->any() ? int16_t(HoldCount + 1) : int16_t(0);
    // After more than 1000 such chunks in a row, every hold is cleared so that the held controls
    // take reports again.
    if (HoldCount > 1000) {
        Holds->clearAll();
        HoldCount = 0;
    }
}

void frmMain::restartTimer3()
{
    // Switching the timer off and on makes its interval count from now rather than from its
    // earlier start.
    Timer3.setEnabled(false);
    Timer3.setEnabled(true);
}

void frmMain::showFocusError(const QString &text)
{
    // Only the first error report is handled until FocusErrorShown is cleared again; later ones
    // change nothing.
    if (FocusErrorShown)
        return;
    FocusErrorShown = true;
    Timer5.setEnabled(true);
    // While a box for the error stands, the same error opens no other.
    if (Module().settings.ErrorMessage == 1) {
        if (text == QLatin1String("1"))
            m_errorBoxes->postOnce(QStringLiteral("Error:  Excessive position error.  The focus position has been adjusted."), vbconst::vbOKOnly);
        else if (text == QLatin1String("2"))
            m_errorBoxes->postOnce(QStringLiteral("Error:  Excessive motor current detected.  The focus motor has been turned off."), vbconst::vbOKOnly);
        else if (text == QLatin1String("3"))
            m_errorBoxes->postOnce(QStringLiteral("Error:  Excessive motor driver temperature.  The focus motor has been turned off."), vbconst::vbOKOnly);
    }
    // Timer1 drives the jog repeat, so a focus error also ends any held jog.
    Timer1.setEnabled(false);
}

void frmMain::rotatorTarget(const Report &r)
{
    const auto steps = ReportValue::RotatorSteps(r);
    // An empty step value means the report is ignored, and neither the label nor the stored target
    // changes.
    if (!steps)
        return;
    const double v = *steps;
    // The label shows degrees, the step count divided by RotatorStepsPerDegree with two decimals.
    skip([&] { lblRot->setText(vb::Format(v / RotatorStepsPerDegree, QStringLiteral("#0.00"))); });
    // A true result restarts Timer3's full interval; TheSkyUpdateHold is handed over for the rule
    // to use.
    if (WindowRules::PushRotatorTargetToTheSky(v, TheSkyUpdateHold))
        restartTimer3();
    // The target is stored as a Long only after the label and the sky update, and in its own skip,
    // so a failed conversion leaves both of those done.
    skip([&] { Module().rotator.RotatorSetPosition = vb::CLng(v); });
}

void frmMain::rotatorActual(const Report &r)
{
    const auto steps = ReportValue::RotatorSteps(r);
    if (!steps)
        return;
    const double v = *steps;
    skip([&] { lblRotAct->setText(vb::Format(v / RotatorStepsPerDegree, QStringLiteral("#0.00"))); });
    // The shown flag is read before NoteRotatorActual runs, so the choice below uses the state
    // from before this report.
    const bool shown = Module().rotator.RotIndicatorShown;
    if (WindowRules::NoteRotatorActual(v)) {
        if (!shown)
            RotIndicatorForm()->showIndicator();
    } else if (shown) {
        // RotIndicatorForm(false) may return null, and then nothing is closed; otherwise the
        // dial's timer is stopped before the window closes.
        if (frmRotIndicator *dial = RotIndicatorForm(false)) {
            dial->Timer1.setEnabled(false);
            dial->close();
        }
    }
}

void frmMain::rotatorWrap(const Report &r)
{
    ModuleState::Rotator &rot = Module().rotator;
    // A non-numeric wrap changes nothing, not even LastWrap.
    if (!r.numeric)
        return;
    try {
        rot.RotatorWrap = *ReportValue::Wrap(r);
    } catch (const std::exception &) {
        return; // the stop test needs the new wrap
    }
    // The label is the raw value divided by 200 with one decimal and a thousands separator, e.g.
    // 72000 shows "360.0".
    skip([&] { lblWrap->setText(vb::Format(r.v / 200, QStringLiteral("#,##0.0"))); });
    // A true result only enables Timer3; unlike restartTimer3, it does not restart a timer that is
    // already running.
    if (WindowRules::StopAtWrapLimit(this, GetSerial.get(), WrapLimitStopped))
        Timer3.setEnabled(true);
    // LastWrap is updated only after the stop test, so during that test it still holds the
    // previous report's wrap.
    rot.LastWrap = rot.RotatorWrap;
}

void frmMain::rotatorHomeReport(const Report &r)
{
    if (!r.numeric)
        return;
    // Whether it is homed is read from the link's record where it matters.
    if (r.code == QLatin1String(":rh") || RecallRotatorPressed)
        return;
    const bool odd = WindowRules::RecallOn(r);
    chkRecalRotator->setChecked(odd);
    // RecallCode 8 gives a red "RECORDED" button; any other code restores the default look and
    // "RECORD".
    const bool recorded = ReportValue::RecallCode(r) == 8;
    setBackColourRed(cmdRecordRotator, recorded);
    cmdRecordRotator->setText(recorded ? QStringLiteral("RECORDED") : QStringLiteral("RECORD"));
}

// One heater debug item: a number and the separator, or at "*" the time stamp and the row end.
void frmMain::debugValue(const QString &text)
{
    if (text == QLatin1String("*")) {
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        writeLog(DebugFile, QLatin1Char('#') + stamp + QStringLiteral("#\r\n"));
    } else {
        // Each item passes through Val and then CStr, so the log gets its numeric value followed
        // by a comma.
        writeLog(DebugFile, vb::CStr(vb::Val(text)) + QLatin1Char(','));
    }
}

void frmMain::dispatch(QStringView code, QStringView value)
{
    using M = frmMain;
    // Built once, on the first call. Several codes share one handler, which tells them apart by
    // r.code.
    static const ReportTable<M> table{
        // focuser, motor and temperature compensation
        {":s", &M::focuserReport}, {":a", &M::focuserReport}, {":h", &M::focuserReport}, {":mc", &M::focuserReport},
        {":mo", &M::focuserReport}, {":mb", &M::focuserReport}, {":e", &M::focuserReport}, {":ims", &M::focuserReport},
        {":frp", &M::focusRecallReport},
        {":tc", &M::compensationReport}, {":tca", &M::compensationReport}, {":tcc", &M::compensationReport},
        {":tcm", &M::compensationReport}, {":sl1", &M::compensationReport}, {":of1", &M::compensationReport},
        // temperatures, fans and heaters
        {":t1", &M::temperatureReport}, {":t2", &M::temperatureReport}, {":t3", &M::temperatureReport},
        {":t7", &M::temperatureReport},
        {":fm", &M::fanHeaterReport}, {":sm", &M::fanHeaterReport}, {":fs", &M::fanHeaterReport},
        {":ss", &M::fanHeaterReport}, {":fg", &M::fanHeaterReport}, {":ft", &M::fanHeaterReport},
        {":st", &M::fanHeaterReport}, {":d1", &M::fanHeaterReport}, {":d2", &M::fanHeaterReport},
        // rotator
        {":rs", &M::rotatorTarget}, {":rt", &M::rotatorActual}, {":wr", &M::rotatorWrap},
        {":rh", &M::rotatorHomeReport}, {":rrp", &M::rotatorHomeReport},
        // the options window and the heater wizard
        {":t4", &M::settingsReport}, {":t5", &M::settingsReport}, {":t6", &M::settingsReport},
        {":p", &M::settingsReport}, {":r", &M::settingsReport}, {":i", &M::settingsReport},
        {":l", &M::settingsReport}, {":g", &M::settingsReport}, {":v", &M::settingsReport},
        {":c", &M::settingsReport}, {":ac", &M::settingsReport}, {":dbs", &M::settingsReport},
        {":eh", &M::settingsReport}, {":db", &M::settingsReport}, {":dbt", &M::settingsReport},
        {":ifo", &M::settingsReport}, {":ifa", &M::settingsReport}, {":ifs", &M::settingsReport},
        {":ifh", &M::settingsReport}, {":fo", &M::settingsReport}, {":fp", &M::settingsReport},
        {":sl2", &M::settingsReport}, {":sl3", &M::settingsReport}, {":sl4", &M::settingsReport},
        {":of2", &M::settingsReport}, {":of3", &M::settingsReport}, {":of4", &M::settingsReport},
        {":skp", &M::heaterGainsReport}, {":skd", &M::heaterGainsReport}, {":ski", &M::heaterGainsReport},
        {":sdi", &M::heaterGainsReport}, {":sil", &M::heaterGainsReport},
        {":S2SM", &M::stepperSettingsReport}, {":S3SM", &M::stepperSettingsReport},
        {":S4SM", &M::stepperSettingsReport}, {":S5SM", &M::stepperSettingsReport},
        {":S2M", &M::stepperSettingsReport}, {":S3M", &M::stepperSettingsReport},
        {":S4M", &M::stepperSettingsReport}, {":S5M", &M::stepperSettingsReport},
        {":S2C", &M::stepperSettingsReport}, {":S3C", &M::stepperSettingsReport},
        {":S4C", &M::stepperSettingsReport}, {":S5C", &M::stepperSettingsReport},
        // steppers and mirror cover
        {":S1", &M::stepperReport}, {":S2", &M::stepperReport}, {":S3", &M::stepperReport}, {":S4", &M::stepperReport},
        {":SW", &M::stepperReport}, {":SP", &M::stepperReport}, {":CS", &M::stepperReport},
        // link, boot loader and diagnostics
        {":!", &M::linkReport}, {":vr", &M::linkReport}, {":x", &M::linkReport}, {":d", &M::linkReport},
    };
    table.dispatch(*this, code, value);
}

void frmMain::focuserReport(const Report &r)
{
    ModuleState &m = Module();
    const QString &code = r.code;
    const QString &text = r.text;
    // An empty :s text leaves the set-point label as it was.
    if (code == L1(":s")) {
        if (!text.isEmpty())
            lblSet->setText(text);
    } else if (code == L1(":a")) {
        // Empty text changes nothing. Non-numeric text is still shown but is not stored as the
        // position.
        if (text.isEmpty())
            return;
        lblActual->setText(text);
        if (!r.numeric)
            return;
        skip([&] { m.focuser.FocuserPosition = vb::CLng(r.v); });
        skip([&] {
            // An unknown homed state is treated like not homed and shows "GO HOME".
            if (!WindowRules::FocuserHomed(GetSerial.get(), false).value_or(false)) {
                lblIdealMirrorSpacing->setText(QStringLiteral("GO HOME"));
                return;
            }
            // The offset is taken from IdealSpacingPosition, which :ims sets. Combo index 0 scales
            // it by 0.025, any other index by StepSize * 0.0408; e.g. 1400 against 1000 at index 0
            // gives 400 * 0.025 = "10.000".
            const double d = r.v - IdealSpacingPosition;
            const double shown = cmbMirrorSpacing->currentIndex() == 0 ? d * 0.025 : d * m.settings.StepSize * 0.0408;
            lblIdealMirrorSpacing->setText(vb::Format(shown, QStringLiteral("0.000")));
        });
    } else if (code == L1(":mc")) {
        // Zero shows "< 0.65"; otherwise the value is v * 0.000226 + 0.65, e.g. 1000 gives 0.876,
        // shown as "0.88".
        if (r.numeric)
            lblMotorCurrent->setText(r.v == 0 ? QStringLiteral("< 0.65") : vb::Format(r.v * 0.000226 + 0.65, QStringLiteral("0.00")));
    } else if (code == L1(":mo")) {
        // The flag is inverted: a set flag means off, shown as a red "OFF"; a clear flag is a
        // yellow "ON".
        const bool on = !ReportValue::Flag(r);
        lblMotorStatus->setText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
        setTextColour(lblMotorStatus, on ? QColor(255, 255, 0) : QColor(255, 0, 0));
    } else if (code == L1(":mb")) {
        const bool off = ReportValue::Flag(r);
        // Check1 and ForceMotorOff follow the same flag. A checked Check1 makes Command1_MouseDown
        // refuse every jog.
        Check1->setChecked(off);
        m.focuser.ForceMotorOff = off;
    } else if (code == L1(":e")) {
        showFocusError(text);
    } else if (code == L1(":ims")) {
        // A non-numeric :ims keeps the previous ideal position.
        if (r.numeric)
            IdealSpacingPosition = vb::CLng(r.v);
    }
}

void frmMain::focusRecallReport(const Report &r)
{
    // This follows the rotator recall logic: it is skipped while RecallFocusPressed is set.
    if (!r.numeric || RecallFocusPressed)
        return;
    const bool odd = WindowRules::RecallOn(r);
    chkRecallFocus->setChecked(odd);
    const bool recorded = ReportValue::RecallCode(r) == 8;
    setBackColourRed(cmdRecordFocus, recorded);
    cmdRecordFocus->setText(recorded ? QStringLiteral("RECORDED") : QStringLiteral("RECORD"));
}

void frmMain::compensationReport(const Report &r)
{
    ModuleState::Focuser &f = Module().focuser;
    // Every compensation code needs a numeric value; other reports are ignored.
    if (!r.numeric)
        return;
    const QString &code = r.code;
    if (code == L1(":tcc")) {
        // The coefficient is derived with the slope stored at the time, so it depends on a :sl1
        // having arrived earlier. An empty result leaves both the coefficient and the known flag
        // unchanged.
        if (const auto c = ReportValue::TempCompCoefficient(r, f.TempCompSlope)) {
            f.TempCompCoefficient = *c;
            f.TempCompCoefficientKnown = true;
        }
    } else if (code == L1(":tcm")) {
        // The threshold is clamped to 0..100, e.g. 150 is stored as 100 and -5 as 0.
        f.TempCompThreshold = std::clamp<int32_t>(vb::CLng(r.v), 0, 100);
        f.TempCompCoefficientKnown = true;
    } else if (code == L1(":tc")) {
        // Only "1" (AUTO) and "2" (MAN) are recognised; any other text, "0" included, means OFF.
        // The mode indexes the captions, and the sync button is enabled only in MAN mode.
        int16_t mode = 0;
        if (r.text == QLatin1String("1"))
            mode = 1;
        else if (r.text == QLatin1String("2"))
            mode = 2;
        static const char *const captions[] = {"Temperature Compensation = OFF", "Temperature Compensation = AUTO",
                                               "Temperature Compensation = MAN"};
        cmdTempComp->setText(L1(captions[mode]));
        f.TempCompMode = mode;
        cmdSynchTempComp->setEnabled(mode == 2);
    } else if (code == L1(":tca")) {
        // The temperature is raw * slope + offset from the latest :sl1 and :of1, e.g. 500 * 0.1 +
        // 20 = 70, shown as "70.0 F" or "21.1 C".
        f.TempCompTemperature = vb::CSng(r.v * f.TempCompSlope + f.TempCompOffset);
        StatusPanel[1]->setText(QStringLiteral("Amb Temp ") + temperatureText(f.TempCompTemperature, " F", " C"));
    } else if (code == L1(":sl1")) {
        f.TempCompSlope = *ReportValue::TempCompScale(r);
    } else if (code == L1(":of1")) {
        f.TempCompOffset = *ReportValue::TempCompScale(r);
    }
}

void frmMain::temperatureReport(const Report &r)
{
    ModuleState::Temperatures &t = Module().temperatures;
    const auto degrees = ReportValue::Temperature(r);
    if (!degrees)
        return;
    // :t7 only goes to the status panel; it is never stored.
    if (r.code == L1(":t7")) {
        StatusPanel[0]->setText(QStringLiteral("VKM Temp ") + temperatureText(*degrees, " F", " C"));
        return;
    }
    // The third character picks the slot: :t1 is 0 (ambient), :t2 is 1 (primary), :t3 is 2
    // (secondary). The table routes only these three and :t7 here, so i stays in 0..2.
    const int i = r.code.at(2).digitValue() - 1;
    double *stored[] = {&t.AmbientTemperature, &t.PrimaryTemperature, &t.SecondaryTemperature};
    lblTemp[i]->setText(temperatureText(*degrees, "", ""));
    *stored[i] = *degrees;
}

void frmMain::fanHeaterReport(const Report &r)
{
    ModuleState::Temperatures &t = Module().temperatures;
    const QString &code = r.code;
    const double v = r.v;
    if (code == L1(":fm") || code == L1(":sm")) {
        const bool fan = code == L1(":fm");
        // Values 0 and 2 select the first option and any other value the second. A held group is
        // left untouched.
        if (!r.numeric || (fan ? FanModeHold : HeaterModeHold))
            return;
        auto &group = fan ? optFan : optSec;
        group[(v == 0 || v == 2) ? 0 : 1]->setChecked(true);
    } else if (code == L1(":fs") || code == L1(":ss")) {
        const auto power = ReportValue::Power(r);
        if (!power)
            return;
        const bool fan = code == L1(":fs");
        // The module value is stored even while the spin box is held; the hold blocks only the
        // control update.
        if (!(fan ? FanSpeedHold : HeaterPowerHold))
            setSpin(fan ? UpDown2 : UpDown5, *power);
        (fan ? t.FanSpeed : t.SecondaryHeaterPower) = int16_t(*power);
    } else if (code == L1(":fg")) {
        // The gain is accepted in 1..100 and shown divided by 10, e.g. 50 shows 5.
        if (r.numeric && !FanGainHold && v >= 1 && v <= 100)
            setSpin(UpDown3, vb::CInt(v / 10));
    } else if (code == L1(":ft")) {
        if (r.numeric && !FanThresholdHold && v >= 0 && v <= 100)
            setSpin(UpDown1, vb::CLng(v));
    } else if (code == L1(":st")) {
        if (r.numeric && !HeaterSetpointHold && v >= -100 && v <= 100)
            setSpin(UpDown6, vb::CLng(v));
    } else if (code == L1(":d1") || code == L1(":d2")) {
        // :d1 updates udDew1[0] and :d2 updates udDew1[1]; each has its own hold.
        const int zone = code == L1(":d1") ? 0 : 1;
        const auto power = ReportValue::Power(r);
        if (power && !(zone == 0 ? Dew1Hold : Dew2Hold))
            setSpin(udDew1[zone], *power);
    }
}

void frmMain::settingsReport(const Report &r)
{
    // The open windows are sampled before anything is written, and every read-back below uses that
    // snapshot.
    const ReadBack back;
    const QString &code = r.code;
    const QString &text = r.text;
    const double v = r.v;
    if (code == L1(":t4") || code == L1(":t5") || code == L1(":t6")) {
        if (r.numeric) {
            // Readings from :t4 to :t6 never reach OptionRows. A non-numeric one ends the handler
            // without writing anything.
            const int label = 9 - code.at(2).digitValue(); // :t4 -> 5, :t5 -> 4, :t6 -> 3
            back.toSettings([&](ControlSink &c) { c.setText(QStringLiteral("lblTemp_%1").arg(label), text); });
        }
        return;
    }
    // The options window's rows, as their one description reads them back.
    back.toSettings([&](ControlSink &c) { OptionRows::readBack(code, text, c); });
    // Every other code has already gone to OptionRows, numeric or not; only the numeric ones go on
    // to the chain and the labels.
    if (!r.numeric)
        return;
    if (code == L1(":ifh")) {
        // :ifh moves the chain to 3 only for a value from 0 to 30, while :fp moves it to 2 for any
        // numeric value. Both need the options window to be open.
        if (back.settingsOpen && v >= 0 && v < 31)
            chainReached(3);
    } else if (code == L1(":fp")) {
        if (back.settingsOpen)
            chainReached(2);
    } else {
        // The current coefficients of the calibration frame.
        static const QHash<QString, const char *> labels{{L1(":sl2"), "lblSlope_1"}, {L1(":sl3"), "lblSlope_2"},
                                                         {L1(":of2"), "lblInt_1"},   {L1(":of3"), "lblInt_2"}};
        // A code missing from the map yields a null label, and nothing is written.
        if (const char *label = labels.value(code))
            back.toSettings([&](ControlSink &c) { c.setText(L1(label), vb::Format(v, L1("0.00000"))); });
    }
}

void frmMain::heaterGainsReport(const Report &r)
{
    // The snapshot is taken before the numeric test, but only numeric reports use it.
    const ReadBack back;
    if (!r.numeric)
        return;
    const QString &code = r.code;
    const QString &text = r.text;
    back.toSettings([&](ControlSink &c) { OptionRows::readBack(code, text, c); });
    if (code == L1(":sdi")) {
        // :sdi and :sil reach the wizard as raw text. :sil also moves the chain to 1 while the
        // options window is open.
        back.toWizard([&](ControlSink &c) { c.setText(L1("lblDerT_0"), text); });
    } else if (code == L1(":sil")) {
        if (back.settingsOpen)
            chainReached(1);
        back.toWizard([&](ControlSink &c) { c.setText(L1("lblIL_0"), text); });
    } else {
        static const QHash<QString, const char *> targets{{L1(":skp"), "lblKP_0"}, {L1(":skd"), "lblKD_0"}, {L1(":ski"), "lblKI_0"}};
        // Gains are shown divided by 100, e.g. 250 shows "2.5".
        back.toWizard([&](ControlSink &c) { c.setText(L1(targets.value(code)), vb::CStr(r.v / 100)); });
    }
}

void frmMain::stepperSettingsReport(const Report &r)
{
    const ReadBack back;
    const QString &code = r.code;
    const QString &text = r.text;
    // For ":S2SM" the third character gives 2; the table routes only channels 2 to 5, so each
    // control index, channel - 2, is 0..3.
    const int channel = code.at(2).digitValue(); // 2 to 5
    // The "SM" test must come before the "M" test, because both endings finish in M.
    if (code.endsWith(L1("SM"))) {
        if (text.isEmpty())
            return;
        back.toSettings([&](ControlSink &c) { c.setListIndex(QStringLiteral("cmbStepperStepMode_%1").arg(channel - 2), vb::CInt(text)); });
        // Channel 5's step mode moves the chain to 4 even when the options window is closed,
        // unlike the other chain steps.
        if (channel == 5)
            chainReached(4);
    } else if (code.back() == u'M') {
        if (text.isEmpty())
            return;
        const QString combo = QStringLiteral("cmbStepperMode_%1").arg(channel - 2);
        back.toSettings([&](ControlSink &c) { c.setListIndex(combo, vb::CInt(text)); });
        if (channel == 2) {
            // Channel 2 also sets the main window's primary cover mode.
            skip([&] { setPrimaryCoverMode(vb::CInt(text)); });
        } else {
            back.toSettings([&](ControlSink &c) {
                // When channel 2's combo is at index 1, the other channels are forced to index 1
                // too, overriding the value just written.
                if (c.listIndex(L1("cmbStepperMode_0")) == 1)
                    c.setListIndex(combo, 1);
            });
        }
    } else if (!text.isEmpty() && r.numeric) {
        // A "C" code sets the matching UpDown3 spin box from the numeric value.
        back.toSettings([&](ControlSink &c) { c.setValue(QStringLiteral("UpDown3_%1").arg(channel - 2), vb::CLng(r.v)); });
    }
}

void frmMain::stepperReport(const Report &r)
{
    const QString &code = r.code;
    const QString &text = r.text;
    if (code == L1(":SW")) {
        if (!r.numeric)
            return;
        // Each bit drives one label, e.g. bits 5 (1 | 4) mark lblLimit1[1] and lblLimit1[0] CLOSED
        // and all the others OPEN.
        const int32_t bits = vb::CLng(r.v);
        const std::pair<int, QLabel *> switches[] = {{1, lblLimit1[1]}, {2, lblLimit2[1]}, {4, lblLimit1[0]},
                                                     {8, lblLimit2[0]}, {64, lblLimit1[2]}, {128, lblLimit2[2]},
                                                     {16, lblLimit1[3]}, {32, lblLimit2[3]}};
        for (const auto &[bit, label] : switches)
            label->setText((bits & bit) ? QStringLiteral("CLOSED") : QStringLiteral("OPEN"));
    } else if (code == L1(":SP")) {
        if (!r.numeric)
            return;
        const int32_t bits = vb::CLng(r.v);
        const int panelBits[] = {8, 2, 128, 32};
        // Each bit shows one frame, e.g. 10 (8 | 2) shows Frame3[0] and Frame3[1] and hides the
        // other two.
        for (int i = 0; i < 4; ++i)
            Frame3[i]->setVisible(bits & panelBits[i]);
    } else if (code == L1(":CS")) {
        static const QHash<QString, QString> states{{L1("0"), L1("Closed")},          {L1("2"), L1("Phase 1 Opening")},
                                                    {L1("3"), L1("Phase 2 Opening")}, {L1("5"), L1("Phase 1 Closing")},
                                                    {L1("6"), L1("Phase 2 Closing")}, {L1("7"), L1("Open")},
                                                    {L1("8"), L1("Undefined")},       {L1("9"), L1("Unplugged")}};
        // An unlisted state, such as "1" or "4", leaves the status label as it was.
        if (states.contains(text))
            lblPrimaryCoverStatus->setText(states.value(text));
    } else if (!text.isEmpty()) {
        // the positions ":S1" to ":S4"
        lblStepperPosition[code.at(2).digitValue() - 1]->setText(text);
    }
}

void frmMain::askStepperSetup()
{
    // With no serial object nothing is sent. "1 " is sent only when no '1' report is already
    // awaited, so repeated :! reports do not stack up requests.
    if (GetSerial && GetSerial->Reports().Waiting(u'1') == 0)
        GetSerial->Transmit(QStringLiteral("1 "));
}

void frmMain::linkReport(const Report &r)
{
    ModuleState &m = Module();
    if (r.code == L1(":!")) {
        askStepperSetup();
    } else if (r.code == L1(":vr")) {
        // The firmware version is kept as the raw text, without being parsed.
        m.link.FirmwareVersion = r.text;
    } else if (r.code == L1(":x")) {
        m.tools.FlashStatusReport(r.text);
    } else if (r.code == L1(":d")) {
        debugValue(r.text);
    }
}

