// The main window's controls: four tabs, menus, toolbar and status bar, each control under
// its own name (array elements as name_index).
#include "windows/frmMain.h"

#include "link/FieldRange.h"
#include "link/RotatorSteps.h"
#include "platform/TypedSpinBox.h"
#include "platform/UpDown.h"
#include "platform/UserPrompts.h"
#include "windows/EditHold.h"
#include "windows/ReportedReadouts.h"
#include "windows/ToolbarIcons.h"
#include "windows/WindowParts.h"
#include "windows/frmMainCommands.h"

#include <QAction>
#include <QKeySequence>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

using WindowParts::element;
using WindowParts::named;
using ReportedReadouts::mark;

// Every named readout in the window comes from here, so all of them get the same width argument of
// 70. Pass `caption` only where a spinner sits beside the readout: lblFanSet starts at "0" and
// lblFanGain at "1", the texts their spinners' start values of 0 and 1 show.
QLabel *label(const QString &name, const QString &caption = QString())
{
    return WindowParts::readout(name, 70, caption);
}

// Captions stay nameless, unlike the controls, which all go through named().
QLabel *caption(const QString &text)
{
    return new QLabel(text);
}

QPushButton *button(const QString &name, const QString &text)
{
    return named(new QPushButton(text), name);
}

// A spinner whose number is its own readout and may be typed, refused by `box` (its caption
// and group) when it is not a whole number of the range; without `box`, arrows beside a label
// that shows the number.
QSpinBox *spinner(const QString &name, int min, int max, int step, int start, const QString &box = {})
{
    QSpinBox *s = nullptr;
    // With no `box`, the spinner is a plain UpDown. UpDown1, UpDown3, UpDown6 and udLimits are
    // built this way; UpDown2, UpDown5 and both udDew1 spinners are typed.
    if (box.isEmpty()) {
        s = named(new UpDown, name);
    } else {
        auto *typed = named(new TypedSpinBox, name);
        // The refusal reads the spinner's range when it fires, not when it is connected, so the
        // message follows any later setRange. Using `typed` as the context object ends the
        // connection along with the spinner.
        QObject::connect(typed, &TypedSpinBox::refused, typed, [typed, box] {
            MsgBox(FieldRange{double(typed->minimum()), double(typed->maximum())}.refusal(box), vbconst::vbExclamation, MainMessages::Vkm);
        });
        s = typed;
    }
    // The range must be set before the value. QSpinBox starts with the range 0..99, so udLimits'
    // start of 360 set first would be clamped to 99.
    s->setRange(min, max);
    s->setSingleStep(step);
    s->setValue(start);
    return s;
}

QPushButton *jogButton(int index, QStyle::StandardPixmap icon)
{
    // Command1[0] and [1] are the focus jog arrows and [2] and [3] the rotator's. Each takes its
    // slot name from element("Command1", index).
    auto *b = named(new QPushButton, element("Command1", index));
    b->setIcon(b->style()->standardIcon(icon));
    // One press is one jog; holding the button does not repeat clicks.
    b->setAutoRepeat(false);
    return b;
}

} // namespace

