/*
 * Tests how frmMain turns controller reports into what the window shows and into the shared module
 * state. Each test hands text to Handle_Received, either directly through feed() or through the
 * simulator's link. Reports may be split across chunks or packed several to a chunk. It then
 * checks captions, spinners, radio buttons, ModuleState fields, option-window fields, held
 * controls, the wrap-limit stop, the motor error box, and the log and debug files. Each test
 * starts from a freshly opened quiet form provided by the fixture.
 */
#include "MainWindowFixture.h"

#include "link/ControlWindowHooks.h"
#include "platform/NamedControls.h"

#include <QAbstractButton>
#include <cmath>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>

namespace {

// Gives the visible text of a label, button or line edit; any other widget yields a marker string,
// so a wrong control type shows up in the failure message instead of crashing.
QString textOf(QWidget *w)
{
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return button->text();
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    return QStringLiteral("<no text>");
}

} // namespace

class MainWindowParser : public MainWindowFixture
{
protected:
    frmMain *form = nullptr;
    // Every test gets the form opened without prompts after the fixture's own set-up, so each
    // starts with a form that has seen no reports.
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        form = openQuiet();
    }
    // Hands each chunk to Handle_Received in order, as separate deliveries; a report split across
    // chunks, such as ":t" then "2 71" then "50 ", has to be reassembled by the parser.
    void feed(const QStringList &chunks)
    {
        for (const QString &c : chunks)
            form->Handle_Received(c);
    }
};

// One report sequence, the object name of the control it should change, and that control's
// expected text.
struct CaptionCase
{
    QStringList chunks;
    const char *control;
    const char *text;
};

