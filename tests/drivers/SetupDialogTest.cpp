/*
 * Drives the focuser and rotator setup dialogs on a shared controller bench. Each test builds a
 * dialog, or one of each kind where the behavior is shared, and sets the port list, the console
 * check box and the step-size boxes. It then clicks OK, Cancel or Calculate and checks three
 * places: the stored driver values, the module's link and settings variables, and the shared
 * serial link. RecordingPrompts captures message boxes so refusals can be compared by text. Loops
 * put PORT and the link back on port 1 before the next pass, because each pass expects to start
 * from that port.
 */
#include "drivers/Focuser.h"
#include "drivers/DriverDialogs.h"
#include "drivers/Rotator.h"
#include "drivers/frmDialog.h"
#include "drivers/frmRotatorSetup.h"
#include "link/DriverSettings.h"
#include "support/ControllerBench.h"
#include "support/DiskFullAt.h"
#include "support/DriverKey.h"
#include "support/RecordingPrompts.h"
#include "support/WidgetInput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

using namespace WidgetInput;
using DriverKey::store;
using DriverKey::stored;

namespace {

using DialogFactory = std::function<std::unique_ptr<DriverSetupDialog>()>;

// Pairs a trace label with a factory so one test body can run for each dialog class through the
// DriverSetupDialog base, which exposes the shared widgets and buttons.
struct DialogKind
{
    const char *name;
    DialogFactory make;
};

// Both dialogs share the port list, the console check box and OK/Cancel handling, so the shared
// tests loop over this table; the step-size tests use frmDialog alone.
const DialogKind BothDialogs[] = {
    {"frmDialog", [] { return std::make_unique<frmDialog>(); }},
    {"frmRotatorSetup", [] { return std::make_unique<frmRotatorSetup>(); }},
};

class SetupDialogTest : public ControllerBench
{
protected:
    // After the bench's own teardown, clears the flag the reopen test sets and puts the shared
    // link back on port 1, so an expectation that fails mid-loop does not leave the next test on
    // another port.
    void TearDown() override
    {
        ControllerBench::TearDown();
        Module().tools.FlashAckFlag = false;
        sharedLink()->setPort(1);
    }

    // Gathers prompts instead of showing them: takePrompts hands back their texts, and boxes keeps
    // each prompt with its buttons, which the step-size test clears by hand before each case.
    RecordingPrompts prompts;
};

} // namespace