void frmMain::buildLayout()
{
    setWindowTitle(QStringLiteral("ORVA Korvane"));
    // The tab order FOCUS, TEMPERATURE, ROTATOR, STEPPERS sets each page's index in SSTab1. Adding
    // the pages in another order would change those indexes.
    SSTab1 = named(new QTabWidget, QStringLiteral("SSTab1"));
    SSTab1->addTab(buildFocusTab(), QStringLiteral("FOCUS"));
    SSTab1->addTab(buildTemperatureTab(), QStringLiteral("TEMPERATURE"));
    SSTab1->addTab(buildRotatorTab(), QStringLiteral("ROTATOR"));
    SSTab1->addTab(buildSteppersTab(), QStringLiteral("STEPPERS"));
    setCentralWidget(SSTab1);
    buildMenusAndToolbar();

    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("sbStatusBar"));
    // The two status-bar panels are numbered from 1, so element() is given i + 1 while StatusPanel
    // is indexed from 0.
    for (int i = 0; i < 2; ++i) {
        // The panel stretches; its text sits in a fixed-size label inside, so a new reading
        // does not lay out the status bar again.
        auto *panel = new QWidget;
        auto *row = new QHBoxLayout(panel);
        row->setContentsMargins(0, 0, 0, 0);
        StatusPanel[i] = mark(named(new QLabel, element("Panel", i + 1)));
        // The width is that of the widest expected reading, a signed three-digit Fahrenheit
        // ambient temperature, plus 8 pixels.
        WindowParts::fixedLabel(StatusPanel[i], StatusPanel[i]->fontMetrics().horizontalAdvance(QStringLiteral("Amb Temp -000.0 F")) + 8);
        row->addWidget(StatusPanel[i]);
        row->addStretch();
        bar->addPermanentWidget(panel, 1);
    }

    // The edit-hold controls, in the order the hold count tests them.
    Holds = new EditHold(Timer3, this);
    // Each watch pairs a control with the flag its change handler tests. UpDown3_Change, for
    // example, sends its " g" command only while FanGainHold is set. Every control must already
    // exist here, so the tab builders have to run first.
    Holds->watch(UpDown3, FanGainHold);
    Holds->watch(UpDown2, FanSpeedHold);
    Holds->watch(UpDown5, HeaterPowerHold);
    Holds->watch(udDew1[0], Dew1Hold);
    Holds->watch(udDew1[1], Dew2Hold);
    Holds->watch(UpDown1, FanThresholdHold);
    Holds->watch(UpDown6, HeaterSetpointHold);
    // Both option buttons of a mode share one flag. optSec_Click sends only while HeaterModeHold
    // is set, and optFan_Click while FanModeHold is.
    for (QRadioButton *o : optSec)
        Holds->watch(o, HeaterModeHold);
    for (QRadioButton *o : optFan)
        Holds->watch(o, FanModeHold);
    Holds->watch(chkRecallFocus, RecallFocusPressed);
    Holds->watch(chkRecalRotator, RecallRotatorPressed);
    // Commands are connected last, once every control, menu and toolbar action built above exists.
    connectCommands();
}

