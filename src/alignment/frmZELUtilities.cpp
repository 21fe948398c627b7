/*
 * Builds the ZEL Utilities dialog, connects its controls and controls how it may close. The
 * constructor creates the widgets, then connects them, then loads the settings. Closing is shared
 * with RunProcedure through m_running and m_closePending. A close or done during a run only asks
 * the run to abort and marks the close as pending. RunProcedure calls reject once the run has
 * ended. Form_Unload is reached from done, from an accepted closeEvent, or from the destructor
 * when m_unloaded is still false.
 */
#include "alignment/frmZELUtilities.h"

#include "alignment/frmSynchTS.h"
#include "link/connector.h"
#include "link/ModuleState.h"
#include "platform/ControlEvents.h"
#include "platform/Controls.h"
#include "platform/Screen.h"
#include "platform/UpDown.h"
#include "platform/UserPrompts.h"
#include "platform/VbError.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

frmZELUtilities::frmZELUtilities(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmZELUtilities"));
    setWindowTitle(QStringLiteral("ZEL Utilities"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(true);
    EndsBeforeProcess(this); // a run stops as Abort stops it
    // wireHandlers dereferences the control pointers that buildLayout sets, so buildLayout must
    // run first.
    buildLayout();
    wireHandlers();
    Form_Load();
}

// A window destroyed without an accepted close still gets its Form_Unload here, unless m_unloaded
// is already set.
frmZELUtilities::~frmZELUtilities()
{
    if (!m_unloaded)
        Form_Unload();
}

void frmZELUtilities::ask(QWidget *parent)
{
    // The dialog lives on the stack, so exec blocks until it closes and the destructor runs as ask
    // returns.
    frmZELUtilities window(parent);
    window.exec();
}

void frmZELUtilities::buildLayout()
{
    auto *grid = new QGridLayout;
    int row = 0;
    // Each call puts a label, a box and an optional arrow spinner in columns 0, 1 and 2 of the
    // current row, then advances row. row also indexes label1, which holds five entries, so there
    // can be at most five calls.
    const auto setting = [&](const char *labelName, const QString &caption, QLineEdit *&box, const char *boxName,
                             QSpinBox **spinner, const char *spinnerName) {
        label1[row] = NewControl<QLabel>(this, labelName, caption);
        grid->addWidget(label1[row], row, 0);
        box = NewControl<QLineEdit>(this, boxName);
        grid->addWidget(box, row, 1);
        if (spinner) {
            *spinner = NewControl<UpDown>(this, spinnerName);
            (*spinner)->setRange(0, 100);
            (*spinner)->setWrapping(true);
            grid->addWidget(*spinner, row, 2);
        }
        ++row;
    };
    setting("label1_0", QStringLiteral("Unbinned image scale (arcsec/pix):"), txtImageScale, "txtImageScale", &UpDown1,
            "UpDown1");
    setting("label1_1", QStringLiteral("Max allowable position error (arcsec):"), txtPositionErr, "txtPositionErr",
            &UpDown2, "UpDown2");
    setting("label1_2", QStringLiteral("Max allowable rotation error (deg):"), txtRotErr, "txtRotErr", &UpDown3,
            "UpDown3");
    setting("label1_3", QStringLiteral("Max iterations:"), txtItterations, "txtItterations", &UpDown4, "UpDown4");
    setting("label1_4", QStringLiteral("Exposure time (sec):"), txtExposureTime, "txtExposureTime", &UpDown5,
            "UpDown5");
    // After the five settings row is 5, so the imager goes on row 5, the catalog on 6 and the path
    // on 7. The path spans columns 1 and 2.
    grid->addWidget(NewControl<QLabel>(this, "Label2", QStringLiteral("Imaging program:")), row, 0);
    cmbImager = NewControl<QComboBox>(this, "cmbImager");
    grid->addWidget(cmbImager, row++, 1);
    grid->addWidget(NewControl<QLabel>(this, "Label5", QStringLiteral("Catalog")), row, 0);
    cmbCatalog = NewControl<QComboBox>(this, "cmbCatalog");
    grid->addWidget(cmbCatalog, row++, 1);
    grid->addWidget(NewControl<QLabel>(this, "Label4", QStringLiteral("Catalog Path")), row, 0);
    txtCatalogPath = NewControl<QLineEdit>(this, "txtCatalogPath");
    grid->addWidget(txtCatalogPath, row++, 1, 1, 2);

    auto *engine = NewControl<QGroupBox>(this, "Frame2", QStringLiteral("Astrometric Engine"));
    auto *engineLayout = new QVBoxLayout(engine);
    // Index 0 is PinPoint and index 1 is CCDSoft/TheSky.
    optAstro[0] = NewControl<QRadioButton>(engine, "optAstro_0", QStringLiteral("PinPoint"));
    optAstro[1] = NewControl<QRadioButton>(engine, "optAstro_1", QStringLiteral("CCDSoft/TheSky"));
    engineLayout->addWidget(optAstro[0]);
    engineLayout->addWidget(optAstro[1]);
    chkSpiralSearch = NewControl<QCheckBox>(this, "chkSpiralSearch", QStringLiteral("Spiral search"));
    auto *slew = NewControl<QGroupBox>(this, "Frame1", QString());
    auto *slewLayout = new QVBoxLayout(slew);
    chkSlewTele = NewControl<QCheckBox>(slew, "chkSlewTele", QStringLiteral("Slew telescope to center of object."));
    slewLayout->addWidget(chkSlewTele);

    cmdAlignCCD = NewControl<QPushButton>(this, "cmdAlignCCD", QStringLiteral("Align Camera"));
    cmdSavedImage = NewControl<QPushButton>(this, "cmdSavedImage", QStringLiteral("Frame from Saved Image"));
    cmdImageLink = NewControl<QPushButton>(this, "cmdImageLink", QStringLiteral("Image Link && Synch ZEL"));
    cmdSynchronize = NewControl<QPushButton>(this, "cmdSynchronize", QStringLiteral("Synchronize"));
    cmdAbort = NewControl<QPushButton>(this, "cmdAbort", QStringLiteral("ABORT"));
    cmdAbort->setEnabled(false);
    // Enter in a box confirms a value and never starts a run.
    for (QPushButton *button : {cmdAlignCCD, cmdSavedImage, cmdImageLink, cmdSynchronize, cmdAbort}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    lstStatus = NewControl<QListWidget>(this, "lstStatus");

    auto *buttons = new QVBoxLayout;
    // The slew-telescope frame sits between Image Link and Saved Image, below the button whose run
    // reads its checkbox.
    for (QWidget *w : std::initializer_list<QWidget *>{cmdAlignCCD, cmdImageLink, slew, cmdSavedImage, cmdSynchronize,
                                                       cmdAbort})
        buttons->addWidget(w);
    buttons->addStretch();
    auto *top = new QGridLayout(this);
    top->addLayout(grid, 0, 0);
    top->addWidget(engine, 1, 0);
    top->addWidget(chkSpiralSearch, 2, 0);
    // The button column spans rows 0 to 2 beside the settings, engine and spiral-search rows. The
    // status list spans both columns on row 4.
    top->addLayout(buttons, 0, 1, 3, 1);
    top->addWidget(NewControl<QLabel>(this, "Label3", QStringLiteral("Status:")), 3, 0);
    top->addWidget(lstStatus, 4, 0, 1, 2);
}

void frmZELUtilities::wireHandlers()
{
    for (QRadioButton *option : optAstro)
        connect(option, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                optAstro_Click();
        });
    connect(txtCatalogPath, &QLineEdit::textChanged, this, &frmZELUtilities::txtCatalogPath_Change);
    // The five typed settings are in label order. The first three are paired with UpDown1 to
    // UpDown3 in the loop below.
    const std::array<TypedSetting, 5> typed = typedSettings();
    for (const TypedSetting &setting : typed) {
        // The setting is captured by value, so the lambda stays valid after this loop's variable
        // has gone.
        const auto enter = [setting] {
            if (!taken(setting))
                refuse(setting);
        };
        connect(setting.box, &QLineEdit::returnPressed, this, enter);
        // Returning false lets the focus-out event continue to its normal handling. Only a focus
        // loss the operator caused enters the value.
        OnControlEvent(setting.box, {QEvent::FocusOut}, [enter](QEvent *event) {
            if (IsOperatorFocusLoss(event))
                enter();
            return false;
        });
    }
    // The arrows step from the number in the box.
    QSpinBox *arrows[] = {UpDown1, UpDown2, UpDown3};
    // Each of the first three spinners checks its box through taken before stepping. When the box
    // is refused, buddyRefused shows the refusal for that setting.
    for (int i = 0; i < 3; ++i) {
        auto *spinner = static_cast<UpDown *>(arrows[i]);
        spinner->setBuddy(typed[i].box, [setting = typed[i]] { return taken(setting); });
        connect(spinner, &UpDown::buddyRefused, this, [setting = typed[i]] { refuse(setting); });
    }
    // Once the box reports a state other than partial, tristate is switched off, so the grayed
    // state cannot be clicked back.
    connect(chkSpiralSearch, &QCheckBox::stateChanged, this, [this](int state) {
        // A stored 2 shows grayed; the operator's click leaves only on and off.
        if (state != Qt::PartiallyChecked)
            chkSpiralSearch->setTristate(false);
        chkSpiralSearch_Click();
    });
    // activated fires only on the operator's choice, so filling or selecting these lists from code
    // does not run the handlers.
    connect(cmbCatalog, &QComboBox::activated, this, &frmZELUtilities::cmbCatalog_Click);
    connect(cmbImager, &QComboBox::activated, this, &frmZELUtilities::cmbImager_Click);
    connect(UpDown1, &QSpinBox::valueChanged, this, &frmZELUtilities::UpDown1_Change);
    connect(UpDown2, &QSpinBox::valueChanged, this, &frmZELUtilities::UpDown2_Change);
    connect(UpDown3, &QSpinBox::valueChanged, this, &frmZELUtilities::UpDown3_Change);
    // A new press on an arrow resets its repeat count, so the step size starts small again for
    // each press.
    OnControlEvent(UpDown1, {QEvent::MouseButtonPress}, [this] { ImageScaleRepeat = 0; });
    OnControlEvent(UpDown2, {QEvent::MouseButtonPress}, [this] { PositionErrRepeat = 0; });
    OnControlEvent(UpDown3, {QEvent::MouseButtonPress}, [this] { RotErrRepeat = 0; });
    connect(cmdAbort, &QPushButton::clicked, this, &frmZELUtilities::cmdAbort_Click);
    connect(cmdSynchronize, &QPushButton::clicked, this, &frmZELUtilities::cmdSynchronize_Click);
    connect(cmdAlignCCD, &QPushButton::clicked, this, &frmZELUtilities::cmdAlignCCD_Click);
    connect(cmdImageLink, &QPushButton::clicked, this, &frmZELUtilities::cmdImageLink_Click);
    connect(cmdSavedImage, &QPushButton::clicked, this, &frmZELUtilities::cmdSavedImage_Click);
}

void frmZELUtilities::cmdAbort_Click()
{
    // Abort only raises the flag, which the run checks at its own test points. RunProcedure
    // restores the normal pointer when the run ends.
    AbortRequested = true;
    Screen::SetMousePointer(Screen::vbHourglass);
}

void frmZELUtilities::cmdSynchronize_Click()
{
    try {
        // Without TheSky, the button disables itself and nothing else happens.
        if (!Module().thesky.TheSky) {
            cmdSynchronize->setEnabled(false);
            return;
        }
        frmSynchTS::ask(this);
    } catch (const VbError &e) {
        // A VbError from the synch window is shown in a box instead of leaving the slot.
        MsgBox(e.description(), vbconst::vbExclamation, QStringLiteral("VKM ERROR OCCURED"));
    }
}

void frmZELUtilities::enableRunButtons(bool enabled)
{
    // Synchronize comes back only as the run found it: without TheSky it stays disabled.
    if (!enabled)
        m_synchronizeEnabled = cmdSynchronize->isEnabled();
    for (QPushButton *button : {cmdAlignCCD, cmdImageLink, cmdSavedImage})
        button->setEnabled(enabled);
    cmdSynchronize->setEnabled(enabled && m_synchronizeEnabled);
}

void frmZELUtilities::Log(const QString &line)
{
    // The new line is made current, so the newest entry is the selected one.
    lstStatus->addItem(line);
    lstStatus->setCurrentRow(lstStatus->count() - 1);
}

void frmZELUtilities::AppendDot()
{
    const int last = lstStatus->count() - 1;
    // With an empty log there is no line to extend. Otherwise a dot is appended, so "Waiting"
    // becomes "Waiting.".
    if (last < 0)
        return;
    QListWidgetItem *item = lstStatus->item(last);
    item->setText(item->text() + QLatin1Char('.'));
    lstStatus->setCurrentRow(last);
}

void frmZELUtilities::closeEvent(QCloseEvent *event)
{
    // The run is still on the stack: ask it to stop, and close once it has ended.
    if (m_running) {
        // The pending flag makes RunProcedure call reject once the run ends. The event is ignored,
        // so the window stays open until then.
        m_closePending = true;
        cmdAbort_Click();
        event->ignore();
        return;
    }
    // The operator's close keeps a refused box open for correction; an end of the process
    // closes, and the box's stored value stays.
    if (event->spontaneous() && closeRefused()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
    // Settings are stored only when QDialog accepted the close and they were not stored already.
    if (event->isAccepted() && !m_unloaded)
        Form_Unload();
}

void frmZELUtilities::keyPressEvent(QKeyEvent *event)
{
    // Escape while a box holds refused text shows the refusal and is swallowed, keeping the window
    // open. During a run, Escape passes to QDialog, whose reject leads to done, and done defers
    // the close.
    if (event->matches(QKeySequence::Cancel) && !m_running && closeRefused())
        return;
    QDialog::keyPressEvent(event);
}

void frmZELUtilities::done(int result)
{
    // accept or reject during a run arrives here. The close is deferred exactly as in closeEvent.
    if (m_running) {
        m_closePending = true;
        cmdAbort_Click();
        return;
    }
    // Settings are stored before QDialog::done hides the window and ends exec.
    Form_Unload();
    QDialog::done(result);
}