TEST_F(SetupDialogTest, OkStoresPortAndConsoleAndCancelNothing)
{
    for (const DialogKind &kind : BothDialogs) {
        SCOPED_TRACE(kind.name);
        // Starts each pass from the stored values the expectations below assume: PORT 1 and
        // ControlConsole 0.
        CheckRegistry();
        auto dialog = kind.make();
        EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
        // Twenty entries, COM1 to COM20, so combo index i stands for port i + 1: index 8 is port 9
        // and index 2 is port 3.
        ASSERT_EQ(dialog->cmbPorts->count(), 20);
        EXPECT_EQ(dialog->cmbPorts->itemText(0), QStringLiteral("COM1"));
        EXPECT_EQ(dialog->cmbPorts->itemText(19), QStringLiteral("COM20"));
        EXPECT_EQ(dialog->cmbPorts->currentIndex(), 0);
        EXPECT_FALSE(dialog->Check1->isChecked());
        dialog->Check1->setChecked(true);
        // A port that does not open is said; the link stays where it was and nothing is stored.
        qputenv("VKM_COM9", "/nonexistent/vkm-port");
        // Connected first, so OK has a working link on port 1 to leave in place when port 9 fails.
        sharedLink()->setConnected(true);
        dialog->cmbPorts->setCurrentIndex(8);
        dialog->cmdOK->click();
        EXPECT_EQ(prompts.takePrompts(), QStringList{"Invalid port number: /nonexistent/vkm-port (from VKM_COM9): no such device"});
        // The failed open leaves the link connected on its old port 1.
        EXPECT_TRUE(sharedLink()->Connected() && sharedLink()->Port() == 1);
        EXPECT_EQ(stored(QStringLiteral("PORT")), QVariant(int32_t(1)));
        EXPECT_EQ(stored(QStringLiteral("ControlConsole")), QVariant(int32_t(0)));
        sharedLink()->setConnected(false);
        // Disconnected, so the next OK reaches the save step without a port open failing first.
        dialog->cmbPorts->setCurrentIndex(2);
        // Held in an optional so reset() can end the disk-full condition before the next click.
        std::optional<DiskFullAt> full(100); // a failed save is said and takes nothing into use
        dialog->cmdOK->click();
        full.reset();
        // Both values are named in one prompt because the save is refused as a whole.
        EXPECT_EQ(prompts.takePrompts(), QStringList{"Unable to save ControlConsole, PORT (File too large); their former values stay in use."});
        // The dialog stays open and unaccepted, and neither module variable takes the refused
        // values.
        EXPECT_TRUE(dialog->result() == QDialog::Rejected && Module().link.PortNumber == 1 && Module().link.ControlConsole == 0);
        EXPECT_EQ(sharedLink()->Port(), 1); // put back: the port was not saved
        // The dialog still holds index 2 and the checked box, so this click saves PORT 3 (index 2
        // + 1) and ControlConsole 1.
        dialog->cmdOK->click(); // with room again
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(stored(QStringLiteral("PORT")), QVariant(int32_t(3)));
        EXPECT_EQ(stored(QStringLiteral("ControlConsole")), QVariant(int32_t(1)));
        EXPECT_EQ(stored(QStringLiteral("Absolute")), QVariant(int32_t(0))); // only the variable
        EXPECT_EQ(Module().link.PortNumber, 3);
        EXPECT_EQ(Module().link.ControlConsole, 1);
        EXPECT_TRUE(Module().settings.Absolute);
        EXPECT_EQ(sharedLink()->Port(), 3);

        // A new dialog loads the stored PORT 3 as index 2 and ControlConsole 1 as a checked box.
        auto again = kind.make();
        EXPECT_EQ(again->cmbPorts->currentIndex(), 2);
        EXPECT_TRUE(again->Check1->isChecked());
        again->cmbPorts->setCurrentIndex(4);
        again->Check1->setChecked(false);
        // Cancel after changing both widgets must leave the stored values and the variables
        // unchanged.
        again->cmdCancel->click();
        EXPECT_EQ(again->result(), QDialog::Rejected);
        EXPECT_EQ(stored(QStringLiteral("PORT")), QVariant(int32_t(3)));
        EXPECT_EQ(stored(QStringLiteral("ControlConsole")), QVariant(int32_t(1)));
        EXPECT_EQ(Module().link.PortNumber, 3);
        EXPECT_EQ(Module().link.ControlConsole, 1);

        store(QStringLiteral("PORT"), REG_DWORD, 1);
        store(QStringLiteral("ControlConsole"), REG_DWORD, 0);
        sharedLink()->setPort(1);
    }
}

TEST_F(SetupDialogTest, LoadingHealsMissingValuesAndAPortBeyondTheListShowsCom1)
{
    for (const DialogKind &kind : BothDialogs) {
        SCOPED_TRACE(kind.name);
        CheckRegistry();
        // Port 25 lies past the twenty entries, ControlConsole has no value, and the variable
        // holds 1 so that healing it to 0 can be seen.
        store(QStringLiteral("PORT"), REG_DWORD, 25);
        store(QStringLiteral("ControlConsole"), REG_DWORD, QVariant());
        Module().link.ControlConsole = 1;
        // Building the dialog writes 0 for the missing console value and takes it into use.
        // PortNumber keeps 25 while the combo falls back to COM1, so OK stores 1.
        auto dialog = kind.make();
        EXPECT_EQ(stored(QStringLiteral("ControlConsole")), QVariant(int32_t(0)));
        EXPECT_EQ(Module().link.ControlConsole, 0);
        EXPECT_EQ(Module().link.PortNumber, 25);
        EXPECT_EQ(dialog->cmbPorts->currentText(), QStringLiteral("COM1"));
        dialog->cmdOK->click();
        EXPECT_EQ(stored(QStringLiteral("PORT")), QVariant(int32_t(1)));
    }
}

TEST_F(SetupDialogTest, FocuserDialogReadsAndHealsTheStepSettings)
{
    CheckRegistry();
    // Empty StepSize and LargeStepSize are healed to "0.25" and 80 when the dialog is built. The
    // set SmallStepSize of 7 is shown as stored, and the variable StepSize 3 does not feed the
    // box.
    store(QStringLiteral("StepSize"), REG_SZ, QVariant());
    store(QStringLiteral("LargeStepSize"), REG_DWORD, QVariant());
    store(QStringLiteral("SmallStepSize"), REG_DWORD, 7);
    Module().settings.StepSize = 3;
    frmDialog dialog;
    EXPECT_EQ(stored(QStringLiteral("StepSize")), QVariant(QStringLiteral("0.25")));
    EXPECT_EQ(stored(QStringLiteral("LargeStepSize")), QVariant(int32_t(80)));
    EXPECT_EQ(dialog.txtStepSize->text(), QStringLiteral("0.25"));
    EXPECT_EQ(dialog.txtLargeStepSize->text(), QStringLiteral("80"));
    EXPECT_EQ(dialog.txtSmallStepSize->text(), QStringLiteral("7"));

    // A stored step size that is not a number is shown as the default "0.25".
    store(QStringLiteral("StepSize"), REG_SZ, QStringLiteral("fast"));
    frmDialog notNumeric;
    EXPECT_EQ(notNumeric.txtStepSize->text(), QStringLiteral("0.25"));
}