QWidget *frmMain::buildFocusTab()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);

    auto *position = new QGroupBox(QStringLiteral("Position"));
    auto *pg = new QGridLayout(position);
    lblSet = mark(label(QStringLiteral("lblSet")));
    lblActual = mark(label(QStringLiteral("lblActual")));
    lblMotorCurrent = mark(label(QStringLiteral("lblMotorCurrent")));
    lblMotorStatus = mark(label(QStringLiteral("lblMotorStatus")));
    // Its yellow "ON" and red "OFF" read on black, not on the window's grey.
    QPalette dark = lblMotorStatus->palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    lblMotorStatus->setPalette(dark);
    pg->addWidget(caption(QStringLiteral("Set")), 0, 0);
    pg->addWidget(lblSet, 0, 1);
    pg->addWidget(caption(QStringLiteral("Actual")), 1, 0);
    pg->addWidget(lblActual, 1, 1);
    pg->addWidget(caption(QStringLiteral("Motor Current (A)")), 2, 0);
    pg->addWidget(lblMotorCurrent, 2, 1);
    pg->addWidget(caption(QStringLiteral("Motor")), 3, 0);
    pg->addWidget(lblMotorStatus, 3, 1);
    // While this box is checked, focusMoveRefused refuses every focuser move; releasing the mouse
    // on it sends "U32 " or "U0 ".
    Check1 = named(new QCheckBox(QStringLiteral("Force Motor Off")), QStringLiteral("Check1"));
    pg->addWidget(Check1, 4, 0, 1, 2);
    grid->addWidget(position, 0, 0);

    auto *move = new QGroupBox(QStringLiteral("Move"));
    auto *mg = new QGridLayout(move);
    // focusGoto reads its target from this box, and choosing a stored position in Combo1 writes
    // that position into it.
    txtPosition = named(new QLineEdit, QStringLiteral("txtPosition"));
    cmdGoto = button(QStringLiteral("cmdGoto"), QStringLiteral("GOTO"));
    cmdHome = button(QStringLiteral("cmdHome"), QStringLiteral("HOME"));
    cmdStopFocus = button(QStringLiteral("cmdStopFocus"), QStringLiteral("STOP"));
    Combo1 = named(new QComboBox, QStringLiteral("Combo1"));
    cmdStore = button(QStringLiteral("cmdStore"), QStringLiteral("Store"));
    mg->addWidget(txtPosition, 0, 0);
    mg->addWidget(cmdGoto, 0, 1);
    mg->addWidget(Combo1, 1, 0);
    mg->addWidget(cmdStore, 1, 1);
    mg->addWidget(cmdHome, 2, 0);
    mg->addWidget(cmdStopFocus, 2, 1);
    Command1[0] = jogButton(0, QStyle::SP_ArrowUp);
    Command1[1] = jogButton(1, QStyle::SP_ArrowDown);
    mg->addWidget(Command1[0], 3, 0);
    mg->addWidget(Command1[1], 3, 1);
    auto *steps = new QHBoxLayout;
    // The captions follow optFocus_Click, which jogs 1, 10 or 25 steps for indexes 0 to 2 and 100
    // steps for any other index, here "100x".
    const char *focusSteps[] = {"1x", "10x", "25x", "100x"};
    for (int i = 0; i < 4; ++i) {
        optFocus[i] = named(new QRadioButton(QLatin1String(focusSteps[i])), element("optFocus", i));
        steps->addWidget(optFocus[i]);
    }
    mg->addLayout(steps, 4, 0, 1, 2);
    grid->addWidget(move, 0, 1);

    auto *recall = new QGroupBox(QStringLiteral("Power-up"));
    auto *rg = new QVBoxLayout(recall);
    chkRecallFocus = named(new QCheckBox(QStringLiteral("Recall Last Known Position at Startup")), QStringLiteral("chkRecallFocus"));
    cmdRecordFocus = button(QStringLiteral("cmdRecordFocus"), QStringLiteral("RECORD"));
    rg->addWidget(chkRecallFocus);
    rg->addWidget(cmdRecordFocus);
    grid->addWidget(recall, 1, 0);

    auto *spacing = new QGroupBox(QStringLiteral("Mirror Spacing"));
    auto *sg = new QVBoxLayout(spacing);
    cmbMirrorSpacing = named(new QComboBox, QStringLiteral("cmbMirrorSpacing"));
    lblIdealMirrorSpacing = mark(label(QStringLiteral("lblIdealMirrorSpacing")));
    cmdSetMirrorSpacing = button(QStringLiteral("cmdSetMirrorSpacing"), QStringLiteral("SET IDEAL POS"));
    sg->addWidget(cmbMirrorSpacing);
    sg->addWidget(lblIdealMirrorSpacing);
    sg->addWidget(cmdSetMirrorSpacing);
    grid->addWidget(spacing, 1, 1);

    // The starting caption is the mode-0 caption of cmdTempComp_Click. Synch stays disabled until
    // that handler finds mode 2, the MAN caption.
    cmdTempComp = button(QStringLiteral("cmdTempComp"), QStringLiteral("Temperature Compensation = OFF"));
    cmdSynchTempComp = button(QStringLiteral("cmdSynchTempComp"), QStringLiteral("Synch"));
    cmdSynchTempComp->setEnabled(false);
    grid->addWidget(cmdTempComp, 2, 0);
    grid->addWidget(cmdSynchTempComp, 2, 1);
    return page;
}