TEST_F(MainWindowParser, ReportsBecomeCaptions)
{
    // Temperatures arrive in hundredths and wrap and rotation in steps of 1/200 degree: ":wr
    // 250000" gives 250000 / 200 = 1,250.0 and ":rs 18050" gives 90.25.
    const CaptionCase cases[] = {
        {{":s 1234 "}, "lblSet", "1234"},
        {{":t1 7225 "}, "lblTemp_0", "72.3"},
        {{":t", "2 71", "50 "}, "lblTemp_1", "71.5"},
        {{":t3 ", "6840", " "}, "lblTemp_2", "68.4"},
        {{":wr 250000 "}, "lblWrap", "1,250.0"},
        {{":rs 18050 "}, "lblRot", "90.25"},
        {{":mc 0 "}, "lblMotorCurrent", "< 0.65"},
        {{":mc 1000 "}, "lblMotorCurrent", "0.88"},
        {{":mo 0 "}, "lblMotorStatus", "ON"},
        {{":mo 4 "}, "lblMotorStatus", "OFF"},
        {{":tc 1 "}, "cmdTempComp", "Temperature Compensation = AUTO"},
        {{":tc 0 "}, "cmdTempComp", "Temperature Compensation = OFF"},
        {{":t7 9050 "}, "Panel_1", "VKM Temp 90.5 F"},
        {{":S3 -250 "}, "lblStepperPosition_2", "-250"},
        {{":CS 7 "}, "lblPrimaryCoverStatus", "Open"},
        {{":CS 4 "}, "lblPrimaryCoverStatus", "Open"}, // unknown state: caption kept
        {{":SW 5 "}, "lblLimit1_1", "CLOSED"},
        {{":SW 5 "}, "lblLimit1_0", "CLOSED"},
        {{":SW 5 "}, "lblLimit2_1", "OPEN"},
        {{":frp 9 "}, "cmdRecordFocus", "RECORDED"},
        {{":frp 1 "}, "cmdRecordFocus", "RECORD"},
        // Only what follows a fence's answer counts.
        {{":SP 170 :h 0 :a 500 "}, "lblIdealMirrorSpacing", "GO HOME"},
        {{":SP 170 :h 1 :ims 400 :a 500 "}, "lblIdealMirrorSpacing", "2.500"},
    };
    for (const CaptionCase &c : cases) {
        // The mirror-spacing cases go through the link rather than feed(), because the parser must
        // see the fence's answer first.
        if (QLatin1String(c.control) == QLatin1String("lblIdealMirrorSpacing")) { // the home shown is the link's record's
            Module().link.SharedSerial->Transmit(ControllerReports::OtherFence); // answered by the ":SP" in front
            // The chunks are joined and sent raw, so they arrive through the link's delivery,
            // after the fence has been sent.
            sim.sendRaw(c.chunks.join(QString()).toLatin1());
        } else
            feed(c.chunks);
        // Raw sends arrive asynchronously, so the loop waits for the caption first; cases given to
        // feed() are already applied and pass at once.
        Wait::Until(2000, [&] { return textOf(control(QString::fromLatin1(c.control))) == QLatin1String(c.text); });
        EXPECT_EQ(textOf(control(QString::fromLatin1(c.control))), QString::fromLatin1(c.text))
            << c.chunks.join(QLatin1Char('|')).toStdString();
    }
    // The motor state's yellow and red read on its black ground (contrast 4.5 to 1 at least).
    const auto luminance = [](QColor c) {
        // This is the standard relative-luminance formula: linearise each sRGB channel, then
        // weight the channels.
        const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        // Pure red on black gives L = 0.2126, so the contrast is (0.2126 + 0.05) / (0.0 + 0.05) =
        // 5.25, which passes the 4.5 bound.
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    // Both the ON and the OFF state are checked, since each sets its own foreground colour.
    for (const char *report : {":mo 0 ", ":mo 4 "}) {
        feed({QLatin1String(report)});
        const QPalette p = control("lblMotorStatus")->palette();
        EXPECT_EQ(p.color(QPalette::WindowText).red(), 255) << report;
        EXPECT_GE((luminance(p.color(QPalette::WindowText)) + 0.05) / (luminance(p.color(QPalette::Window)) + 0.05), 4.5) << report;
    }
    // The version keeps its placeholder until a ":vr" report arrives; the report is split
    // mid-value here, giving "2.0" + "7b" = "2.07b".
    EXPECT_EQ(Module().link.FirmwareVersion, QStringLiteral("Not Available"));
    feed({":vr 2.0", "7b "});
    EXPECT_EQ(Module().link.FirmwareVersion, QStringLiteral("2.07b"));
}

TEST_F(MainWindowParser, CelsiusDisplayKeepsFahrenheitState)
{
    // With the Celsius setting on, 72.50 F is shown as (72.5 - 32) * 5 / 9 = 22.5, while
    // AmbientTemperature stays in Fahrenheit.
    Module().settings.Celcius = 1;
    feed({":t1 7250 "});
    EXPECT_EQ(textOf(control("lblTemp_0")), QStringLiteral("22.5"));
    EXPECT_DOUBLE_EQ(Module().temperatures.AmbientTemperature, 72.5);
    Module().focuser.TempCompSlope = 0.01f;
    // A nonzero slope makes the ":tca" report show on Panel_2: 9050 is 90.5 F, or 32.5 C.
    feed({":tca 9050 "});
    EXPECT_EQ(textOf(control("Panel_2")), QStringLiteral("Amb Temp 32.5 C"));
}

// One report chunk, the spinner it targets, and the value the spinner should hold afterwards.
struct SpinCase
{
    const char *chunk;
    const char *control;
    int value;
};

TEST_F(MainWindowParser, ReportsSetSpinnersWithTiesToEvenAndRangesKept)
{
    // Fan gain arrives in tenths and rounds ties to even: 25 gives 2.5, which becomes 2, and 35
    // gives 3.5, which becomes 4. A value outside the spinner's range leaves the previous value in
    // place.
    const SpinCase cases[] = {
        {":fg 25 ", "UpDown3", 2}, {":fg 35 ", "UpDown3", 4},  {":fg 1 ", "UpDown3", 4}, // 0 is out of range
        {":fs 150 ", "UpDown2", 100}, {":fs -5 ", "UpDown2", 100}, {":fs 40 ", "UpDown2", 40},
        {":ft 55 ", "UpDown1", 55},   {":ft 101 ", "UpDown1", 55}, {":st -15 ", "UpDown6", -15},
        {":d1 120 ", "udDew1_0", 100}, {":d2 35 ", "udDew1_1", 35}, {":ss 70 ", "UpDown5", 70},
    };
    for (const SpinCase &c : cases) {
        feed({QString::fromLatin1(c.chunk)});
        EXPECT_EQ(control<QSpinBox>(QString::fromLatin1(c.control))->value(), c.value) << c.chunk;
    }
    // Out-of-range fan speeds leave the stored FanSpeed untouched, just as they leave the spinner.
    feed({":fs 150 "});
    EXPECT_EQ(Module().temperatures.FanSpeed, 100);
    feed({":fs -5 "});
    EXPECT_EQ(Module().temperatures.FanSpeed, 100);

    // While FanSpeedHold is set, the report still updates the state, but the spinner keeps the
    // user's value.
    form->FanSpeedHold = true;
    feed({":fs 40 "});
    EXPECT_EQ(Module().temperatures.FanSpeed, 40);
    EXPECT_EQ(control<QSpinBox>("UpDown2")->value(), 100);

    // Two reports in one chunk must both be applied.
    feed({":fm 2 :sm 1 "});
    EXPECT_TRUE(control<QRadioButton>("optFan_0")->isChecked());
    EXPECT_TRUE(control<QRadioButton>("optSec_1")->isChecked());
}

TEST_F(MainWindowParser, SharedStateFromFocuserAndRotatorReports)
{
    ModuleState &m = Module();
    // A ":tcc" received before any slope or offset leaves the coefficient marked unknown.
    feed({":tcc 500 "});
    EXPECT_FALSE(m.focuser.TempCompCoefficientKnown);
    feed({":sl1 50000 :of1 100000 :tcc 500 :tcm 250 :tca 7000 "});
    EXPECT_FLOAT_EQ(m.focuser.TempCompSlope, 0.5f);
    EXPECT_FLOAT_EQ(m.focuser.TempCompCoefficient, 1.0f);
    EXPECT_EQ(m.focuser.TempCompThreshold, 100);
    EXPECT_FLOAT_EQ(m.focuser.TempCompTemperature, 3501.0f);
    // The byte after ":x" becomes FlashStatus.
    feed({":a 4321 :mb 1 :rh 1 :x \x01 "});
    EXPECT_EQ(m.focuser.FocuserPosition, 4321);
    EXPECT_TRUE(m.focuser.ForceMotorOff);
    EXPECT_TRUE(control<QAbstractButton>("Check1")->isChecked());
    EXPECT_EQ(m.tools.FlashStatus, 1);
    EXPECT_FALSE(m.tools.FlashAckFlag); // outside an upload a ":x" holds nothing back

    // Direction and movement are derived from the set position together with successive ":rt"
    // reports.
    feed({":rs 2000 :rt 1000 "});
    EXPECT_EQ(m.rotator.RotatorSetPosition, 2000);
    EXPECT_EQ(m.rotator.RotatorDirection, 1);
    EXPECT_TRUE(m.rotator.RotatorMoving);
    EXPECT_TRUE(m.rotator.RotIndicatorShown);
    feed({":rt 1000 "}); // stopped: the dial closes
    EXPECT_FALSE(m.rotator.RotIndicatorShown);
    feed({":rt 500 "});
    EXPECT_EQ(m.rotator.RotatorDirection, -1);
    EXPECT_TRUE(m.rotator.RotIndicatorShown);
    // Deferred deletions are flushed so a form queued for deletion when the dial closed is gone
    // before the indicator is looked up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(RotIndicatorForm(false), nullptr);
    EXPECT_TRUE(RotIndicatorForm(false)->isVisible());

    feed({":rrp 9 :rrp 1 "});
    EXPECT_EQ(textOf(control("cmdRecordRotator")), QStringLiteral("RECORD"));

    // Cover mode and stepper modes arrive packed together; ":S5SM" moves DownloadState to 4, and
    // the frames' visibility follows these reports.
    feed({":S2M 1 :S5SM 2 :SP 10 "});
    EXPECT_EQ(form->PrimaryCoverMode, 1);
    EXPECT_EQ(m.tools.DownloadState, 4);
    EXPECT_FALSE(control("Frame3_0")->isHidden());
    EXPECT_FALSE(control("Frame3_1")->isHidden());
    EXPECT_TRUE(control("Frame3_2")->isHidden());
}

TEST_F(MainWindowParser, TheRestartNoticeIsAnswered)
{
    feed({":! ", "0 "});
    // A device that answers every command with the notice: while the set-up asked for is
    // owed, its notices ask for nothing more.
    feed({":! 0 ", ":! 0 "});
    // After the marker has reached the simulator, everything the window sent before it is in
    // sim.received(), so exactly one " Q 1 " right before the marker shows the repeated notices
    // asked for nothing more.
    ASSERT_TRUE(flushTo(QStringLiteral("MARK ")));
    EXPECT_TRUE(sim.received().contains(QStringLiteral(" Q 1 MARK ")));
}

TEST_F(MainWindowParser, OptionsWindowAndHeaterWizardAreFilledOnlyWhileOpen)
{
    QWidget cal, wizard;
    for (const char *name : {"txtKP", "txtVelocity", "txtAcc", "txtPrimSlope", "lblSlope_1", "txtSKp", "txtSecKi", "lblTemp_5", "lblTemp_3"})
        (new QLineEdit(&cal))->setObjectName(QString::fromLatin1(name));
    for (int i = 0; i < 4; ++i) {
        auto *spin = new QSpinBox(&cal);
        spin->setObjectName(QStringLiteral("UpDown3_%1").arg(i));
        spin->setRange(0, 100);
        for (const char *name : {"cmbStepperMode", "cmbStepperStepMode"}) {
            auto *combo = new QComboBox(&cal);
            combo->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
            combo->addItems({"a", "b", "c", "d"});
        }
    }
    (new QLabel(&wizard))->setObjectName(QStringLiteral("lblKP_0"));
    // The plain widgets are wrapped as named sinks and registered as the settings window and the
    // heater wizard, so the parser writes into them by object name.
    NamedControls calSink(&cal), wizardSink(&wizard);
    ControlWindows().SettingsWindow = &calSink;
    ControlWindows().HeaterWizard = &wizardSink;
    auto text = [&](const char *name) { return cal.findChild<QLineEdit *>(QString::fromLatin1(name))->text(); };

    // With the windows registered but not flagged open, nothing is written and ":sil" leaves
    // DownloadState at 0.
    feed({":p 12.5x :sil 7 "});
    EXPECT_EQ(text("txtKP"), QString());
    EXPECT_EQ(Module().tools.DownloadState, 0);

    Module().link.SettingsWindowOpen = true;
    Module().tools.HeaterWizardOpen = true;
    // Velocity and acceleration are scaled by 65536: 98304 / 65536 = 1.5, and 6554 / 65536 is
    // shown as 0.1000. ":skp" is in hundredths, so 250 gives 2.5.
    feed({":p 12.5x :v 98304 :c 6554 :sl2 123.456789 :skp 250 :sil 7 :t4 512 :t6 300 "});
    EXPECT_EQ(text("txtKP"), QStringLiteral("12.5x"));
    EXPECT_EQ(text("txtVelocity"), QStringLiteral("1.5"));
    EXPECT_EQ(text("txtAcc"), QStringLiteral("0.1000"));
    EXPECT_EQ(text("txtPrimSlope"), QStringLiteral("123.45679"));
    EXPECT_EQ(text("lblSlope_1"), QStringLiteral("123.45679"));
    EXPECT_EQ(text("txtSKp"), QStringLiteral("2.5"));
    EXPECT_EQ(text("txtSecKi"), QStringLiteral("7"));
    EXPECT_EQ(text("lblTemp_5"), QStringLiteral("512"));
    EXPECT_EQ(text("lblTemp_3"), QStringLiteral("300"));
    EXPECT_EQ(wizard.findChild<QLabel *>(QStringLiteral("lblKP_0"))->text(), QStringLiteral("2.5"));
    EXPECT_EQ(Module().tools.DownloadState, 1);

    // Channel n lands on spinner index n - 2, so ":S4C 45" sets UpDown3_2 and index 0 stays 0.
    feed({":S4C 45 :S5C 50 :S2M 1 :S3M 0 :S4SM 3 :S1C 9 :S6C 9 "}); // channels 2 to 5 only
    EXPECT_EQ(cal.findChild<QSpinBox *>(QStringLiteral("UpDown3_0"))->value(), 0);
    EXPECT_EQ(cal.findChild<QSpinBox *>(QStringLiteral("UpDown3_2"))->value(), 45);
    EXPECT_EQ(cal.findChild<QSpinBox *>(QStringLiteral("UpDown3_3"))->value(), 50);
    EXPECT_EQ(cal.findChild<QComboBox *>(QStringLiteral("cmbStepperMode_1"))->currentIndex(), 1);
    EXPECT_EQ(cal.findChild<QComboBox *>(QStringLiteral("cmbStepperStepMode_2"))->currentIndex(), 3);

    // The windows are unregistered while the open flags stay set, and DownloadState is reset so
    // the next change is visible.
    ControlWindows().SettingsWindow = nullptr;
    ControlWindows().HeaterWizard = nullptr;
    Module().tools.DownloadState = 0;
    feed({":p 3 :sil 9 "}); // open flag but no window: only the state moves
    EXPECT_EQ(Module().tools.DownloadState, 1);
}

TEST_F(MainWindowParser, HoldsAreDroppedAfterMoreThanAThousandHeldChunks)
{
    // A held control ignores reports for it, and each held chunk is counted in HoldCount.
    form->HeaterModeHold = true;
    for (int i = 0; i < 1000; ++i)
        form->Handle_Received(QStringLiteral(":sm 1 "));
    EXPECT_TRUE(form->HeaterModeHold);
    EXPECT_FALSE(control<QRadioButton>("optSec_1")->isChecked());
    EXPECT_EQ(form->HoldCount, 1000);
    // The 1001st held chunk clears every hold and resets the count before the chunk is parsed, so
    // that chunk takes effect.
    form->Handle_Received(QStringLiteral(":sm 1 "));
    EXPECT_FALSE(form->HeaterModeHold);
    EXPECT_EQ(form->HoldCount, 0);
    // The chunk that drops the holds is itself applied.
    EXPECT_TRUE(control<QRadioButton>("optSec_1")->isChecked());
    // With no hold active, chunks are not counted.
    form->Handle_Received(QStringLiteral(":sm 0 "));
    EXPECT_EQ(form->HoldCount, 0);
}

TEST_F(MainWindowParser, APressHoldsTheControlAndTheReleaseTimerLetsGo)
{
    QSpinBox *gain = control<QSpinBox>("UpDown3");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), gain->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // A press on the gain spinner sets its hold and stops Timer3, so a report arriving during the
    // press cannot overwrite it: ":fg 70" would otherwise set 7.
    QCoreApplication::sendEvent(gain, &press);
    EXPECT_TRUE(form->FanGainHold);
    EXPECT_FALSE(form->Timer3.Enabled());
    feed({":fg 70 "});
    EXPECT_NE(gain->value(), 7);

    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), gain->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // The release starts Timer3; the hold lasts until that timer clears it.
    QCoreApplication::sendEvent(gain, &release);
    EXPECT_TRUE(form->Timer3.Enabled());
    ASSERT_TRUE(Wait::Until(3000, [&] { return !form->FanGainHold; }));
    feed({":fg 70 "});
    EXPECT_EQ(gain->value(), 7);
}

