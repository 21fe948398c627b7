// The options window's controls, under the names the main window's parser writes to.
#include "settings/frmCal.h"

#include "platform/Controls.h"
#include "settings/OptionRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Object name of an array element, e.g. element("lblTemp", 3) gives "lblTemp_3".
QString element(const char *name, int index)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(index);
}

// Creates a W from args, passes form as the last constructor argument so that form owns it, and
// names it by element().
template <typename W, typename... Args>
W *NewElement(QWidget *form, const char *name, int index, Args &&...args)
{
    auto *control = new W(std::forward<Args>(args)..., form);
    control->setObjectName(element(name, index));
    return control;
}

// The label has no parent until a layout places it.
QLabel *caption(const char *text)
{
    return new QLabel(QString::fromLatin1(text));
}

// The caption of the row whose control is `control`, as its refusals name it.
QLabel *rowCaption(const char *control)
{
    // byControl's result is dereferenced without a check, so every control passed here must have
    // an OptionRows row.
    return caption(OptionRows::byControl(QString::fromLatin1(control))->label);
}

// Arrows of their row's range beside the partner that shows their value.
UpDown *spinner(QWidget *form, const char *name, int step)
{
    // The arrows' limits come from the row's FieldRange, cut to int. Their value is later read by
    // rowText and rowCommand.
    auto *spin = NewControl<UpDown>(form, name);
    const FieldRange &range = OptionRows::byControl(QString::fromLatin1(name))->range;
    spin->setRange(int(range.minimum), int(range.maximum));
    spin->setSingleStep(step);
    return spin;
}

// Text box on the left, its arrows on the right.
QHBoxLayout *pair(QWidget *box, QWidget *spin)
{
    auto *row = new QHBoxLayout;
    row->addWidget(box);
    row->addWidget(spin);
    return row;
}

} // namespace