QWidget *frmMain::buildTemperatureTab()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);

    auto *temps = new QGroupBox(QStringLiteral("Temperatures"));
    auto *tg = new QGridLayout(temps);
    const char *sensors[] = {"Ambient", "Primary", "Secondary"};
    for (int i = 0; i < 3; ++i) {
        lblTemp[i] = mark(label(element("lblTemp", i)));
        tg->addWidget(caption(QLatin1String(sensors[i])), i, 0);
        tg->addWidget(lblTemp[i], i, 1);
    }
    // chkCelcius_Click stores its state as 0, 1 or 2, grayed included.
    chkCelcius = named(new QCheckBox(QStringLiteral("Celsius")), QStringLiteral("chkCelcius"));
    tg->addWidget(chkCelcius, 3, 0, 1, 2);
    grid->addWidget(temps, 0, 0);

    // Index 0 is Manual and 1 is Auto. optFan_Click sends "n1 " when optFan[1] is checked, and
    // UpDown2_MouseDown moves a checked Auto back to Manual. Each call builds its own exclusive
    // group, owned by the layout.
    auto modeGroup = [](std::array<QRadioButton *, 2> &options, const char *name, QGridLayout *into) {
        auto *group = new QButtonGroup(into);
        const char *captions[] = {"Manual", "Auto"};
        for (int i = 0; i < 2; ++i) {
            options[i] = named(new QRadioButton(QLatin1String(captions[i])), element(name, i));
            group->addButton(options[i]);
            into->addWidget(options[i], 0, i);
        }
    };

    auto *fan = new QGroupBox(QStringLiteral("Telescope Fan"));
    auto *fg = new QGridLayout(fan);
    modeGroup(optFan, "optFan", fg);
    // The same text captions both power rows and names them in a refusal, with its group added to
    // tell them apart.
    const QString power = QStringLiteral("Power (%)");
    // UpDown1 counts tenths; UpDown1_Change shows value / 10 in lblFanSet, so 25 shows 2.5.
    UpDown1 = spinner(QStringLiteral("UpDown1"), 0, 100, 1, 0);
    lblFanSet = label(QStringLiteral("lblFanSet"), QStringLiteral("0"));
    // Power moves in steps of 5; a typed value outside 0..100 is refused.
    UpDown2 = spinner(QStringLiteral("UpDown2"), 0, 100, 5, 0, FieldRange::quoted(power, QStringLiteral("(Telescope Fan)")));
    // UpDown3_Change sends ten times the value, so the range 1..10 goes out as 10..100, while
    // lblFanGain shows the value itself.
    UpDown3 = spinner(QStringLiteral("UpDown3"), 1, 10, 1, 1);
    lblFanGain = label(QStringLiteral("lblFanGain"), QStringLiteral("1"));
    fg->addWidget(caption(QStringLiteral("Deadband (Amb +/-)")), 1, 0);
    fg->addWidget(UpDown1, 1, 1);
    fg->addWidget(lblFanSet, 1, 2);
    fg->addWidget(caption(power), 2, 0);
    fg->addWidget(UpDown2, 2, 1);
    fg->addWidget(caption(QStringLiteral("Aggressiveness")), 3, 0);
    fg->addWidget(UpDown3, 3, 1);
    fg->addWidget(lblFanGain, 3, 2);
    grid->addWidget(fan, 0, 1);

    auto *heater = new QGroupBox(QStringLiteral("Secondary Heater"));
    auto *hg = new QGridLayout(heater);
    modeGroup(optSec, "optSec", hg);
    UpDown5 = spinner(QStringLiteral("UpDown5"), 0, 100, 5, 0, FieldRange::quoted(power, QStringLiteral("(Secondary Heater)")));
    // UpDown6 also counts tenths: its -100..100 shows in lblSecSet as -10 to 10.
    UpDown6 = spinner(QStringLiteral("UpDown6"), -100, 100, 1, 0);
    lblSecSet = label(QStringLiteral("lblSecSet"), QStringLiteral("0"));
    hg->addWidget(caption(power), 1, 0);
    hg->addWidget(UpDown5, 1, 1);
    hg->addWidget(caption(QStringLiteral("Set Point (Amb +/-)")), 2, 0);
    hg->addWidget(UpDown6, 2, 1);
    hg->addWidget(lblSecSet, 2, 2);
    grid->addWidget(heater, 1, 0);

    auto *dew = new QGroupBox(QStringLiteral("Dew Heaters"));
    auto *dg = new QGridLayout(dew);
    const char *zones[] = {"Zone 1", "Zone 2"};
    for (int i = 0; i < 2; ++i) {
        // udDew1_Change sends " c" for index 0 and " k" for index 1.
        udDew1[i] = spinner(element("udDew1", i), 0, 100, 5, 0, FieldRange::quoted(QLatin1String(zones[i]), QStringLiteral("(Dew Heaters)")));
        dg->addWidget(caption(QLatin1String(zones[i])), i, 0);
        dg->addWidget(udDew1[i], i, 1);
    }
    grid->addWidget(dew, 1, 1);
    return page;
}