TEST_F(MainWindowParser, TheWrapLimitStopSendsOneStop)
{
    ModuleState &m = Module();
    // A 540-degree limit is 540 * 200 = 108000 steps; 108000 is still within it, and 108001 is the
    // first report past it.
    m.settings.ZELLimit = 540;
    m.rotator.LastWrap = 107000;
    feed({":wr 108000 "});
    EXPECT_FALSE(form->WrapLimitStopped);
    feed({":wr 1080", "01 "});
    EXPECT_TRUE(form->WrapLimitStopped);
    ASSERT_NE(WrapMessageForm(false), nullptr);
    EXPECT_TRUE(WrapMessageForm(false)->isVisible());
    // Reports after the stop update LastWrap but send no second "q0 ".
    feed({":wr 108500 "});
    ASSERT_TRUE(flushTo(QStringLiteral("MARK ")));
    EXPECT_EQ(sim.received().count(QStringLiteral("q0 ")), 1);
    EXPECT_EQ(m.rotator.LastWrap, 108500);

    // Decreasing beyond the negative limit stops as well; the first report never does.
    form->WrapLimitStopped = false;
    m.rotator.LastWrap = 0;
    feed({":wr -200000 "});
    EXPECT_FALSE(form->WrapLimitStopped);
    feed({":wr -200001 "});
    EXPECT_TRUE(form->WrapLimitStopped);

    form->WrapLimitStopped = false; // a stop that cannot leave is said once the delivery has returned
    // With the port closed the stop cannot be sent; the error box must come later from the event
    // loop, not during Handle_Received.
    Module().link.SharedSerial->setConnected(false);
    feed({":wr -200002 "});
    EXPECT_TRUE(prompts.boxes.isEmpty());
    ASSERT_TRUE(Wait::Until(2000, [&] { return !prompts.boxes.isEmpty(); }));
    EXPECT_EQ(prompts.boxes[0].prompt, QStringLiteral("Error:  The communications port is not open."));
}