// Every control the handlers use is made by NewControl or NewElement with this as parent, under
// its exact object name. rowBox and the other findChild lookups in frmCalRows depend on those
// names matching the OptionRows controls. Captions and group frames get no names.
void frmCal::buildLayout()
{
    setObjectName(QStringLiteral("frmCal"));
    setWindowTitle(QStringLiteral("Options"));
    SSTab1 = NewControl<QTabWidget>(this, "SSTab1");

    // General
    auto *general = new QWidget;
    auto *intFan = new QGroupBox(QStringLiteral("Electonics cooling fan"));
    const char *fanModes[] = {"Off", "On", "Auto"};
    auto *intFanGrid = new QGridLayout(intFan);
    // Index i is the value fanMode returns for that button: 0 Off, 1 On, 2 Auto.
    for (int i = 0; i < 3; ++i) {
        optIntFan[i] = NewElement<QRadioButton>(this, "optIntFan", i, QString::fromLatin1(fanModes[i]));
        intFanGrid->addWidget(optIntFan[i], 0, i);
    }
    udIntFanSet = spinner(this, "udIntFanSet", 1);
    txtIntFanSet = NewControl<QLineEdit>(this, "txtIntFanSet");
    udIntFanHyst = spinner(this, "udIntFanHyst", 1);
    // Names are matched as exact strings by findChild, so this name must keep its case.
    txtintfanhyst = NewControl<QLineEdit>(this, "txtintfanhyst");
    intFanGrid->addWidget(rowCaption("udIntFanSet"), 1, 0);
    intFanGrid->addLayout(pair(txtIntFanSet, udIntFanSet), 1, 1, 1, 2);
    intFanGrid->addWidget(rowCaption("udIntFanHyst"), 2, 0);
    intFanGrid->addLayout(pair(txtintfanhyst, udIntFanHyst), 2, 1, 1, 2);

    auto *teleFan = new QGroupBox(QStringLiteral("Telescope cooling fan"));
    // The telescope fan arrows move in steps of 5, the electronics ones in steps of 1.
    UpDown1 = spinner(this, "UpDown1", 5);
    txtFanThreshold = NewControl<QLineEdit>(this, "txtFanThreshold");
    UpDown2 = spinner(this, "UpDown2", 5);
    txtFanPulsePower = NewControl<QLineEdit>(this, "txtFanPulsePower");
    auto *teleFanGrid = new QGridLayout(teleFan);
    teleFanGrid->addWidget(rowCaption("UpDown1"), 0, 0);
    teleFanGrid->addLayout(pair(txtFanThreshold, UpDown1), 0, 1);
    teleFanGrid->addWidget(rowCaption("UpDown2"), 1, 0);
    teleFanGrid->addLayout(pair(txtFanPulsePower, UpDown2), 1, 1);

    auto *coefficients = new QGroupBox(QStringLiteral("Temperature coefficients"));
    auto *coefGrid = new QGridLayout(coefficients);
    coefGrid->addWidget(caption("Slope"), 0, 1);
    coefGrid->addWidget(caption("Intercept"), 0, 2);
    // Each Row points at the member to fill, so the loop can create and assign all eight boxes.
    struct Row { const char *caption; QLineEdit **slope; const char *slopeName; QLineEdit **intercept; const char *interceptName; };
    const Row rows[] = {{"Electronics:", &txtElectSlope, "txtElectSlope", &txtElectIntercept, "txtElectIntercept"},
                        {"Ambient:", &txtAmbSlope, "txtAmbSlope", &txtAmbIntercept, "txtAmbIntercept"},
                        {"Primary:", &txtPrimSlope, "txtPrimSlope", &txtPrimIntercept, "txtPrimIntercept"},
                        {"Secondary:", &txtSecSlope, "txtSecSlope", &txtSecIntercept, "txtSecIntercept"}};
    // Grid row 0 holds the column captions, and the four sensor rows follow from row 1.
    for (int r = 0; r < 4; ++r) {
        *rows[r].slope = NewControl<QLineEdit>(this, rows[r].slopeName);
        *rows[r].intercept = NewControl<QLineEdit>(this, rows[r].interceptName);
        coefGrid->addWidget(caption(rows[r].caption), r + 1, 0);
        coefGrid->addWidget(*rows[r].slope, r + 1, 1);
        coefGrid->addWidget(*rows[r].intercept, r + 1, 2);
    }
    auto *generalColumn = new QVBoxLayout(general);
    generalColumn->addWidget(intFan);
    generalColumn->addWidget(teleFan);
    generalColumn->addWidget(coefficients);

    // Focus
    auto *focus = new QWidget;
    auto *servo = new QGroupBox(QStringLiteral("Servo PID coefficients"));
    auto *servoGrid = new QGridLayout(servo);
    struct Box { QLineEdit **box; const char *name; };
    // The array order is the order of the grid rows. Each caption comes from the row that names
    // that box.
    const Box servoBoxes[] = {{&txtKP, "txtKP"},   {&txtKd, "txtKd"},   {&txtDeriv, "txtDeriv"},      {&txtki, "txtki"},
                              {&txtil, "txtil"},   {&txtVelocity, "txtVelocity"}, {&txtAcc, "txtAcc"}};
    // row is reused for the heater grid below.
    int row = 0;
    for (const Box &b : servoBoxes) {
        *b.box = NewControl<QLineEdit>(this, b.name);
        servoGrid->addWidget(rowCaption(b.name), row, 0);
        servoGrid->addWidget(*b.box, row++, 1);
    }
    chkAutoCurrent = NewControl<QCheckBox>(this, "chkAutoCurrent", QStringLiteral("Shut off motor for overcurrent"));
    chkDeadband = NewControl<QCheckBox>(this, "chkDeadband", QStringLiteral("Turn off motor when within deadband"));
    chkErrorHandheld = NewControl<QCheckBox>(this, "chkErrorHandheld",
                                             QStringLiteral("Display position error messages on hand controller"));
    chkErrorComputer = NewControl<QCheckBox>(this, "chkErrorComputer",
                                             QStringLiteral("Display position error messages on computer"));
    udDeadband = spinner(this, "udDeadband", 1);
    txtDeadband = NewControl<QLineEdit>(this, "txtDeadband");
    // The settle arrows step by 2.
    udDBSettle = spinner(this, "udDBSettle", 2);
    txtDeadbandSettle = NewControl<QLineEdit>(this, "txtDeadbandSettle");
    txtDeadbandSettle->setReadOnly(true); // seconds shown for the arrows' twentieths; typing would be lost
    txtStepSize = NewControl<QLineEdit>(this, "txtStepSize");
    cmdCalc = NewControl<QPushButton>(this, "cmdCalc", QStringLiteral("Calculate"));
    auto *focusGrid = new QGridLayout(focus);
    // The servo group and the check boxes span all three columns. Captions sit in column 0 and
    // controls in columns 1 and 2.
    focusGrid->addWidget(servo, 0, 0, 1, 3);
    focusGrid->addWidget(chkAutoCurrent, 1, 0, 1, 3);
    focusGrid->addWidget(chkDeadband, 2, 0, 1, 3);
    focusGrid->addWidget(chkErrorHandheld, 3, 0, 1, 3);
    focusGrid->addWidget(rowCaption("udDeadband"), 4, 0);
    focusGrid->addLayout(pair(txtDeadband, udDeadband), 4, 1);
    focusGrid->addWidget(rowCaption("udDBSettle"), 5, 0);
    focusGrid->addLayout(pair(txtDeadbandSettle, udDBSettle), 5, 1);
    focusGrid->addWidget(chkErrorComputer, 6, 0, 1, 3);
    focusGrid->addWidget(rowCaption("txtStepSize"), 7, 0);
    focusGrid->addWidget(txtStepSize, 7, 1);
    focusGrid->addWidget(cmdCalc, 7, 2);

    // Sec. Heater/Rotator
    auto *heaterRotator = new QWidget;
    auto *heater = new QGroupBox(QStringLiteral("Secondary heater PID coefficients"));
    auto *heaterGrid = new QGridLayout(heater);
    const Box heaterBoxes[] = {{&txtSKp, "txtSKp"}, {&txtSKd, "txtSKd"}, {&txtSKi, "txtSKi"}, {&txtSDI, "txtSDI"},
                               {&txtSecKi, "txtSecKi"}};
    // The heater grid starts again at its first row.
    row = 0;
    for (const Box &b : heaterBoxes) {
        *b.box = NewControl<QLineEdit>(this, b.name);
        heaterGrid->addWidget(rowCaption(b.name), row, 0);
        heaterGrid->addWidget(*b.box, row++, 1);
    }
    auto *rotator = new QGroupBox(QStringLiteral("Instrument Rotator"));
    chkEnableSlew = NewControl<QCheckBox>(this, "chkEnableSlew", QStringLiteral("Enable slew from FOV indicator"));
    chkZELLimit = NewControl<QCheckBox>(this, "chkZELLimit",
                                        QStringLiteral("Automatically reverse slew when wrap limit exceeded"));
    chkPromptTheSky = NewControl<QCheckBox>(this, "chkPromptTheSky",
                                            QStringLiteral("Prompt for TheSky induced ZEL rotation."));
    chkTeleEastWest = NewControl<QCheckBox>(this, "chkTeleEastWest", QStringLiteral("Check telescope East/West position"));
    auto *rotatorColumn = new QVBoxLayout(rotator);
    for (QWidget *w : {chkEnableSlew, chkZELLimit, chkPromptTheSky, chkTeleEastWest})
        rotatorColumn->addWidget(w);
    auto *fovi = new QGroupBox(QStringLiteral("TheSky Field of View Indicators"));
    cmdCheckTS = NewControl<QPushButton>(this, "cmdCheckTS", QStringLiteral("Update FOVI List from TheSky6"));
    Combo1 = NewControl<QComboBox>(this, "Combo1");
    Combo1->setPlaceholderText(QStringLiteral("Combo1")); // shown, never a choice
    auto *foviColumn = new QVBoxLayout(fovi);
    foviColumn->addWidget(cmdCheckTS);
    foviColumn->addWidget(Combo1);
    auto *heaterColumn = new QVBoxLayout(heaterRotator);
    heaterColumn->addWidget(heater);
    heaterColumn->addWidget(rotator);
    heaterColumn->addWidget(fovi);

    // Steppers
    auto *steppers = new QWidget;
    auto *stepperGrid = new QGridLayout(steppers);
    // Four stepper frames in a 2×2 grid: k/2 is the row and k%2 the column, so stepper 3 (k=2)
    // sits at row 1, column 0.
    for (int k = 0; k < 4; ++k) {
        auto *frame = NewElement<QGroupBox>(this, "Frame10", k, QStringLiteral("Stepper %1").arg(k + 1));
        cmbStepperMode[k] = NewElement<QComboBox>(this, "cmbStepperMode", k);
        cmbStepperStepMode[k] = NewElement<QComboBox>(this, "cmbStepperStepMode", k);
        UpDown3[k] = NewElement<UpDown>(this, "UpDown3", k);
        // This range is set here, not taken from OptionRows like the spinner() arrows.
        UpDown3[k]->setRange(0, 90);
        lblStepCurrent[k] = NewElement<QLabel>(this, "lblStepCurrent", k);
        auto *grid = new QGridLayout(frame);
        grid->addWidget(caption("Function:"), 0, 0);
        grid->addWidget(cmbStepperMode[k], 0, 1);
        grid->addWidget(caption("Mode:"), 1, 0);
        grid->addWidget(cmbStepperStepMode[k], 1, 1);
        grid->addWidget(caption("Current:"), 2, 0);
        grid->addLayout(pair(lblStepCurrent[k], UpDown3[k]), 2, 1);
        stepperGrid->addWidget(frame, k / 2, k % 2);
    }

    SSTab1->addTab(general, QStringLiteral("General"));
    SSTab1->addTab(focus, QStringLiteral("Focus"));
    // In Qt, the '&' makes S the tab's keyboard mnemonic.
    SSTab1->addTab(heaterRotator, QStringLiteral("&Sec. Heater/Rotator"));
    SSTab1->addTab(steppers, QStringLiteral("Steppers"));

    // Calibration
    auto *calTemp = NewControl<QGroupBox>(this, "frmCalTemp");
    txtRefTemp = NewControl<QLineEdit>(this, "txtRefTemp");
    // Only elements 3 to 5 are created. These are the ones cmdCalMark reads.
    for (int i = 3; i <= 5; ++i)
        lblTemp[i] = NewElement<QLabel>(this, "lblTemp", i);
    lblCalPoints = NewControl<QLabel>(this, "lblCalPoints", QStringLiteral("0"));
    cmdCalMark = NewControl<QPushButton>(this, "cmdCalMark", QStringLiteral("Mark"));
    cmdCalibrate = NewControl<QPushButton>(this, "cmdCalibrate", QStringLiteral("Calibrate"));
    cmdCalUpload = NewControl<QPushButton>(this, "cmdCalUpload", QStringLiteral("Upload"));
    auto *calGrid = new QGridLayout(calTemp);
    calGrid->addWidget(caption("Reference:"), 0, 0);
    calGrid->addWidget(txtRefTemp, 0, 1);
    const auto &sensors = SensorCaptions;
    for (int s = 0; s < 3; ++s) {
        calGrid->addWidget(caption(sensors[s]), s + 1, 0);
        // Row s+1 shows lblTemp[5 - s], the label cmdCalMark stores for sensor s, so each caption
        // sits beside its own reading.
        calGrid->addWidget(lblTemp[5 - s], s + 1, 1);
    }
    calGrid->addWidget(caption("Points Selected:"), 4, 0);
    calGrid->addWidget(lblCalPoints, 4, 1);
    calGrid->addLayout(ButtonRow({cmdCalMark, cmdCalibrate, cmdCalUpload}), 5, 0, 1, 2);

    auto *current = NewControl<QGroupBox>(this, "Frame1", QStringLiteral("Current Coefficients"));
    cmdRetrieveCoef = NewControl<QPushButton>(this, "cmdRetrieveCoef", QStringLiteral("Retrieve"));
    cmdSaveCoef = NewControl<QPushButton>(this, "cmdSaveCoef", QStringLiteral("Save to File"));
    auto *results = NewControl<QGroupBox>(this, "Frame2", QStringLiteral("Results"));
    cmdLoad = NewControl<QPushButton>(this, "cmdLoad", QStringLiteral("Load From File"));
    auto *currentGrid = new QGridLayout(current);
    auto *resultGrid = new QGridLayout(results);
    currentGrid->addWidget(caption("Slope"), 0, 1);
    currentGrid->addWidget(caption("Intercept"), 0, 2);
    // The result captions head columns 1 to 3, in the order slope, intercept, r² that cmdCalibrate
    // fills.
    for (int v = 0; v < 3; ++v)
        resultGrid->addWidget(caption(ResultCaptions[v]), 0, v + 1);
    // lblSlope and lblInt show the controller's coefficients and are what cmdSaveCoef writes.
    // lblCalScope, lblCalInt and lblR2 are filled by cmdCalibrate and cmdLoad.
    for (int s = 0; s < 3; ++s) {
        lblSlope[s] = NewElement<QLabel>(this, "lblSlope", s);
        lblInt[s] = NewElement<QLabel>(this, "lblInt", s);
        lblCalScope[s] = NewElement<QLabel>(this, "lblCalScope", s);
        lblCalInt[s] = NewElement<QLabel>(this, "lblCalInt", s);
        lblR2[s] = NewElement<QLabel>(this, "lblR2", s);
        currentGrid->addWidget(caption(sensors[s]), s + 1, 0);
        currentGrid->addWidget(lblSlope[s], s + 1, 1);
        currentGrid->addWidget(lblInt[s], s + 1, 2);
        resultGrid->addWidget(caption(sensors[s]), s + 1, 0);
        resultGrid->addWidget(lblCalScope[s], s + 1, 1);
        resultGrid->addWidget(lblCalInt[s], s + 1, 2);
        resultGrid->addWidget(lblR2[s], s + 1, 3);
    }
    currentGrid->addLayout(ButtonRow({cmdRetrieveCoef, cmdSaveCoef}), 4, 0, 1, 3);
    resultGrid->addLayout(ButtonRow({cmdLoad}), 4, 0, 1, 4);

    cmdUploadVKM = NewControl<QPushButton>(this, "cmdUploadVKM", QStringLiteral("Upload Changes to VKM"));
    Command1 = NewControl<QPushButton>(this, "Command1", QStringLiteral("Download Values from VKM"));
    cmdSaveFile = NewControl<QPushButton>(this, "cmdSaveFile", QStringLiteral("Save to File"));
    cmdRetrieveFile = NewControl<QPushButton>(this, "cmdRetrieveFile", QStringLiteral("Retrieve from File"));
    cmdClose = NewControl<QPushButton>(this, "cmdClose", QStringLiteral("Close"));

    auto *calibration = new QHBoxLayout;
    calibration->addWidget(calTemp);
    calibration->addWidget(current);
    calibration->addWidget(results);
    auto *buttons = new QHBoxLayout;
    for (QWidget *b : {cmdUploadVKM, Command1, cmdSaveFile, cmdRetrieveFile, cmdClose})
        buttons->addWidget(b);
    lblNotRead = NewControl<QLabel>(this, "lblNotRead");
    lblNotRead->setWordWrap(true);
    lblNotRead->setMinimumHeight(2 * lblNotRead->fontMetrics().lineSpacing()); // two lines kept, shown or not
    // From top to bottom: the tabs, the lblNotRead notice, the three calibration boxes and the
    // window's buttons.
    auto *column = new QVBoxLayout(this);
    column->addWidget(SSTab1);
    column->addWidget(lblNotRead);
    column->addLayout(calibration);
    column->addLayout(buttons);
}