QWidget *frmMain::buildRotatorTab()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);

    auto *position = new QGroupBox(QStringLiteral("Position (degrees)"));
    auto *pg = new QGridLayout(position);
    // lblRot, lblRotAct and lblWrap are readouts marked like those on the focus tab.
    lblRot = mark(label(QStringLiteral("lblRot")));
    lblRotAct = mark(label(QStringLiteral("lblRotAct")));
    lblWrap = mark(label(QStringLiteral("lblWrap")));
    pg->addWidget(caption(QStringLiteral("Set")), 0, 0);
    pg->addWidget(lblRot, 0, 1);
    pg->addWidget(caption(QStringLiteral("Actual")), 1, 0);
    pg->addWidget(lblRotAct, 1, 1);
    pg->addWidget(caption(QStringLiteral("Wrap")), 2, 0);
    pg->addWidget(lblWrap, 2, 1);
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("Dial"));
    pg->addWidget(Command2, 3, 0, 1, 2);
    grid->addWidget(position, 0, 0);

    auto *move = new QGroupBox(QStringLiteral("Move"));
    auto *mg = new QGridLayout(move);
    txtRotGOTO = named(new QLineEdit, QStringLiteral("txtRotGOTO"));
    cmdRotGOTO = button(QStringLiteral("cmdRotGOTO"), QStringLiteral("GOTO"));
    cmbRotStore = named(new QComboBox, QStringLiteral("cmbRotStore"));
    cmdRotStore = button(QStringLiteral("cmdRotStore"), QStringLiteral("Store"));
    cmdRotHome = button(QStringLiteral("cmdRotHome"), QStringLiteral("HOME"));
    cmdStopRot = button(QStringLiteral("cmdStopRot"), QStringLiteral("STOP"));
    mg->addWidget(txtRotGOTO, 0, 0);
    mg->addWidget(cmdRotGOTO, 0, 1);
    mg->addWidget(cmbRotStore, 1, 0);
    mg->addWidget(cmdRotStore, 1, 1);
    mg->addWidget(cmdRotHome, 2, 0);
    mg->addWidget(cmdStopRot, 2, 1);
    Command1[2] = jogButton(2, QStyle::SP_ArrowLeft);
    Command1[3] = jogButton(3, QStyle::SP_ArrowRight);
    mg->addWidget(Command1[2], 3, 0);
    mg->addWidget(Command1[3], 3, 1);
    grid->addWidget(move, 0, 1);

    auto *step = new QGroupBox(QStringLiteral("Jog Step"));
    auto *sg = new QGridLayout(step);
    // optRot_Click gives these 100, 200, 1000 and 9000 steps, which is 200 steps per degree (0.5 ×
    // 200 = 100). "Other" gives 0 until a step is typed in txtRot.
    const char *rotSteps[] = {"0.5 Degrees", "1 Degree", "5 Degrees", "45 Degrees", "Other"};
    for (int i = 0; i < 5; ++i) {
        optRot[i] = named(new QRadioButton(QLatin1String(rotSteps[i])), element("optRot", i));
        sg->addWidget(optRot[i], i, 0);
    }
    txtRot = named(new QLineEdit, QStringLiteral("txtRot"));
    // txtRot sits on the "Other" row; clicking it checks optRot[4], and typing in it sets
    // RotJogSteps to 0.
    sg->addWidget(txtRot, 4, 1);
    grid->addWidget(step, 1, 0);

    auto *wrap = new QGroupBox(QStringLiteral("Cable Wrap"));
    auto *wg = new QGridLayout(wrap);
    // The spinner gets no `box`, so spinner() builds an UpDown, which is what this cast relies on.
    // Its range is WrapLimitRange, the same range txtLimits_LostFocus checks typed limits against.
    udLimits = static_cast<UpDown *>(spinner(QStringLiteral("udLimits"), int(WrapLimitRange.minimum),
                                             int(WrapLimitRange.maximum), 10, 360));
    // The text starts at 360, matching the spinner's start value, since ShowWrapLimit keeps the
    // two in step only after a change.
    txtLimits = named(new QLineEdit(QStringLiteral("360")), QStringLiteral("txtLimits"));
    // ShowWrapLimit writes the limit into this buddy and then has udLimits take the number back
    // from it.
    udLimits->setBuddy(txtLimits);
    cmdUnwrap = button(QStringLiteral("cmdUnwrap"), QStringLiteral("Unwrap"));
    cmdWrapZero = button(QStringLiteral("cmdWrapZero"), QStringLiteral("Zero Wrap"));
    // This caption and refuseWrapLimit use one shared text, so the refusal names the box by the
    // caption shown.
    wg->addWidget(caption(MainMessages::LimitsCaption), 0, 0);
    auto *limits = new QHBoxLayout;
    // No spacing, so the arrows sit flush against the text box.
    limits->setSpacing(0);
    limits->addWidget(txtLimits);
    limits->addWidget(udLimits);
    wg->addLayout(limits, 0, 1);
    wg->addWidget(cmdUnwrap, 1, 0);
    wg->addWidget(cmdWrapZero, 1, 1);
    grid->addWidget(wrap, 1, 1);

    auto *recall = new QGroupBox(QStringLiteral("Power-up and TheSky"));
    auto *rg = new QGridLayout(recall);
    chkRecalRotator = named(new QCheckBox(QStringLiteral("Recall Last Known Position at Startup")), QStringLiteral("chkRecalRotator"));
    cmdRecordRotator = button(QStringLiteral("cmdRecordRotator"), QStringLiteral("RECORD"));
    chkConnectTheSky = named(new QCheckBox(QStringLiteral("Connect to TheSky")), QStringLiteral("chkConnectTheSky"));
    cmdZELUtils = button(QStringLiteral("cmdZELUtils"), QStringLiteral("ZEL Utilities"));
    rg->addWidget(chkRecalRotator, 0, 0);
    rg->addWidget(cmdRecordRotator, 0, 1);
    rg->addWidget(chkConnectTheSky, 1, 0);
    rg->addWidget(cmdZELUtils, 1, 1);
    grid->addWidget(recall, 2, 0, 1, 2);
    return page;
}