TEST_F(MainWindowParser, MotorErrorBoxOpensFromTheEventLoopOncePerLatchAndHoldsNoReport)
{
    // ErrorMessage enables the motor-error box; the wrap settings let a stop be checked while the
    // box is up.
    Module().settings.ErrorMessage = 1;
    Module().settings.ZELLimit = 540;
    Module().rotator.LastWrap = 107000;
    QString setWhenShown;
    QString setWhileOpen;
    bool stopSentWhileOpen = false;
    // This runs while the box is open, so it checks what the window applies and sends during that
    // time.
    prompts.answer = [&](const MessageBoxRequest &) {
        setWhenShown = control<QLabel>("lblSet")->text();
        for (int i = 0; i < 20; ++i) // while the box stands, the same error opens no other
            form->Timer5_Timer(), feed({QStringLiteral(":e 2 ")});
        // While the box is up, the link keeps delivering to this window.
        sim.sendRaw(":s 777 :wr 108001 ");
        // The "q0 " stop must leave while the box is still up.
        stopSentWhileOpen = sim.waitForReceived(QStringLiteral("q0 "), 2000);
        Wait::Until(2000, [&] { return control<QLabel>("lblSet")->text() == QLatin1String("777"); });
        setWhileOpen = control<QLabel>("lblSet")->text();
        return int(vbconst::vbOK);
    };
    // Timer1 is enabled first so the test can see the error switch it off and start Timer5.
    form->Timer1.setEnabled(true);
    sim.sendRaw(":e 2 :s 55 :e 2 "); // through the link's delivery
    ASSERT_TRUE(Wait::Until(2000, [&] { return !prompts.boxes.isEmpty(); }));
    // Leaves time for any second box to be posted before the count is checked.
    Wait::For(30);
    EXPECT_FALSE(form->Timer1.Enabled());
    EXPECT_TRUE(form->Timer5.Enabled());
    ASSERT_EQ(prompts.boxes.size(), 1);
    EXPECT_EQ(prompts.boxes[0].prompt,
              QStringLiteral("Error:  Excessive motor current detected.  The focus motor has been turned off."));
    EXPECT_EQ(prompts.boxes[0].buttons, int(vbconst::vbOKOnly));
    // The box opens only after the whole chunk is parsed, so the ":s 55" that followed the error
    // is already shown.
    EXPECT_EQ(setWhenShown, QStringLiteral("55"));
    EXPECT_EQ(setWhileOpen, QStringLiteral("777"));
    EXPECT_TRUE(stopSentWhileOpen);
    EXPECT_TRUE(form->WrapLimitStopped);
    // Another error report opens no further box.
    feed({":e 1 "});
    Wait::For(30);
    EXPECT_EQ(prompts.boxes.size(), 1);
}