TEST_F(SetupDialogTest, StepSizeChecks)
{
    // One OK attempt: the typed small and large steps, the expected prompt, the module's step
    // values afterwards, and the typed and stored step size.
    struct Case
    {
        const char *small;
        const char *large;
        const char *message; // nullptr: accepted
        // Expected SmallStepSize and LargeStepSize variables after the attempt; refused cases keep
        // the starting 3 and 80.
        int16_t smallAfter;
        int16_t largeAfter;
        const char *step = "0.3";
        const char *stepStored = "0.3"; // once accepted
    };
    const char *small = "\"Small Step Size\" must be a whole number from 1 to 32767.";
    // The large step's lower bound is the small step typed: small "5" gives "from 5", small "150"
    // gives "from 150", and {"5", "5"} is accepted.
    const char *large5 = "\"Large Step Size\" must be a whole number from 5 to 32767.";
    const char *step = "\"Focuser step size (0.001\")\" must be a number above 0, up to 1000.";
    const Case cases[] = {
        // A refusal takes over nothing, not even the fields checked before it.
        {"5", "4", large5, 3, 80},          {"5", "4.9", large5, 3, 80},      {"0", "80", small, 3, 80},
        {"0.9", "80", small, 3, 80},        {"abc", "80", small, 3, 80},      {"", "80", small, 3, 80},
        {"32768", "40000", small, 3, 80},   {"5", "32767.5", large5, 3, 80},  {"5", "1e6", large5, 3, 80},
        // Taken whole as typed, or refused: no rounding, no thousands separator, no exponent.
        {"2.5", "4", small, 3, 80},         {"1,000", "2000", small, 3, 80},  {"-5", "80", small, 3, 80},
        {"1e3", "2000", small, 3, 80},      {"150", "1,000", "\"Large Step Size\" must be a whole number from 150 to 32767.", 3, 80},
        // The step size by the options window's rule, stored as the number it is.
        {"5", "80", step, 3, 80, ""},       {"5", "80", step, 3, 80, "."},    {"5", "80", step, 3, 80, "0"},
        {"5", "80", step, 3, 80, "1,000"},  {"5", "80", step, 3, 80, "-5"},   {"5", "80", step, 3, 80, "1e3"},
        {"5", "80", nullptr, 5, 80, "150", "150"}, {"150", "1000", nullptr, 150, 1000},
        {"1", "32767", nullptr, 1, 32767},
        {"5", "5", nullptr, 5, 5},
        {"5", "80", nullptr, 5, 80, "1.", "1"},
        {"5", "80", nullptr, 5, 80, "0.425", "0.425"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.small) + " / " + c.large);
        CheckRegistry();
        // Each case starts from SmallStepSize 3, LargeStepSize 80 and StepSize "0.25".
        store(QStringLiteral("SmallStepSize"), REG_DWORD, 3);
        store(QStringLiteral("LargeStepSize"), REG_DWORD, 80);
        store(QStringLiteral("StepSize"), REG_SZ, QStringLiteral("0.25"));
        prompts.boxes.clear();
        frmDialog dialog;
        // Shown, so isVisible tells whether OK closed the dialog.
        dialog.show();
        // Checked box and index 1, so an accepted case stores PORT 2 and ControlConsole 1, while a
        // refused one leaves 1 and 0.
        dialog.Check1->setChecked(true);
        dialog.cmbPorts->setCurrentIndex(1);
        dialog.txtStepSize->setText(QString::fromLatin1(c.step));
        dialog.txtSmallStepSize->setText(QString::fromLatin1(c.small));
        dialog.txtLargeStepSize->setText(QString::fromLatin1(c.large));
        dialog.cmdOK->click();
        // A refusal keeps the dialog open; Cancel then closes it without storing anything.
        if (c.message) {
            EXPECT_TRUE(dialog.isVisible());
            dialog.cmdCancel->click();
        }
        EXPECT_EQ(Module().link.ControlConsole, c.message ? 0 : 1);
        EXPECT_EQ(Module().settings.SmallStepSize, c.smallAfter);
        EXPECT_EQ(Module().settings.LargeStepSize, c.largeAfter);
        const QString stepStored = QString::fromLatin1(c.message ? "0.25" : c.stepStored); // in use as on disk
        // "1." is stored as "1" and "0.425" as typed, and the variable holds that same number.
        EXPECT_FLOAT_EQ(Module().settings.StepSize, stepStored.toFloat());
        EXPECT_EQ(stored(QStringLiteral("StepSize")), QVariant(stepStored));
        if (c.message) {
            // Exactly one OK-only box per refusal: the first failing field stops the checks.
            ASSERT_EQ(prompts.boxes.size(), 1);
            EXPECT_EQ(prompts.boxes[0].prompt, QString::fromLatin1(c.message));
            EXPECT_EQ(prompts.boxes[0].buttons, vbconst::vbOKOnly);
            EXPECT_EQ(stored(QStringLiteral("PORT")), QVariant(int32_t(1)));
            EXPECT_EQ(stored(QStringLiteral("ControlConsole")), QVariant(int32_t(0)));
            EXPECT_EQ(stored(QStringLiteral("SmallStepSize")), QVariant(int32_t(3)));
            EXPECT_EQ(Module().link.PortNumber, 1);
        } else {
            EXPECT_TRUE(prompts.boxes.isEmpty());
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(stored(QStringLiteral("PORT")), QVariant(int32_t(2)));
            EXPECT_EQ(stored(QStringLiteral("ControlConsole")), QVariant(int32_t(1)));
            EXPECT_EQ(stored(QStringLiteral("SmallStepSize")), QVariant(int32_t(c.smallAfter)));
            EXPECT_EQ(stored(QStringLiteral("LargeStepSize")), QVariant(int32_t(c.largeAfter)));
        }
        // Accepted cases moved the link to port 2; the next case expects port 1.
        sharedLink()->setPort(1);
    }
}

