/*
 * Drives the focus tab of the main window against a simulated controller and checks, for each
 * action, the exact command text sent and the message boxes raised. Each test first sets up the
 * simulator and the form's state. It then clicks a control or chooses an entry inside sentBy, and
 * compares the captured text with the recorded boxes. The recorded boxes are cleared or taken
 * after every case, so one row's boxes are not counted against the next. Cases are table driven:
 * one row per input, holding the expected command and prompts.
 */
#include "MainWindowCommandsFixture.h"

#include "support/WidgetInput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

using namespace OperatorInput;

using MainWindowFocusCommands = MainWindowCommands;

namespace {

// These are the exact refusal texts the goto guards show. The tests compare whole strings, so any
// change of spacing or wording in the window must be repeated here.
const QString ForceMotorMessage = QStringLiteral("FORCE MOTOR OFF is checked.  Please uncheck to move motor.");
const QString CompensationMessage = QStringLiteral("Temperature compensation is active.  Focus movement is disabled.");
const QString PortMessage = QStringLiteral("Error:  The communications port is not open.");

} // namespace

// Rows with several guards set show the order of the checks. Force-off comes before a closed port
// (first row), and a closed port comes before compensation (third row). Each row expects a single
// box, or none at all.
TEST_F(MainWindowFocusCommands, GotoGuardsShowOnlyTheFirstRefusal)
{
    // halt: another client's, while the goto asks the controller's mode.
    struct Case { bool forceOff; int16_t mode; bool portOpen; QString message; int icon; const char *title; const char *clientMode = nullptr; const char *halt = nullptr; };
    const Case cases[] = {
        {true, 1, false, ForceMotorMessage, vbconst::vbInformation, "VKM"},
        {false, 2, true, CompensationMessage, vbconst::vbInformation, "VKM"},
        {false, 2, false, PortMessage, vbconst::vbExclamation, "ORVA"}, // the record knows nothing of a closed port
        {false, 0, true, CompensationMessage, vbconst::vbInformation, "VKM", " +1 "}, // a client's mode after the last report
        {false, 0, true, QString(), 0, "", " +0 ", "S "}, // halted meanwhile: no box, nothing left to skip
    };
    // One fixed, valid entry is used, so only the guards decide whether the goto is refused.
    form->txtPosition->setText(QStringLiteral("100"));
    for (const Case &c : cases) {
        setGuards(c.forceOff, c.mode, c.portOpen);
        // The simulator answers only in rows where a client has sent a mode. In the other rows the
        // goto decides from the state setGuards left.
        sim.setSilent(!c.clientMode);
        if (c.clientMode)
            Module().link.SharedSerial->Transmit(QString::fromLatin1(c.clientMode));
        // This is set before the click so the test can see the goto clear it. Every row, refused
        // or halted, must end with it false.
        form->SkipSlewConfirm = true;
        // In the halted row, a client's S is injected the moment the simulator receives the Q
        // command. The halt therefore lands while the goto is still checking the controller.
        const QMetaObject::Connection hook = !c.halt ? QMetaObject::Connection()
            : QObject::connect(&sim, &ControllerSimulator::commandReceived, [&c](const QString &command) {
                  if (command == QLatin1String("Q"))
                      Module().link.SharedSerial->Transmit(QString::fromLatin1(c.halt));
              });
        form->cmdGoto->click();
        // Disconnecting a default-constructed connection does nothing, so the same call also
        // serves the rows without a hook.
        QObject::disconnect(hook);
        // The simulator goes back to silent so the next row starts from the same simulator state.
        sim.setSilent(true);
        EXPECT_FALSE(form->SkipSlewConfirm) << "a refused goto leaves no skipped question behind";
        // A halt seen during the goto ends it with no box at all, so that row skips the box
        // checks.
        if (c.halt) {
            EXPECT_TRUE(prompts.boxes.isEmpty());
            continue;
        }
        // Exactly one box is expected. A second box would mean the guards did not stop at the
        // first refusal.
        ASSERT_EQ(prompts.boxes.size(), 1);
        EXPECT_EQ(prompts.boxes[0].prompt, c.message);
        EXPECT_EQ(prompts.boxes[0].buttons, c.icon);
        EXPECT_EQ(prompts.boxes[0].title, QString::fromLatin1(c.title));
        prompts.boxes.clear();
    }
}