TEST_F(MainWindowParser, ReceiveLogAndDebugRows)
{
    feed({":s 1234 ", ":d 12 :d 3.5 :d", " * "});
    // Each log line is the chunk's length followed by the chunk: ":s 1234 " is 8 characters and
    // ":d 12 :d 3.5 :d" is 15.
    EXPECT_EQ(fileBytes(QStringLiteral("log.log")), QByteArray("start\r\n8, :s 1234 \r\n15, :d 12 :d 3.5 :d\r\n3,  * \r\n"));
    const QByteArray debug = fileBytes(QStringLiteral("debug.txt"));
    const QByteArray header = "\"cse\",\"sKi\",\"sKp\",\"sKd\",\"sdi\",\"t6\",\"sd1\",\"ss\",\"t4\",\"ce\",\"si\",\"sil\",\"dt\",\"sp\",\"time\"\r\n";
    ASSERT_TRUE(debug.startsWith(header));
    // The ":d" values collect into one row, and the "*" closes it with a timestamp.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^12,3\\.5,#\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d#\\r\\n$"))
                    .match(QString::fromLatin1(debug.mid(header.size())))
                    .hasMatch())
        << debug.mid(header.size()).toStdString();

    // Deleted while the window is open, each is opened afresh under its name; one that cannot
    // be is told once, however many lines it loses.
    const QString logPath = DataFolder::file(QStringLiteral("log.log"));
    // Both files are removed while the window still has them open.
    QFile::remove(logPath), QFile::remove(DataFolder::file(QStringLiteral("debug.txt")));
    feed({":s 5 ", ":d 7 :d * "});
    EXPECT_EQ(fileBytes(QStringLiteral("log.log")), QByteArray("start\r\n5, :s 5 \r\n10, :d 7 :d * \r\n"));
    EXPECT_TRUE(fileBytes(QStringLiteral("debug.txt")).startsWith(header + "7,#"));
    // A directory at the log's path means the file can't be recreated, so the two chunks that
    // follow both fail to be logged.
    QFile::remove(logPath), QDir().mkdir(logPath), feed({":s 6 ", ":s 7 "});
    Wait::Until(2000, [&] { return !prompts.boxes.isEmpty(); }); // posted from the event loop
    // The directory is removed right after the wait so it doesn't affect later tests.
    QDir().rmdir(logPath);
    ASSERT_EQ(prompts.boxes.size(), 1);
    EXPECT_EQ(prompts.boxes[0].prompt,
              QStringLiteral("The file \"%1\" cannot be written (Error number: 75 Path/File access error).").arg(logPath));
}