// What is typed stays as typed, for OK to take whole or refuse by the box's label.
TEST_F(SetupDialogTest, BoxesKeepWhatWasTyped)
{
    frmDialog dialog;
    for (QLineEdit *box : {dialog.txtStepSize, dialog.txtSmallStepSize, dialog.txtLargeStepSize}) {
        // These include texts OK refuses; type() enters them key by key, so the boxes must keep
        // them for OK to judge.
        for (const char *typed : {"1,000", "-5", "150", "1e3", "1.2.5x-"}) {
            box->clear();
            type(box, QString::fromLatin1(typed));
            EXPECT_EQ(box->text(), QString::fromLatin1(typed));
        }
    }
}

TEST_F(SetupDialogTest, CalculateShowsTheCalculatorsStepSize)
{
    CheckRegistry();
    frmDialog dialog;
    // Runs when the calculator opens modally: it checks that txtMag starts at "3.000", enters 4
    // and accepts.
    whenModal([](QWidget *w) {
        EXPECT_EQ(w->objectName(), QStringLiteral("frmCalculateStepSize"));
        EXPECT_EQ(w->findChild<QLineEdit *>(QStringLiteral("txtMag"))->text(), QStringLiteral("3.000"));
        w->findChild<QLineEdit *>(QStringLiteral("txtMag"))->setText(QStringLiteral("4"));
        click(w, "cmdOK");
    });
    // Set before Calculate, to show that the calculator's result goes into the step-size box only.
    dialog.txtSmallStepSize->setText(QStringLiteral("9"));
    dialog.cmdCalc->click();
    // Unrounded, in the box only: the setup dialog's Cancel leaves the step size in use.
    EXPECT_EQ(dialog.txtStepSize->text(), QStringLiteral("0.425"));
    EXPECT_EQ(dialog.txtSmallStepSize->text(), QStringLiteral("9"));
    // Cancel discards the calculated 0.425; the module keeps 0.25.
    dialog.cmdCancel->click();
    EXPECT_FLOAT_EQ(Module().settings.StepSize, 0.25f);
}