TEST_F(MainWindowFocusCommands, GotoSendsTheWholeStepsWithinTheTravel)
{
    answeredFor();
    // Anything but a plain whole number inside the travel is refused before the question.
    const QString refusal = QStringLiteral("The box beside \"GOTO\" on the FOCUS tab must be a whole number from 0 to 40000.");
    struct Case { QString entry; const char *sent; };
    // Only digits in 0..40000, optionally surrounded by spaces, are sent, as b, the number and a
    // space: " 0 " sends "b0 ". Decimals, signs, exponents, separators, an empty box, 45000 and
    // entries too long for any integer all get the refusal.
    const Case cases[] = {{"1234", "b1234 "}, {" 0 ", "b0 "}, {"40000", "b40000 "}, {"1234.9", ""}, {"-500", ""}, {"45000", ""},
                          {"99999999999999", ""}, {"1e3", ""}, {QString(300, u'1'), ""}, {"abc", ""}, {"", ""},
                          {"1,000", ""}, {"-5", ""}, {"150", "b150 "}};
    for (const Case &c : cases) {
        form->txtPosition->setText(c.entry);
        // The entry is cut to 20 characters in the failure message so the 300-digit row stays
        // readable.
        EXPECT_EQ(sentBy([&] { form->cmdGoto->click(); }), QString::fromLatin1(c.sent)) << c.entry.left(20).toStdString();
        ASSERT_EQ(prompts.boxes.size(), 1);
        // *c.sent is false only for an empty expected text, which marks a refusal row. Refusal
        // rows expect the refusal box; the others expect the slew question.
        EXPECT_EQ(prompts.boxes[0].prompt, *c.sent ? QStringLiteral("Confirm slew?") : refusal);
        EXPECT_EQ(prompts.boxes[0].buttons, *c.sent ? vbconst::vbOKCancel | vbconst::vbQuestion : vbconst::vbExclamation);
        EXPECT_EQ(prompts.boxes[0].title, QStringLiteral("VKM"));
        prompts.boxes.clear();
    }
    // Cancelling the slew question sends nothing, even for a valid entry.
    prompts.answer = [](const MessageBoxRequest &) { return int(vbconst::vbCancel); };
    form->txtPosition->setText(QStringLiteral("10"));
    EXPECT_EQ(sentBy([&] { form->cmdGoto->click(); }), QString());
}

TEST_F(MainWindowFocusCommands, GotoBeforeTheHomeReportHomesAndRepeatsWithoutAsking)
{
    // meanwhile: another client's command between the home and the repeat.
    struct Case { const char *meanwhile; const char *repeated; QStringList boxes; };
    const Case cases[] = {
        {nullptr, "b100 ", {QStringLiteral("Confirm slew?")}}, // only the first press asked
        {"S ", "", {QStringLiteral("Confirm slew?"),
                    QStringLiteral("The home was sent; the goto after it stopped: the focuser was halted meanwhile.")}},
    };
    for (const Case &c : cases) {
        // With the focuser unhomed, the goto sends "o " instead of b. It leaves FocusGotoPending
        // set and Timer3 armed at 2000 ms to repeat the goto later.
        sim.setFocuserHomed(false);
        answeredFor();
        form->txtPosition->setText(QStringLiteral("100"));
        EXPECT_EQ(sentBy([&] { form->cmdGoto->click(); }), QStringLiteral("o "));
        EXPECT_TRUE(form->FocusGotoPending);
        EXPECT_TRUE(form->Timer3.Enabled());
        EXPECT_EQ(form->Timer3.Interval(), 2000);
        // A client's S between the home and the repeat makes the repeat send nothing. A second box
        // explains why.
        if (c.meanwhile)
            Module().link.SharedSerial->Transmit(QString::fromLatin1(c.meanwhile));
        sim.setFocuserHomed(true);
        answeredFor();
        // Timer3_Timer is called directly instead of waiting 2000 ms. With the focuser now homed,
        // the repeat sends the goto without asking again.
        EXPECT_EQ(sentBy([&] { form->Timer3_Timer(); }), QString::fromLatin1(c.repeated));
        EXPECT_EQ(takeBoxes(), c.boxes);
    }
}