QWidget *frmMain::buildSteppersTab()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    for (int i = 0; i < 4; ++i) {
        // Each stepper frame is named Frame3 with its index and captioned from 1 to 4.
        auto *frame = named(new QGroupBox(QStringLiteral("Stepper %1").arg(i + 1)), element("Frame3", i));
        Frame3[i] = frame;
        auto *fg = new QGridLayout(frame);
        lblStepperPosition[i] = mark(label(element("lblStepperPosition", i)));
        // sendStepper sends letters a, B, C and d for indexes 0 to 3, with "-" added for the down
        // button. An empty step-size list gives the index -1, which fails as a subscript out of
        // range.
        cmdStepDown[i] = button(element("cmdStepDown", i), QStringLiteral("-"));
        cmdStepUp[i] = button(element("cmdStepUp", i), QStringLiteral("+"));
        cmbStepSize[i] = named(new QComboBox, element("cmbStepSize", i));
        lblLimit1[i] = mark(label(element("lblLimit1", i)));
        lblLimit2[i] = mark(label(element("lblLimit2", i)));
        fg->addWidget(caption(QStringLiteral("Position")), 0, 0);
        fg->addWidget(lblStepperPosition[i], 0, 1, 1, 2);
        fg->addWidget(cmdStepDown[i], 1, 0);
        fg->addWidget(cmbStepSize[i], 1, 1);
        fg->addWidget(cmdStepUp[i], 1, 2);
        fg->addWidget(caption(QStringLiteral("Limits")), 2, 0);
        fg->addWidget(lblLimit1[i], 2, 1);
        fg->addWidget(lblLimit2[i], 2, 2);
        // The frames fill a 2 × 2 grid; stepper 3 (i = 2) lands at row 1, column 0.
        grid->addWidget(frame, i / 2, i % 2);
    }
    auto *cover = named(new QGroupBox(QStringLiteral("Primary Mirror Cover")), QStringLiteral("pnlPrimaryCover"));
    pnlPrimaryCover = cover;
    auto *cg = new QHBoxLayout(cover);
    lblPrimaryCoverStatus = mark(label(QStringLiteral("lblPrimaryCoverStatus")));
    cmdOpenPrimaryCover = button(QStringLiteral("cmdOpenPrimaryCover"), QStringLiteral("Open"));
    cmdClosePrimaryCover = button(QStringLiteral("cmdClosePrimaryCover"), QStringLiteral("Close"));
    cg->addWidget(lblPrimaryCoverStatus);
    cg->addWidget(cmdOpenPrimaryCover);
    cg->addWidget(cmdClosePrimaryCover);
    // The cover panel starts hidden. Its buttons go through sendCover, which refuses when the
    // controller reports 9 for the motors.
    cover->setVisible(false);
    grid->addWidget(cover, 2, 0, 1, 2);
    return page;
}