TEST_F(SetupDialogTest, OkOnTheSameOpenPortReopensItAndEmptiesTheInput)
{
    for (const DialogKind &kind : BothDialogs) {
        SCOPED_TRACE(kind.name);
        CheckRegistry();
        sharedLink()->setConnected(true);
        Module().tools.FlashAckFlag = true; // keeps what arrives in the input buffer
        // Seven characters arrive and are kept in the input buffer because of the flag above.
        sim.sendRaw(":a 100 ");
        ASSERT_TRUE(Wait::Until(2000, [&] { return sharedLink()->InBufferCount() == 7; }));
        auto dialog = kind.make();
        // OK on the port already open reopens it: the link stays connected and the seven buffered
        // bytes are gone.
        dialog->cmdOK->click();
        EXPECT_TRUE(sharedLink()->Connected());
        EXPECT_EQ(sharedLink()->InBufferCount(), 0);
        Module().tools.FlashAckFlag = false;
        sim.clearReceived();
        // A transmit after the reopen must reach the simulator, which shows the reopened port
        // works.
        sharedLink()->Transmit(QStringLiteral(" Q "));
        EXPECT_TRUE(sim.waitForReceived(QStringLiteral(" Q "), 1000));
        sharedLink()->setConnected(false);
    }
}

TEST_F(SetupDialogTest, WithoutTheKeyTheDialogsWorkOnTheVariablesAndWriteNothing)
{
    for (const DialogKind &kind : BothDialogs) {
        SCOPED_TRACE(kind.name);
        // No CheckRegistry here: the dialog loads from these variables, so PortNumber 4 shows as
        // index 3.
        Module().link.PortNumber = 4;
        Module().link.ControlConsole = 1;
        Module().settings.SmallStepSize = 5;
        Module().settings.LargeStepSize = 80;
        Module().settings.StepSize = 0.25f;
        auto dialog = kind.make();
        EXPECT_EQ(dialog->cmbPorts->currentIndex(), 3);
        EXPECT_TRUE(dialog->Check1->isChecked());
        dialog->cmbPorts->setCurrentIndex(1);
        dialog->cmdOK->click();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        // Index 1 becomes PortNumber 2, yet no driver key is created.
        EXPECT_EQ(Module().link.PortNumber, 2);
        EXPECT_FALSE(DriverKey::exists());
        sharedLink()->setPort(1);
    }
}

TEST_F(SetupDialogTest, SetupDialogMembersShowTheirDialogModallyAndOnTop)
{
    struct Case { const char *dialog; std::function<void()> show; };
    // Called before the SetupDialog calls below so they open these dialogs.
    InstallDriverDialogs();
    Focuser focuser;
    Rotator rotator;
    const Case cases[] = {
        {"frmDialog", [&] { focuser.Call(QStringLiteral("SetupDialog")); }},
        {"frmRotatorSetup", [&] { rotator.Call(QStringLiteral("SetupDialog")); }},
    };
    for (const Case &c : cases) {
        bool seen = false;
        // Each handler checks the dialog's name and its on-top flag, then cancels so the Call
        // returns.
        whenModal([&](QWidget *w) {
            seen = true;
            EXPECT_EQ(w->objectName(), QString::fromLatin1(c.dialog));
            EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
            click(w, "cmdCancel");
        });
        c.show();
        // seen shows the dialog really opened modally during the Call.
        EXPECT_TRUE(seen) << c.dialog;
    }
    // While an upload owns the line: refused at once, no dialog, nothing read or healed.
    CheckRegistry();
    // ControlConsole is emptied so that any load or heal during a refused call would show up at
    // the end.
    store(QStringLiteral("ControlConsole"), REG_DWORD, QVariant());
    QTimer opened; // a dialog that opens anyway is closed and counted
    // The comma operator first reports the failure and then closes the active modal widget, so the
    // test cannot hang.
    QObject::connect(&opened, &QTimer::timeout, [] { ADD_FAILURE() << "opened", QApplication::activeModalWidget()->close(); });
    // With a zero interval the timer fires once the event loop runs, which a modal dialog's loop
    // would do.
    opened.start(0);
    // With an upload in progress, each SetupDialog call is refused with the serial object's error,
    // number and source.
    Module().tools.FlashInProgress = true;
    for (const Case &c : cases)
        expectRefusal(c.show, Serial::ErrUploadOwnsPort, "The port is in use by a firmware upload.", "ASCOM Helper Serial Port Object");
    Module().tools.FlashInProgress = false;
    // ControlConsole is still missing and PORT still 1, so the refused calls neither read nor
    // healed anything.
    EXPECT_FALSE(stored(QStringLiteral("ControlConsole")).isValid());
    EXPECT_EQ(stored(QStringLiteral("PORT")), QVariant(int32_t(1)));
}