TEST_F(MainWindowFocusCommands, ButtonsAndCheckBoxesSendTheirCommands)
{
    // question holds the confirmation expected before the command, or null when the control sends
    // at once.
    struct Case { const char *control; const char *sent; const char *question; };
    // Check boxes appear twice. The first click checks the box and sends the 1 or 32 form; the
    // second click unchecks it and sends the 0 form.
    const Case cases[] = {
        {"cmdHome", "h", "Confirm slew home?"},
        {"cmdStopFocus", "S ", nullptr},
        {"cmdRecordFocus", " f ", nullptr},
        {"cmdSynchTempComp", " +2 ", nullptr},
        {"Check1", "U32 ", nullptr},
        {"Check1", "U0 ", nullptr},
        {"chkRecallFocus", " `1 ", nullptr},
        {"chkRecallFocus", " `0 ", nullptr},
        {"cmdRecordRotator", " v ", nullptr},
        {"chkRecalRotator", "/1 ", nullptr},
        {"chkRecalRotator", "/0 ", nullptr},
        {"cmdStopRot", "q0 ", nullptr},
        {"cmdWrapZero", " i ", "Initialize wrap to current ZEL position?"},
    };
    // A disabled button ignores click(), so the sync button is enabled before its row runs.
    form->cmdSynchTempComp->setEnabled(true);
    for (const Case &c : cases) {
        EXPECT_EQ(sentBy([&] { click(control(QString::fromLatin1(c.control))); }), QString::fromLatin1(c.sent))
            << c.control;
        EXPECT_EQ(takeBoxes(), c.question ? QStringList{QString::fromLatin1(c.question)} : QStringList()) << c.control;
    }
    // The recall boxes hold off their reports while pressed, then the release timer lets go.
    EXPECT_TRUE(form->RecallFocusPressed);
    EXPECT_TRUE(form->Timer3.Enabled());

    // Answering Cancel to either confirmation sends nothing.
    prompts.answer = [](const MessageBoxRequest &) { return int(vbconst::vbCancel); };
    EXPECT_EQ(sentBy([&] { form->cmdHome->click(); }), QString());
    EXPECT_EQ(sentBy([&] { form->cmdWrapZero->click(); }), QString());

    // A command that cannot leave (an upload owns the line) says so once; a check box shows
    // its old state again.
    prompts.answer = nullptr;
    // This only discards boxes left over from the cancel checks, so each upload refusal is counted
    // alone.
    takeBoxes();
    EXPECT_EQ(sentBy([&] {
                  // FlashInProgress blocks each of these controls. Every click must give exactly
                  // one upload box and leave a check box's state as it was, and the outer sentBy
                  // shows nothing reached the simulator.
                  Module().tools.FlashInProgress = true;
                  for (const char *name : {"cmdStopFocus", "cmdRecordRotator", "Check1", "chkRecalRotator"}) {
                      auto *button = control<QAbstractButton>(QString::fromLatin1(name));
                      const bool checked = button->isChecked();
                      click(button);
                      EXPECT_EQ(takeBoxes(), QStringList{QStringLiteral("Error:  A firmware upload is in progress.")}) << name;
                      EXPECT_EQ(button->isChecked(), checked) << name;
                  }
                  // The flag is cleared before the lambda returns, so later tests start with no
                  // upload in progress.
                  Module().tools.FlashInProgress = false;
              }),
              QString());
}