void frmMain::buildMenusAndToolbar()
{
    // Each menu item gets an object name as well as its text, like the controls.
    auto item = [this](QMenu *menu, const char *name, const char *text) {
        QAction *a = menu->addAction(QString::fromLatin1(text));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    mnuExit = item(file, "mnuExit", "&Exit");

    QMenu *comm = menuBar()->addMenu(QStringLiteral("&Communications"));
    comm->setObjectName(QStringLiteral("mnuCommunications"));
    mnuConnect = item(comm, "mnuConnect", "Connect");
    mnuDisconnect = item(comm, "mnuDisconnect", "Disconnect");
    comm->addSeparator();
    mnuSettings = item(comm, "mnuSettings", "Port Settings");
    comm->addSeparator();
    mnuStartLog = item(comm, "mnuStartLog", "Start data logging");
    mnuStopLog = item(comm, "mnuStopLog", "Stop data logging");

    QMenu *tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("mnuTools"));
    mnuFirmware = item(tools, "mnuFirmware", "Firmware Upgrade");
    mnuSecHeatWiz = item(tools, "mnuSecHeatWiz", "Secondary Heater Cal. Wizar");
    tools->addSeparator();
    mnuTempCal = item(tools, "mnuTempCal", "Options");

    QMenu *window = menuBar()->addMenu(QStringLiteral("&Window"));
    window->setObjectName(QStringLiteral("mnuWindow"));
    mnuMiniConsole = item(window, "mnuMiniConsole", "Show Mini Console");
    mnuPlot = item(window, "mnuPlot", "Show Temperature Graph");

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelpTopics = item(help, "mnuHelpTopics", "Help Topics...");
    mnuAbout = item(help, "mnuAbout", "About");

    connect(mnuExit, &QAction::triggered, this, &frmMain::mnuExit_Click);
    connect(mnuConnect, &QAction::triggered, this, &frmMain::mnuConnect_Click);
    connect(mnuDisconnect, &QAction::triggered, this, &frmMain::mnuDisconnect_Click);
    connect(mnuStopLog, &QAction::triggered, this, &frmMain::mnuStopLog_Click);
    connect(mnuSettings, &QAction::triggered, this, &frmMain::mnuSettings_Click);
    connect(mnuAbout, &QAction::triggered, this, &frmMain::mnuAbout_Click);
    connect(mnuHelpTopics, &QAction::triggered, this, &frmMain::mnuHelpTopics_Click);
    // F1 opens the application's help file.
    auto *f1 = new QAction(this);
    // HelpContents is the platform's standard help key, F1 on Windows.
    f1->setShortcut(QKeySequence::HelpContents);
    // The action is added to the window rather than to a menu, so its shortcut works anywhere in
    // the window without a visible item.
    addAction(f1);
    connect(f1, &QAction::triggered, this, [this] { showHelp(QStringLiteral("VKMhelp.chm")); });
    connect(mnuMiniConsole, &QAction::triggered, this, &frmMain::mnuMiniConsole_Click);
    connect(mnuTempCal, &QAction::triggered, this, &frmMain::mnuTempCal_Click);
    // The Tools menu items are connected by connectToolsMenus.
    connectToolsMenus();
    connect(mnuFirmware, &QAction::triggered, this, &frmMain::mnuFirmware_Click);

    tbrToolBar = addToolBar(QStringLiteral("Toolbar"));
    tbrToolBar->setObjectName(QStringLiteral("tbrToolBar"));
    // `themed`, when set, supplies the icon in place of the standard pixmap; entries that leave it
    // null use `icon`.
    struct Key { const char *key; const char *tip; QStyle::StandardPixmap icon; QIcon (*themed)() = nullptr; };
    // Entries without a key still add a button. Its object name and Key property are empty, and a
    // click passes an empty key to tbrToolBar_ButtonClick.
    const Key keys[] = {
        {"DialPhoneNumber", "Connect", QStyle::SP_DialogYesButton, ToolbarIcons::connect},
        {"HangUpPhone", "Disconnect", QStyle::SP_DialogNoButton, ToolbarIcons::disconnect},
        {"", "", QStyle::SP_ToolBarHorizontalExtensionButton}, // the button without a key
        {"Properties", "Properties...", QStyle::SP_FileDialogDetailedView},
        {"Log", "Start data logging", QStyle::SP_MediaPlay},
        {"StopLog", "Stop data logging", QStyle::SP_MediaStop},
        {"OpenLogFile", "", QStyle::SP_DialogOpenButton},
        {"CloseLogFile", "", QStyle::SP_DialogCloseButton},
        {"TempPlot", "Show temperature graph", QStyle::SP_FileDialogContentsView},
        {"Mini", "Show mini console", QStyle::SP_TitleBarMinButton, ToolbarIcons::console},
    };
    for (const Key &k : keys) {
        // Buttons carry no text; a button shows only its icon and its tooltip, which is empty for
        // the two log-file buttons.
        QAction *a = tbrToolBar->addAction(k.themed ? k.themed() : style()->standardIcon(k.icon), QString());
        const QString key = QString::fromLatin1(k.key);
        a->setObjectName(key);
        // The key is also kept as the "Key" property, apart from the object name.
        a->setProperty("Key", key);
        a->setToolTip(QString::fromLatin1(k.tip));
        // Each lambda captures its own copy of the key, so every button reports the key it was
        // built with.
        connect(a, &QAction::triggered, this, [this, key] { tbrToolBar_ButtonClick(key); });
    }
}