TEST_F(MainWindowFocusCommands, CelsiusBoxSetsTheSettingAndSkipsGrayed)
{
    // The box starts unchecked so one click checks it. The setting follows: 1 for checked, 0 for
    // unchecked, 2 for partially checked. Setting the partial state from code updates the setting
    // too, not only a click.
    form->chkCelcius->setCheckState(Qt::Unchecked);
    click(form->chkCelcius);
    EXPECT_EQ(form->chkCelcius->checkState(), Qt::Checked);
    EXPECT_EQ(Module().settings.Celcius, 1);
    click(form->chkCelcius);
    EXPECT_EQ(Module().settings.Celcius, 0);
    form->chkCelcius->setCheckState(Qt::PartiallyChecked);
    EXPECT_EQ(Module().settings.Celcius, 2);
}

TEST_F(MainWindowFocusCommands, SteppersAndTheMirrorCover)
{
    struct Case { int channel; int listIndex; bool down; const char *sent; };
    // Each row picks a step size by list index and a direction. The command letter follows the
    // channel (a, B, C, d), and a down step carries a minus sign: channel 2, index 2, down gives
    // "C-10 ".
    const Case cases[] = {{2, 2, true, "C-10 "}, {0, 0, false, "a1 "}, {1, 3, false, "B25 "}, {3, 1, true, "d-5 "}};
    for (const Case &c : cases) {
        form->cmbStepSize[c.channel]->setCurrentIndex(c.listIndex);
        QPushButton *button = c.down ? form->cmdStepDown[c.channel] : form->cmdStepUp[c.channel];
        EXPECT_EQ(sentBy([&] { button->click(); }), QString::fromLatin1(c.sent));
    }
    // Stepping never asks for confirmation.
    EXPECT_TRUE(prompts.boxes.isEmpty());

    // No cover report: the commands go out. Unplugged as the controller reports it now.
    EXPECT_EQ(sentBy([&] { form->cmdOpenPrimaryCover->click(); }), QStringLiteral("8 71 "));
    // Once cover state 9 is reported after a client's 8 query, both cover buttons refuse with the
    // unplugged box, titled with the application name.
    sim.setCoverState(9);
    answeredFor("8 "); // a client's query
    for (QPushButton *button : {form->cmdOpenPrimaryCover, form->cmdClosePrimaryCover}) {
        EXPECT_EQ(sentBy([&] { button->click(); }), QString());
        ASSERT_EQ(prompts.boxes.size(), 1);
        EXPECT_EQ(prompts.boxes[0].prompt, QStringLiteral("Stepper motors are unplugged"));
        EXPECT_EQ(prompts.boxes[0].buttons, int(vbconst::vbOKOnly));
        EXPECT_EQ(prompts.boxes[0].title, QCoreApplication::applicationName());
        prompts.boxes.clear();
    }
    // Cover state 0 lifts the refusal, and closing then sends "74 ".
    sim.setCoverState(0);
    answeredFor("8 ");
    EXPECT_EQ(sentBy([&] { form->cmdClosePrimaryCover->click(); }), QStringLiteral("74 "));
}

// Errors that no guard catches show the general error box with a number and text. An empty step
// list gives 9 before anything is sent. An empty position caption gives 13 after the mirror
// spacing question.
TEST_F(MainWindowFocusCommands, UnexpectedFailuresShowTheGeneralErrorBox)
{
    form->cmbStepSize[1]->clear();
    EXPECT_EQ(sentBy([&] { form->cmdStepUp[1]->click(); }), QString());
    answeredFor();
    form->lblActual->clear(); // the position caption is empty
    EXPECT_EQ(sentBy([&] { form->cmdSetMirrorSpacing->click(); }), QString());
    const QStringList expected = {QStringLiteral("Error number: 9 Subscript out of range"),
                                  QStringLiteral("Set current position for ideal mirror spacing?"),
                                  QStringLiteral("Error number: 13 Type mismatch")};
    EXPECT_EQ(takeBoxes(), expected);
}

TEST_F(MainWindowFocusCommands, IdealMirrorSpacingNeedsTheHome)
{
    // Unhomed, the command refuses with a box and sends nothing. Once homed, it sends E with the
    // position the controller reported (1234) and keeps that position in IdealSpacingPosition.
    sim.setFocuserPosition(1234);
    sim.setFocuserHomed(false);
    answeredFor();
    EXPECT_EQ(sentBy([&] { form->cmdSetMirrorSpacing->click(); }), QString());
    EXPECT_EQ(takeBoxes(),
              QStringList{QStringLiteral("You must first set home position before setting ideal mirror spacing.")});
    sim.setFocuserHomed(true);
    answeredFor();
    EXPECT_EQ(sentBy([&] { form->cmdSetMirrorSpacing->click(); }), QStringLiteral(" E1234 "));
    EXPECT_EQ(form->IdealSpacingPosition, 1234);
}

TEST_F(MainWindowFocusCommands, StoredFocusPositionsAreCompensatedOnRequest)
{
    ModuleState &m = Module();
    m.positions.FocusPositions[1] = FocusRecord{QStringLiteral("Cold"), 5000, 60.0f};
    m.positions.FocusPositions[2] = FocusRecord{QStringLiteral("Same"), 4000, 70.0f};
    m.focuser.TempCompTemperature = 3.0f; // the parser's copy: never what the choice reads
    m.focuser.TempCompCoefficient = -2.5f;
    sim.setTemperature(ControllerSimulator::Sensor::Ambient, 70.0);
    answeredFor(" T ");
    answeredFor();
    form->Combo1->addItem(QStringLiteral("Cold"));
    form->Combo1->addItem(QStringLiteral("Same"));

    // status: the codes of the controller's " Q " answer, in order; reopened: the port opened
    // afresh, the record empty; meanwhile: another client's command while the question is open.
    struct Case { int entry; int answer; const char *position; const char *sent; QStringList boxes; QStringList status = {}; bool reopened = false; const char *meanwhile = nullptr; };
    const QString NoTemperature = QStringLiteral(
        "No temperature reported by the controller.  The stored position is used without temperature compensation.");
    // The question shows the current and saved temperatures to one decimal.
    const QString question = QStringLiteral("Compensate temperature? (current=70.0, saved=60.0)");
    // In the first row the record was saved at 60.0, it is now 70.0 and the coefficient is -2.5:
    // 5000 + (70 - 60) × -2.5 = 4975. Entry 2 was saved at the current temperature, so it is not
    // asked. Entry 0 asks with saved=0.0, fills 0 and sends nothing. The last two rows differ only
    // in the order of the status codes and give the same result.
    const Case cases[] = {
        {1, vbconst::vbYes, "4975", "b4975 ", {question, QStringLiteral("Confirm slew?")}},
        {2, vbconst::vbYes, "4000", "b4000 ", {QStringLiteral("Confirm slew?")}},
        {1, vbconst::vbNo, "5000", "b5000 ", {question, QStringLiteral("Confirm slew?")}},
        {0, vbconst::vbNo, "0", "", {QStringLiteral("Compensate temperature? (current=70.0, saved=0.0)")}},
        {1, vbconst::vbYes, "4975", "S ", {question}, {}, false, "S "}, // halted meanwhile: no goto after it
        {1, vbconst::vbNo, "5000", "V  Q  T  Q b5000 ", {question, QStringLiteral("Confirm slew?")}, {":s", ":a", ":h"}, true},
        {1, vbconst::vbNo, "5000", "V  Q  T  Q b5000 ", {question, QStringLiteral("Confirm slew?")}, {":h", ":s", ":a"}, true},
    };
    for (const Case &c : cases) {
        // Yes/No questions get the row's answer and other boxes get OK. In the halted row, the
        // client's stop is sent while the question is still open.
        prompts.answer = [&](const MessageBoxRequest &box) {
            if (c.meanwhile && box.buttonSet() == vbconst::vbYesNo)
                Module().link.SharedSerial->Transmit(QString::fromLatin1(c.meanwhile));
            return box.buttonSet() == vbconst::vbYesNo ? c.answer : int(vbconst::vbOK);
        };
        // The Q answer carries the row's status codes, and is empty for most rows.
        sim.setAnswer('Q', {0, c.status});
        if (c.reopened) { // nothing reported yet; the last row's sensor is silent
            sim.setFocuserPosition(1000);
            if (c.status.isEmpty())
                sim.setValue(QStringLiteral(":t1"), QString());
            // The port is turned off and on before the choice, so the choice sees the emptied
            // record.
            Module().link.SharedSerial->setConnected(false);
            Module().link.SharedSerial->setConnected(true);
            if (c.status.isEmpty())
                answeredFor();
        }
        sim.setSilent(!c.reopened); // the record holds nothing: the controller answers what the choice asks
        EXPECT_EQ(sentBy([&] { OperatorInput::choose(form->Combo1, c.entry); }), QString::fromLatin1(c.sent)) << c.entry;
        sim.setSilent(true);
        // The position box holds the computed target even in rows where no goto is sent.
        EXPECT_EQ(form->txtPosition->text(), QString::fromLatin1(c.position));
        EXPECT_EQ(takeBoxes(), c.boxes) << c.entry;
    }

    // The Q answer is reset to empty for the closing checks.
    sim.setAnswer('Q', {});
    answeredFor();
    // Where the focuser already stands no goto follows; compensation refuses the choice.
    form->Handle_Received(QStringLiteral(":a 4000 "));
    EXPECT_EQ(sentBy([&] { OperatorInput::choose(form->Combo1, 2); }), QString());
    // After a client's +1, choosing an entry refuses with the compensation box, which is the last
    // one raised.
    Module().link.SharedSerial->Transmit(QStringLiteral(" +1 "));
    answeredFor();
    EXPECT_EQ(sentBy([&] { OperatorInput::choose(form->Combo1, 1); }), QString());
    EXPECT_EQ(takeBoxes().last(), QStringLiteral("Temperature compensation is active.  Focuser movement is disabled."));
}

TEST_F(MainWindowFocusCommands, StoreButtonsOpenTheEditorsWhoseListChangesStartNoGoto)
{
    ModuleState::Positions &p = Module().positions;
    Module().focuser.TempCompTemperature = 3.0f; // the parser's copy: never what is stored
    sim.setTemperature(ControllerSimulator::Sensor::Ambient, 65.5);
    answeredFor(" T ");
    form->Handle_Received(QStringLiteral(":a 1234 :rs 18050 "));
    const int focusEntries = form->Combo1->count();
    const int rotatorEntries = form->cmbRotStore->count();
    // This drops any boxes left from the load, so only the editors' boxes are compared.
    takeBoxes();

    struct Case { QPushButton *button; const char *editor; const char *action; QStringList boxes; };
    const Case cases[] = {
        {form->cmdStore, "frmStoreFocus", "add",
         {"Create new record?", "Use current position and temperature?", "Save new record?"}},
        {form->cmdStore, "frmStoreFocus", "delete", {"Delete current record?"}},
        {form->cmdRotStore, "frmStoreRotator", "add", {"Create new record?", "Use current position ?", "Save new record?"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.editor);
        const QString sent = sentBy([&] {
            // The editors are modal, so whenModal scripts them once shown: it adds a record named
            // Near or deletes the current one, then exits.
            WidgetInput::whenModal([&c](QWidget *w) {
                EXPECT_EQ(w->objectName(), QString::fromLatin1(c.editor));
                if (QLatin1String(c.action) == QLatin1String("add")) {
                    WidgetInput::click(w, "cmdAdd");
                    WidgetInput::type(w->findChild<QLineEdit *>(QStringLiteral("txtDescription")), QStringLiteral("Near"));
                    WidgetInput::click(w, "cmdUpdate");
                } else {
                    WidgetInput::click(w, "cmdDelete");
                }
                WidgetInput::click(w, "cmdExit");
            });
            c.button->click();
        });
        // Editing the lists sends nothing to the controller.
        EXPECT_EQ(sent, QString());
        EXPECT_EQ(takeBoxes(), c.boxes);
        // The new focus entry is chosen without its handler, so the editor opens on it.
        if (QLatin1String(c.action) == QLatin1String("add") && c.button == form->cmdStore) {
            ASSERT_EQ(form->Combo1->count(), focusEntries + 1);
            EXPECT_EQ(form->Combo1->itemText(focusEntries), QStringLiteral("Near"));
            // The blocker stops the list's change handler from running, so no goto starts, and the
            // next row's editor deletes Near.
            const QSignalBlocker quiet(form->Combo1);
            form->Combo1->setCurrentIndex(focusEntries);
        }
    }
    // The focus add and delete cancel out, leaving the list at its first length. The rotator add
    // remains.
    EXPECT_EQ(form->Combo1->count(), focusEntries);
    EXPECT_EQ(p.StoreIndex, 0);
    EXPECT_EQ(p.StorePosition, 90); // 90.25 degrees
    EXPECT_TRUE(p.StoreRotatorMode);
    // The shared Store fields hold values from different rows: the temperature 65.5 from the focus
    // add, and the position 90 and rotator mode from the rotator add.
    EXPECT_FLOAT_EQ(p.StoreTemperature.value_or(0), 65.5f);
    EXPECT_EQ(form->cmbRotStore->itemText(rotatorEntries), QStringLiteral("Near"));
    EXPECT_EQ(form->txtRotGOTO->text(), QStringLiteral("90"));
    EXPECT_EQ(Module().positions.RotatorPositions[rotatorEntries].Position, 90);
}

TEST_F(MainWindowFocusCommands, CompensationButtonShowsTheModeTheDialogSent)
{
    // Every click sends ":V " and " l " first, then the chosen mode only when OK is pressed. The
    // Cancel row sends nothing more and keeps the AUTO caption.
    struct Case { int16_t modeBefore; const char *choose; const char *button; const char *caption; bool synch; const char *mode; };
    const Case cases[] = {
        {1, "optTempComp_2", "cmdOK", "Temperature Compensation = MAN", true, " +2 "},
        {2, "optTempComp_1", "cmdOK", "Temperature Compensation = AUTO", false, " +1 "},
        {7, "optTempComp_2", "cmdCancel", "Temperature Compensation = AUTO", false, ""}, // nothing changes
    };
    for (const Case &c : cases) {
        Module().focuser.TempCompMode = c.modeBefore;
        WidgetInput::whenModal([&](QWidget *dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Temperature Compensation"));
            dialog->findChild<QRadioButton *>(QString::fromLatin1(c.choose))->setChecked(true);
            WidgetInput::click(dialog, c.button);
        });
        EXPECT_EQ(sentBy([&] { form->cmdTempComp->click(); }), QStringLiteral(" :V  l ") + QString::fromLatin1(c.mode));
        EXPECT_EQ(form->cmdTempComp->text(), QString::fromLatin1(c.caption));
        // The sync button is enabled only after MAN is chosen.
        EXPECT_EQ(form->cmdSynchTempComp->isEnabled(), c.synch);
    }
}
