/*
 * Tests drive TheSkyFollow, which keeps the ZEL rotator and TheSky's camera indicator on the same
 * angle, against a fake TheSky (`sky`, whose journal records each automation call), a simulated
 * controller (`sim`) and a TestHost that plays the main or console window. Each test starts from a
 * reset shared follow state with a 540-degree wrap limit and auto-reverse on; `standAt` lines up
 * the rotator, the indicator and the link's record before a tick. Message boxes are collected in
 * `prompts`, while modal dialogs are answered by PromptAnswers from inside their own event loop.
 * Assertions compare the journal, the commands that reached the controller (`sent()`), the host's
 * flags and the boxes shown.
 */
#include "alignment/AlignmentBench.h"

#include "link/RotatorStatus.h"
#include "link/RotatorSteps.h"
#include "support/WidgetInput.h"
#include "windows/TheSkyFollow.h"
#include "windows/WindowRules.h"

#include <QApplication>
#include <QTimer>

namespace {

using Window = TheSkyFollowHost::Window;

// A window as the follow sees it: its link, its hold, its timers and its connect box.
class TestHost : public TheSkyFollowHost
{
public:
    // kind() reports this; the meridian-flip cases expect the console's half turn as two q steps
    // where the main window sends one j command.
    Window window = Window::Main;
    // Set only by HoldTheSkyUpdate and read by reportTarget, so a test can clear it by hand to
    // play the window's timer; `holds` counts the calls and `moveWatchRestarts` counts
    // RestartMoveWatch.
    bool TheSkyUpdateHold = false;
    int holds = 0, moveWatchRestarts = 0;
    // Mirror EnableFollowTimer, SetConnectBox and EnableUtilities; `box` starts true, as if the
    // operator had ticked the connect box before clicking.
    bool followTimer = false, box = true, utilities = false;

    Window kind() const override { return window; }
    // Checked before the decrement: with 1, the first command goes and the second is NotDelivered;
    // with -1 the count only falls further and never reaches zero.
    int sendsLeft = -1; // then the port takes no more (negative: no end)
    Serial::SendResult Transmit(const QString &command) override
    {
        if (sendsLeft == 0)
            return Serial::SendResult::NotDelivered;
        --sendsLeft;
        // Goes through the module's shared link so the simulator receives it and sent() can report
        // it.
        const Serial::SendResult result = Module().link.SharedSerial->Transmit(command);
        // Sticky: once true, Closing() stays true for the rest of the case.
        closing = closing || (closeOnQ && command.startsWith(u'q'));
        // std::exchange empties clientMove, so the client's command fires once; the zero-delay
        // timer sends it straight on the shared link, bypassing sendsLeft, as soon as the follow
        // next lets the event loop run.
        if (command.startsWith(u'q') && !clientMove.isEmpty()) // a client's move lands right after
            QTimer::singleShot(0, [move = std::exchange(clientMove, QString())] { Module().link.SharedSerial->Transmit(move); });
        return result;
    }
    QString clientMove;
    bool closeOnQ = false, closing = false; // the window closes once a "q" went
    bool Closing() const override { return closing; }
    // The host hands out the module's link without taking ownership; it lives as long as the
    // module state.
    Serial *Link() const override { return Module().link.SharedSerial.get(); }
    void HoldTheSkyUpdate() override
    {
        TheSkyUpdateHold = true;
        ++holds;
    }
    void RestartMoveWatch() override { ++moveWatchRestarts; }
    void EnableFollowTimer(bool enabled) override { followTimer = enabled; }
    void SetConnectBox(bool checked) override { box = checked; }
    void EnableUtilities(bool enabled) override { utilities = enabled; }

    // What the windows' parsers do with a ":rs" report.
    void reportTarget(int32_t v)
    {
        // The push is decided before RotatorSetPosition takes the new value, as the windows'
        // parsers do; a true result means the indicator will be written, so the move watch
        // restarts.
        if (WindowRules::PushRotatorTargetToTheSky(v, TheSkyUpdateHold))
            RestartMoveWatch();
        Module().rotator.RotatorSetPosition = v;
    }
};

// Answers the modal prompts as they open, in order: the window's name and the button; a
// prompt with no answer left, or a null button, is closed by its title bar. `whileOpen`
// runs inside each prompt before it is answered.
class PromptAnswers : public QObject
{
public:
    // A modal dialog runs its own event loop; a 1 ms repeating timer keeps firing inside it, which
    // is how a dialog opened deep inside a tick gets answered.
    PromptAnswers()
    {
        connect(&m_poll, &QTimer::timeout, this, &PromptAnswers::answerOpen);
        m_poll.start(1);
    }
    // Answers are consumed in the order the dialogs open, one per dialog.
    void expect(const char *window, const char *button) { m_queue.append(std::pair(window, button)); }

    // Object names of the dialogs answered, in order, so tests can check which dialogs opened and
    // how many.
    QStringList shown;
    std::function<void()> whileOpen;

private:
    void answerOpen()
    {
        QWidget *w = QApplication::activeModalWidget();
        // Nothing to do between dialogs, or while a dialog already handled is still closing or is
        // running `whileOpen`.
        if (!w || w->property("answered").toBool())
            return;
        // Marked before `whileOpen` runs: a nested tick inside it spins the event loop, and
        // without the mark this poll would answer the same dialog again from within itself.
        w->setProperty("answered", true);
        shown << w->objectName();
        if (whileOpen)
            whileOpen();
        // An empty queue gives a pair of nulls, which skips the name check and closes the dialog
        // unanswered.
        const auto [window, button] = m_queue.isEmpty() ? std::pair<const char *, const char *>() : m_queue.takeFirst();
        if (window) {
            EXPECT_EQ(w->objectName(), QString::fromLatin1(window));
        }
        // A named button is clicked; a null one closes the dialog as its title bar would.
        if (button)
            WidgetInput::click(w, button);
        else
            w->close();
    }

    QTimer m_poll;
    QList<std::pair<const char *, const char *>> m_queue;
};

// Member order matters: `host` is built before `follow`, which keeps a reference to it; `answers`
// starts polling when the fixture is built.
class TheSkyFollowTest : public AlignmentBench
{
protected:
    void SetUp() override
    {
        AlignmentBench::SetUp();
        // The follow's state is shared between instances (slew tick count, refused turn and the
        // like), so it is reset or it would carry over between tests.
        TheSkyFollow::shared() = {};
        ModuleState &m = Module();
        m.settings.ZELLimit = 540;
        m.settings.AutoReverse = 1;
    }
    void TearDown() override
    {
        // Static, and TickErrorsStopTheFollow lowers it to 100 ms; restored here so later tests
        // wait the full five minutes again.
        TheSkyFollow::SlewWaitLimitMs = 5 * 60 * 1000;
        AlignmentBench::TearDown();
    }

    // Looked up by name each time; ConnectStopsAtAMissingObjectOrIndicator avoids calling this
    // after clearing `fovis` so that TheSky has no such indicator.
    FakeTheSky::Fovi &camera() { return sky->fovis[QStringLiteral("Camera")]; }

    // The rotator standing at `set` with the indicator on the same angle, and the link's
    // record holding the controller's answer.
    void standAt(int32_t set, int32_t wrap = 0)
    {
        ModuleState::Rotator &r = Module().rotator;
        r.RotatorSetPosition = r.RotatorPosition = set;
        r.RotatorWrap = wrap;
        r.RotatorMovePending = false;
        // Two hundred steps to the degree: a set position of 2000 stands at 10.0 degrees, so an
        // indicator at 10.5 asks for a 100-step turn.
        camera().angle = set / 200.0;
        // The controller reports a position within one turn; C++ `%` keeps the sign, so the turn
        // is added before taking it again: -100 becomes the turn's step count minus 100.
        sim.setRotatorPosition((set % RotatorStepsPerTurn + RotatorStepsPerTurn) % RotatorStepsPerTurn);
        sim.setRotatorWrap(wrap);
        ASSERT_TRUE(RotatorStatus::Ask(*sharedLink()) && RotatorStatus::Ask(*sharedLink())); // the second, asked apart, places it
        // Drops the status queries from the record, so a test's own sent() shows only what the
        // follow sent.
        sent();
    }

    // A slew of `ticks` seconds, then one standing tick.
    void slewThenStand(TheSkyFollow &follow, int ticks)
    {
        // Each zero is one tick reporting the slew still running; once the list is used up the
        // slew stands, so 11 gives eleven slewing ticks and the loop's twelfth tick stands.
        sky->slewComplete.assign(size_t(ticks), 0);
        for (int i = 0; i <= ticks; ++i)
            follow.Tick();
    }

    // One exclamation box under the error title, the main TheSky object released while the chart
    // object stays, and the follow timer, the connect box and the utilities all turned off.
    void expectFollowStopped(const QString &text)
    {
        ASSERT_EQ(prompts.boxes.size(), 1);
        EXPECT_EQ(prompts.boxes[0].prompt, text);
        EXPECT_EQ(prompts.boxes[0].title, QStringLiteral("VKM ERROR OCCURED"));
        EXPECT_EQ(prompts.boxes[0].icon(), vbconst::vbExclamation);
        EXPECT_FALSE(Module().thesky.TheSky);
        EXPECT_TRUE(Module().thesky.TheSkyChart); // the others stay
        EXPECT_FALSE(host.followTimer);
        EXPECT_FALSE(host.box);
        EXPECT_FALSE(host.utilities);
    }

    TestHost host;
    TheSkyFollow follow{host};
    PromptAnswers answers;
};

// `%1` takes the class name that could not be created.
const QString CreationFailed =
    QStringLiteral("Unable to creat object '%1'.  Make sure the correct version of TheSky is installed.");

} // namespace

// With the indicator at 10 degrees and the rotator at 2000 steps the angles agree, so no
// synchronisation dialog opens; LST 5 h and RA 8 h fold to -3 h, away from the meridian, so no
// pier-side question either and the side comes out -1.
TEST_F(TheSkyFollowTest, ConnectCreatesChecksAndStartsTheFollowInOrder)
{
    TheSkyAutomation::ReleaseObjects();
    Module().settings.CheckTelescope = true;
    sky->telescopeConnected = false;
    sky->localSiderealTime = 5.0;
    sky->telescopeRa = 8.0;
    standAt(2000);
    sky->journal.clear();
    // The journal fixes the order: all the chart objects, the indicator read, then the telescope
    // object, its connection, the pier-side inputs, the indicator made visible and a chart
    // refresh.
    follow.ConnectTheSky(true);
    EXPECT_EQ(sky->journal,
              QStringList({"CreateObject(TheSky6.RascomTheSky)", "CreateObject(TheSky6.MyFOVS)",
                           "CreateObject(TheSky6.StarChart)", "CreateObject(TheSky6.Utils)", "FOVs.Property(Camera,0,0)",
                           "CreateObject(TheSky6.RascomTele)", "Telescope.IsConnected", "Telescope.Connect",
                           "Utils.ComputeLocalSiderealTime", "Telescope.GetRaDec", "Telescope.dRA",
                           "FOVs.Property(Camera,0,1)", "FOVs.Property(Camera,0,3)=0", "FOVs.Property(Camera,0,4)=0",
                           "Chart.Refresh"}));
    EXPECT_EQ(Module().thesky.PierSide, -1);
    EXPECT_TRUE(host.followTimer && host.utilities && host.box);
    EXPECT_TRUE(prompts.boxes.isEmpty());
    EXPECT_TRUE(answers.shown.isEmpty());

    // Unticking releases all five objects and stops the follow timer and the utilities.
    follow.ConnectTheSky(false);
    const ModuleState::TheSky &t = Module().thesky;
    EXPECT_FALSE(t.TheSky || t.TheSkyFOVs || t.TheSkyChart || t.TheSkyUtils || t.TheSkyTelescope);
    EXPECT_FALSE(host.followTimer || host.utilities);
}

TEST_F(TheSkyFollowTest, ConnectStopsAtAMissingObjectOrIndicator)
{
    // failing: a class that cannot be created, "FOVI" for an indicator TheSky does not have.
    struct Case { QString failing; bool visible; bool letFails; QString message; int icon; bool connected; };
    const int excl = vbconst::vbExclamation;
    const Case cases[] = {
        {"TheSky6.RascomTheSky", true, false, CreationFailed.arg("TheSky6.RascomTheSky"), excl, false},
        {"TheSky6.MyFOVS", true, false, CreationFailed.arg("TheSky6.MyFOVS"), excl, false},
        {"TheSky6.StarChart", true, false, CreationFailed.arg("TheSky6.StarChart"), excl, false},
        {"TheSky6.Utils", true, false, CreationFailed.arg("TheSky6.Utils"), excl, false},
        {"TheSky6.RascomTele", true, false, CreationFailed.arg("TheSky6.RascomTele"), excl, false},
        {"FOVI", true, false,
         "The current FOVI is not found the TheSky available FOVIs.  Please choose a new FOVI under Rotator Options.",
         excl, false},
        {"", false, true, "Unable to set FOVI visiblity.", excl, false},
        {"", false, false, "FOVI set visible.", vbconst::vbInformation, true},
    };
    // Every case starts from released objects, no failures and no indicators, so one case's
    // objects or failures cannot satisfy the next.
    for (const Case &c : cases) {
        TheSkyAutomation::ReleaseObjects();
        sky->clearFailures();
        sky->fovis.clear();
        // The FOVI case leaves `fovis` empty; the last two cases make the indicator hidden so
        // connecting has to set it visible, which the `letFails` case makes fail.
        if (c.failing != QLatin1String("FOVI"))
            camera().visible = c.visible;
        if (c.failing.startsWith(QLatin1String("TheSky6")))
            sky->failCreation(c.failing);
        if (c.letFails)
            sky->failMember(QStringLiteral("FOVs.Property="), VbError(1000, QStringLiteral("Refused")));
        prompts.boxes.clear();
        // A fresh host each time, its box ticked, so the box and the timer show only what this
        // connect did.
        host = TestHost();
        follow.ConnectTheSky(true);
        ASSERT_EQ(prompts.boxes.size(), 1) << qPrintable(c.message);
        EXPECT_EQ(prompts.boxes[0].prompt, c.message);
        EXPECT_EQ(prompts.boxes[0].title, QStringLiteral("VKM"));
        EXPECT_EQ(prompts.boxes[0].icon(), c.icon);
        // Only the last case, where the indicator was set visible, leaves the box ticked and the
        // follow timer running; every failure unticks and stops.
        EXPECT_EQ(host.box, c.connected) << qPrintable(c.message);
        EXPECT_EQ(host.followTimer, c.connected);
    }
}

TEST_F(TheSkyFollowTest, LaterConnectErrorsReportOnlyForObjectsMadeByThisClick)
{
    const QString unableToConnect = QStringLiteral(
        "Error:  Unable to connect to the sky.  Please make sure The Sky version 5.00.100 or greater is installed, and "
        "that the proper The Sky version is configured in VKM options.");
    // stop: at the call `member`, instead of its failing, the operator unticks or the window closes.
    enum Stop { None, Untick, Close };
    struct Case { bool fresh; const char *member; VbError error; QString box; bool utilities; bool connected; Stop stop = None; };
    const Case cases[] = {
        {true, "Telescope.IsConnected", FakeTheSky::CantCreate(), unableToConnect, false, false},
        {true, "Chart.Refresh", VbError(1000, QStringLiteral("Chart refused")), "Chart refused", true, false},
        {false, "Chart.Refresh", VbError(1000, QStringLiteral("Chart refused")), QString(), true, true},
        {true, "Telescope.IsConnected", VbError(0, QString()), QString(), false, false, Untick}, // nothing kept, nothing started
        {true, "FOVs.Property(Camera,0,0)", VbError(0, QString()), QString(), false, false, Close},
        {true, "CreateObject(TheSky6.RascomTele)", VbError(0, QString()), QString(), false, false, Untick},
    };
    // `fresh` releases the objects first; the third case keeps the chart made by the second, so
    // the same Chart.Refresh failure shows no box, yet the connect stays ticked with the timer
    // off, and utilities stay on.
    for (const Case &c : cases) {
        if (c.fresh)
            TheSkyAutomation::ReleaseObjects();
        sky->clearFailures();
        // Stop cases inject no failure: the hook below ends the connect instead.
        if (c.stop == None)
            sky->failMember(QString::fromLatin1(c.member), c.error);
        prompts.boxes.clear();
        host = TestHost();
        sky->journal.clear();
        // Fires at the first journal entry that starts with the case's member, then unhooks
        // itself; an untick calls ConnectTheSky(false) from inside the connect that is still
        // running.
        sky->onCall = [&](const QString &entry) {
            if (c.stop == None || !entry.startsWith(QLatin1String(c.member)))
                return;
            sky->onCall = nullptr;
            host.box = c.stop == Close; // the operator's untick clears the box before its click
            host.closing = c.stop == Close;
            if (c.stop == Untick)
                follow.ConnectTheSky(false);
        };
        follow.ConnectTheSky(true);
        // Unhooked after the call as well, for the cases where the member was never reached.
        sky->onCall = nullptr;
        if (c.box.isEmpty()) {
            EXPECT_TRUE(prompts.boxes.isEmpty());
        } else {
            ASSERT_EQ(prompts.boxes.size(), 1);
            EXPECT_EQ(prompts.boxes[0].prompt, c.box);
            EXPECT_EQ(prompts.boxes[0].title, QStringLiteral("VKM ERROR OCCURED"));
        }
        EXPECT_EQ(host.utilities, c.utilities) << c.member;
        EXPECT_EQ(host.box, c.connected || c.stop == Close);
        EXPECT_EQ(host.followTimer, c.connected);
        // An interrupted connect must release every object it made and make no TheSky call after
        // the one where it was stopped, shown by the journal ending there.
        if (c.stop != None) {
            const ModuleState::TheSky &t = Module().thesky;
            EXPECT_FALSE(t.TheSky || t.TheSkyFOVs || t.TheSkyChart || t.TheSkyUtils || t.TheSkyTelescope) << c.member;
            EXPECT_TRUE(sky->journal.last().startsWith(QLatin1String(c.member))) << qPrintable(sky->journal.join(' '));
        }
    }
}

TEST_F(TheSkyFollowTest, PierSideFromTheFoldedHourAngle)
{
    struct Case { double lst, ra; const char *button; int16_t side; };
    // The hour angle is LST minus RA folded into ±12 h; a positive result gives side 1 and a
    // negative one side -1, and within 0.67 h the operator is asked: 1.0 - 20.0 = -19 h folds to
    // +5 h, side 1.
    const Case cases[] = {
        {5.0, 5.5, "cmdWest", -1},  // within 0.67 h: asked
        {5.0, 6.0, nullptr, -1},    // east of the meridian
        {6.0, 5.0, nullptr, 1},
        {23.9, 0.2, "cmdEast", 1},  // 0.3 h apart across 0 h: asked
        {1.0, 20.0, nullptr, 1},    // 5 h west, not 19 h east
        {20.0, 1.0, nullptr, -1},
    };
    Module().settings.CheckTelescope = true;
    standAt(2000);
    for (const Case &c : cases) {
        sky->localSiderealTime = c.lst;
        sky->telescopeRa = c.ra;
        answers.shown.clear();
        // Only the cases near the meridian queue an answer; the others must open no dialog.
        if (c.button)
            answers.expect("frmZELEastWest", c.button);
        follow.ConnectTheSky(true);
        EXPECT_EQ(Module().thesky.PierSide, c.side) << c.lst << " " << c.ra;
        EXPECT_EQ(answers.shown.size(), c.button ? 1 : 0) << c.lst << " " << c.ra;
    }
    EXPECT_TRUE(prompts.boxes.isEmpty());
}

TEST_F(TheSkyFollowTest, ConnectWarnsWhenAnglesOrPierSidesDisagree)
{
    struct Case { double angle; float offset; int32_t set; int16_t synched; bool warned; };
    // The rotator's angle, the set position over 200, is compared with the indicator's angle minus
    // the offset, a turn apart counting as the same: 5 - 10 = -5 degrees matches 71000 steps at
    // 355 degrees; more than 2 steps apart warns.
    const Case cases[] = {
        {10.5, 0, 2000, 0, true},
        {10.0, 0, 2002, 0, false},  // 2 steps: agree
        {10.0, 0, 2003, 0, true},
        {359.5, 0, -100, 0, false}, // the same angle a turn apart
        {5.0, 10, 71000, 0, false}, // offset beyond the angle
        {10.0, 0, 2000, -1, false}, // synchronised on this side
        {10.0, 0, 2000, 1, true},   // synchronised on the other side
    };
    ModuleState &m = Module();
    m.settings.CheckTelescope = true;
    sim.setValue(QStringLiteral(":rrp"), QStringLiteral("9")); // the position recorded, as the controller reports
    sky->localSiderealTime = 5.0;
    // LST 5 h and RA 8 h fold to -3 h, computed pier side -1; so a sync recorded on side -1 stays
    // quiet while one recorded on side 1 warns even with the angles agreeing.
    sky->telescopeRa = 8.0; // west side
    for (const Case &c : cases) {
        m.thesky.ZELOffset = c.offset;
        standAt(c.set);
        camera().angle = c.angle;
        m.settings.ZELSynchedToTelescope = c.synched;
        prompts.boxes.clear();
        answers.shown.clear();
        // PromptAnswers closes frmSynchTS unanswered; after the warning box the follow timer is
        // still started.
        follow.ConnectTheSky(true); // the dialog is closed unanswered
        EXPECT_EQ(answers.shown, c.warned ? QStringList{"frmSynchTS"} : QStringList()) << c.angle << " " << c.set;
        ASSERT_EQ(prompts.boxes.size(), c.warned ? 1 : 0);
        if (c.warned) {
            EXPECT_EQ(prompts.boxes[0].prompt,
                      "Warning:  TheSky and the ZEL angles are different.  You must set a synchronization option.");
        }
        EXPECT_TRUE(host.followTimer);
    }
}

TEST_F(TheSkyFollowTest, TickTurnsTheRotatorToTheIndicatorInBothWindows)
{
    struct Case { double angle; float offset; int32_t set, wrap; int16_t autoReverse; const char *sent; bool warned; int32_t limit = 540; bool untick = false; };
    // The target is the indicator angle minus the offset, turned the short way: 10.5 degrees is
    // 2100 steps, 100 past 2000; 359.5 from 0 goes back 100 rather than forward 71900.
    const Case cases[] = {
        {10.5, 0, 2000, 0, 1, "j100 ", false},
        {359.5, 0, 0, 0, 1, "j-100 ", false},
        {359.5, 0, -100, 0, 1, "", false},   // a turn apart: agree
        {10.52, 0, 2100, 0, 1, "", false},   // the same twentieth of a degree
        {350.0, 0, 0, 0, 1, "j-2000 ", false},  // the short way
        {60.0, 0, 2000, 100000, 1, "j-62000 ", false},
        {60.0, 0, 2000, 100000, 0, "", true},
        {5.0, 10, 0, 0, 1, "j-1000 ", false},   // 355 degrees
        {5.0, 10, -1000, 0, 1, "", false},  // and then no turn for nothing
        {160.0, 0, 0, 0, 1, "", true, 100},     // past the limit either way round
        {10.5, 0, 2000, 0, 1, "", false, 540, true}, // the operator stops the follow during the angle's read
    };
    // Both windows must send the same j command and warn the same way for each case.
    for (Window window : {Window::Main, Window::Console})
        for (const Case &c : cases) {
            ModuleState &m = Module();
            // A case that unticked released the objects, so they are made again before the next
            // one.
            if (!m.thesky.TheSky) {
                ASSERT_TRUE(TheSkyAutomation::CreateChartObjects());
            }
            // Unticking during the indicator's angle read must leave the tick sending nothing and
            // holding nothing.
            sky->onCall = [&](const QString &entry) {
                if (c.untick && entry == QLatin1String("FOVs.Property(Camera,0,1)"))
                    follow.ConnectTheSky(false);
            };
            host = TestHost();
            host.window = window;
            m.settings.AutoReverse = c.autoReverse;
            m.settings.ZELLimit = c.limit;
            m.thesky.ZELOffset = c.offset;
            standAt(c.set, c.wrap);
            camera().angle = c.angle;
            prompts.boxes.clear();
            follow.Tick();
            EXPECT_EQ(sent(), QString::fromLatin1(c.sent)) << c.angle << " " << c.set;
            // The hold is taken whenever the tick acts on a difference, by turning or by warning,
            // and never when the angles agree.
            const bool differ = *c.sent || c.warned;
            EXPECT_EQ(host.holds, differ ? 1 : 0) << c.angle << " " << c.set;
            ASSERT_EQ(prompts.boxes.size(), c.warned ? 1 : 0);
            if (c.warned) {
                EXPECT_EQ(prompts.boxes[0].prompt, "Warning:  Can not slew past wrap limit.");
            }
        }
    sky->onCall = nullptr;
}

TEST_F(TheSkyFollowTest, HeldReportIsNotWrittenBackToTheIndicator)
{
    standAt(2000);
    camera().angle = 10.5;
    follow.Tick();
    EXPECT_EQ(sent(), QStringLiteral("j100 "));
    sky->journal.clear();
    // The tick's j100 took the hold, so the report of its own target must not be written to
    // TheSky.
    host.reportTarget(2100); // within the hold
    EXPECT_TRUE(sky->calls(QStringLiteral("FOVs")).isEmpty());
    EXPECT_EQ(camera().angle, 10.5);

    host.TheSkyUpdateHold = false; // the window's timer, 2 s on
    host.reportTarget(2200);
    // The indicator is written from the event loop after the report is delivered, not inside
    // reportTarget.
    EXPECT_EQ(camera().angle, 10.5); // written from the event loop, once the delivery is over
    Wait::DoEvents();
    // 2200 steps over 200 gives 11.0 degrees.
    EXPECT_EQ(camera().angle, 11.0);
    EXPECT_EQ(host.moveWatchRestarts, 1);
}

TEST_F(TheSkyFollowTest, PromptedTurnOrPutBack)
{
    // client: another sender's rotator command while the prompt is open ends the tick.
    struct Case { const char *button; const char *sent; double angleAfter; bool pending; const char *client = nullptr; };
    // Command1 turns the rotator to 12.5 - 2 = 10.5 degrees; Command2, or closing the dialog, puts
    // the indicator back to the rotator's 10 degrees plus the offset, marks a move pending and
    // restarts the move watch.
    const Case cases[] = {
        {"Command1", "j100 ", 12.5, false},
        {"Command2", "", 12.0, true}, // back to the rotator, with the offset
        {nullptr, "", 12.0, true},    // closed unanswered: put back too
        {"Command1", "q500 ", 12.5, false, "q500 "},
    };
    ModuleState &m = Module();
    m.settings.PromptTheSky = true;
    m.thesky.ZELOffset = 2;
    for (const Case &c : cases) {
        standAt(2000);
        camera().angle = 12.5;
        host = TestHost();
        answers.expect("frmTheSkyMove", c.button);
        // Captures the case by reference; it stays valid for the tick because `cases` outlives the
        // loop body.
        answers.whileOpen = c.client ? std::function<void()>([this, &c] { sharedLink()->Transmit(QLatin1String(c.client)); }) : nullptr;
        follow.Tick();
        EXPECT_EQ(sent(), QString::fromLatin1(c.sent));
        EXPECT_EQ(camera().angle, c.angleAfter);
        EXPECT_EQ(m.rotator.RotatorMovePending, c.pending);
        EXPECT_EQ(host.moveWatchRestarts, c.pending ? 1 : 0);
        EXPECT_EQ(host.holds, c.client ? 0 : 1);
    }
}

TEST_F(TheSkyFollowTest, NoTickRunsWhileAPromptIsOpen)
{
    Module().settings.PromptTheSky = true;
    standAt(2000);
    camera().angle = 10.5;
    TestHost consoleHost;
    consoleHost.window = Window::Console;
    // A second follow with its own console host shows that the guard against nested ticks is
    // shared between instances, not kept per follow.
    TheSkyFollow console(consoleHost);
    // Runs inside the open dialog: ticks of both follows there must make no TheSky call at all.
    answers.whileOpen = [&] {
        const qsizetype before = sky->journal.size();
        follow.Tick();
        console.Tick();
        EXPECT_EQ(sky->journal.size(), before);
    };
    answers.expect("frmTheSkyMove", "Command1");
    follow.Tick();
    EXPECT_EQ(answers.shown, QStringList{"frmTheSkyMove"});
    EXPECT_EQ(sent(), QStringLiteral("j100 "));
}

// A flip that cannot reach the controller, or whose later step fails, records nothing (pier
// side, registry, set position, TheSky) and says so once.
TEST_F(TheSkyFollowTest, MeridianFlipAfterALongSlew)
{
    // Each stop breaks the flip at one point: port closed, firmware upload, TheSky refusing the
    // angle, the link taking only one or two sends, a client command between steps or in the
    // prompt, the operator unticking, the window closing, or a client halt.
    enum Stop { None, Closed, Upload, SkyFails, Sends1, Sends2, ClientMove, Unticked, WindowCloses, ClientHalt, ClientInPrompt };
    struct Case {
        Window window; double lst, ra; int16_t side; const char *button; int32_t set, wrap;
        const char *sent; double angle; int32_t setAfter; int16_t sideAfter; Stop stop = None; QString message = {};
        const char *client = "j100 "; // ClientMove, ClientInPrompt
    };
    const QString relabelled = QStringLiteral("  The ZEL position counter had already been relabelled by 180 degrees "
                                              "(p%1); nothing was recorded, so TheSky and the ZEL are not synchronised.");
    const QString notSent = QStringLiteral("Error:  The rotator's half turn was not sent: the communications port did not take it.");
    const QString commanded = QStringLiteral("Error:  The meridian flip was not done: another sender commanded the rotator meanwhile.");
    // After 11 slewing ticks LST 5.0 h and RA 5.5 h give side -1 against the recorded 1, so
    // frmZELPromptFlip opens; cmdFlip relabels the counter by half a turn (p4000 from 40000) and
    // turns back, and the angle stays 40000 / 200 = 200 degrees.
    const Case cases[] = {
        {Window::Main, 5.0, 5.5, 1, "cmdFlip", 40000, 20000, "p4000 j-36000 ", 200, 40000, -1},
        {Window::Main, 5.0, 5.5, 1, "cmdFlip", 36000, 0, "p72000 j36000 ", 180, 36000, -1},
        {Window::Main, 5.0, 5.5, 1, "cmdRotateTS", 10000, 0, "p46000 ", 230, 46000, -1},
        {Window::Main, 5.0, 5.5, 1, "cmdDoNothing", 10000, 0, "", 50, 10000, 1},
        {Window::Main, 23.95, 0.2, 1, "cmdFlip", 40000, 0, "p4000 j36000 ", 200, 40000, -1}, // across 0 h
        {Window::Main, 0.1, 23.9, -1, "cmdFlip", 40000, 0, "p4000 j36000 ", 200, 40000, 1},
        {Window::Console, 5.0, 5.5, 1, "cmdFlip", 40000, 20000, "p4000 q2 q35998 ", 200, 40000, -1},
        {Window::Console, 5.5, 5.0, -1, "cmdFlip", 40000, 0, "p4000 q-2 q-35998 ", 200, 40000, 1},
        {Window::Console, 5.0, 5.5, 1, "cmdRotateTS", 10000, 0, "p46000 ", 230, 46000, -1},
        {Window::Console, 5.0, 5.5, 1, "cmdFlip", 40000, 100000, "", 200, 40000, 1, None,  // past the wrap limit
         "Warning:  Can not slew past wrap limit."},
        {Window::Main, 5.0, 5.5, 1, "cmdFlip", 40000, 0, "", 200, 40000, 1, Closed, "Error:  The communications port is not open."},
        {Window::Console, 5.0, 5.5, 1, "cmdRotateTS", 10000, 0, "", 50, 10000, 1, Upload, "Error:  A firmware upload is in progress."},
        {Window::Main, 5.0, 5.5, 1, "cmdRotateTS", 10000, 0, "p46000 ", 50, 10000, 1, SkyFails,
         "Error:  TheSky did not take the camera angle: No FOVI." + relabelled.arg(46000)},
        {Window::Main, 5.0, 5.5, 1, "cmdFlip", 40000, 0, "p4000 ", 200, 40000, 1, Sends1, notSent + relabelled.arg(4000)},
        {Window::Console, 5.0, 5.5, 1, "cmdFlip", 40000, 0, "p4000 q2 ", 200, 40000, 1, Sends2, notSent + relabelled.arg(4000)},
        // A client's rotator command between the console's two steps ends the flip: no second step.
        {Window::Console, 5.0, 5.5, 1, "cmdFlip", 40000, 20000, "p4000 q2 j100 ", 200, 40000, 1, ClientMove, commanded + relabelled.arg(4000)},
        {Window::Console, 5.0, 5.5, 1, "cmdFlip", 40000, 20000, "p4000 q2 q500 ", 200, 40000, 1, ClientMove, commanded + relabelled.arg(4000), "q500 "},
        {Window::Console, 5.0, 5.5, 1, "cmdFlip", 40000, 20000, "p4000 q2 r ", 200, 40000, 1, ClientMove, commanded + relabelled.arg(4000), "r "},
        {Window::Main, 5.0, 5.5, 1, "cmdFlip", 40000, 20000, "j100 ", 200, 40000, 1, ClientInPrompt,
         "Error:  The meridian flip was not done: another sender commanded the rotator meanwhile.  Neither the ZEL nor "
         "TheSky was rotated and the pier side is unchanged."},
        {Window::Console, 5.0, 5.5, 1, "cmdFlip", 40000, 0, "p4000 q2 ", 200, 40000, 1, WindowCloses,
         "Error:  The meridian flip was not done: the window closed." + relabelled.arg(4000)},
        // A client's halt while it is open: nothing goes, and the box says the flip was not done.
        {Window::Console, 5.0, 5.5, 1, "cmdFlip", 40000, 0, "q0 ", 200, 40000, 1, ClientHalt,
         "Error:  The meridian flip was not done: the rotator was halted meanwhile.  Neither the ZEL nor TheSky was "
         "rotated and the pier side is unchanged."},
        // The operator stops the follow while the prompt is open: nothing goes, no box.
        {Window::Main, 5.0, 5.5, 1, "cmdFlip", 40000, 0, "", 200, 40000, 1, Unticked},
    };
    ModuleState &m = Module();
    m.settings.CheckTelescope = true;
    for (const Case &c : cases) {
        host = TestHost();
        host.window = c.window;
        standAt(c.set, c.wrap);
        sky->localSiderealTime = c.lst;
        sky->telescopeRa = c.ra;
        m.thesky.PierSide = c.side;
        // 9 is written to both settings and registry first, so any change shows which step
        // recorded a new side.
        m.settings.ZELSynchedToTelescope = 9;
        DriverKey::store(QStringLiteral("ZELSynchedToTelescope"), REG_DWORD, 9);
        answers.shown.clear();
        answers.expect("frmZELPromptFlip", c.button);
        // One send lets only the relabel through; two let the console's first step through as
        // well.
        host.sendsLeft = c.stop == Sends1 ? 1 : c.stop == Sends2 ? 2 : -1;
        host.clientMove = c.stop == ClientMove ? QString::fromLatin1(c.client) : QString();
        host.closeOnQ = c.stop == WindowCloses;
        // Only one of the three in-prompt actions is installed per case; the others leave no
        // action at all.
        answers.whileOpen = c.stop == Unticked ? std::function<void()>([this] { follow.ConnectTheSky(false); })
                            : c.stop == ClientHalt || c.stop == ClientInPrompt
                                ? std::function<void()>([this, &c] { sharedLink()->Transmit(QLatin1String(c.stop == ClientHalt ? "q0 " : c.client)); })
                                : nullptr;
        // The port is closed only for the slew and reopened afterwards, so the next case's standAt
        // can query the controller.
        if (c.stop == Closed)
            sharedLink()->setConnected(false);
        m.tools.FlashInProgress = c.stop == Upload;
        if (c.stop == SkyFails)
            sky->failMember(QStringLiteral("FOVs.Property="), VbError(1000, QStringLiteral("No FOVI")));
        slewThenStand(follow, 11);
        m.tools.FlashInProgress = false;
        if (c.stop == Closed)
            sharedLink()->setConnected(true);
        // Cleared so an injected TheSky failure cannot reach the next case's standAt.
        sky->clearFailures();
        EXPECT_EQ(prompts.takePrompts(), c.message.isEmpty() ? QStringList() : QStringList{c.message}) << c.sent;
        EXPECT_EQ(answers.shown, QStringList{"frmZELPromptFlip"}) << c.sent;
        // After a flip's commands the same tick's follow asks where the rotator is now.
        const bool ended = c.stop == WindowCloses || c.stop == Unticked || c.stop == ClientHalt || c.stop == ClientMove
                           || c.stop == ClientInPrompt;
        // A flip that sent anything and was not ended leaves the same tick to ask the rotator's
        // position, so "V  R " follows its commands.
        EXPECT_EQ(sent(), QString::fromLatin1(c.sent) + QLatin1String(*c.sent && !ended ? "V  R " : ""));
        EXPECT_EQ(camera().angle, c.angle) << c.sent;
        EXPECT_EQ(m.rotator.RotatorSetPosition, c.setAfter) << c.sent;
        EXPECT_EQ(m.thesky.PierSide, c.sideAfter) << c.sent;
        // The new side reaches settings and registry only when commands went and nothing stopped
        // the flip; every other outcome must leave the 9 written before.
        const int recorded = *c.sent && c.stop == None ? c.sideAfter : 9;
        EXPECT_EQ(m.settings.ZELSynchedToTelescope, recorded);
        EXPECT_EQ(DriverKey::stored(QStringLiteral("ZELSynchedToTelescope")).toInt(), recorded);
        // Every outcome, declined or failed included, resets the slew count so the next flip waits
        // for a full long slew.
        EXPECT_EQ(TheSkyFollow::shared().SlewTickCount, 0);
    }
}

// The follow's own turn with the link not taking commands: refused once, the operator not
// asked, nothing changed; with the port open again the turn goes.
TEST_F(TheSkyFollowTest, TurnThatCannotBeSentIsRefusedOnceWithoutAsking)
{
    Module().settings.PromptTheSky = true;
    standAt(2000);
    camera().angle = 10.5;
    sharedLink()->setConnected(false);
    // Three ticks against a closed port produce one box: once the turn is refused, the follow does
    // not refuse it again.
    for (int tick = 0; tick < 3; ++tick)
        follow.Tick();
    EXPECT_EQ(prompts.takePrompts(), QStringList{QStringLiteral("Error:  The communications port is not open.")});
    EXPECT_TRUE(answers.shown.isEmpty());
    EXPECT_EQ(camera().angle, 10.5);
    EXPECT_EQ(host.holds, 0);
    sharedLink()->setConnected(true);
    // With the port open the next tick clears the refusal, so a later failure would be reported
    // again.
    follow.Tick();
    EXPECT_FALSE(TheSkyFollow::shared().TurnRefused);
}

TEST_F(TheSkyFollowTest, DeclinedFlipIsAskedAgainOnlyAfterTheNextLongSlew)
{
    ModuleState &m = Module();
    m.settings.CheckTelescope = true;
    standAt(10000);
    sky->localSiderealTime = 5.0;
    sky->telescopeRa = 5.5;
    m.thesky.PierSide = 1;
    answers.expect("frmZELPromptFlip", "cmdDoNothing");
    // The second slew of 10 ticks is too short to ask again after the decline.
    slewThenStand(follow, 11);
    slewThenStand(follow, 10); // too short
    EXPECT_EQ(answers.shown.size(), 1);
    answers.expect("frmZELPromptFlip", "cmdDoNothing");
    // One more slewing tick brings the count since the decline to 11, so the flip is offered
    // again, and declined again, with nothing sent.
    slewThenStand(follow, 1); // 11 slewing ticks in all
    EXPECT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(sent(), QString());
}

TEST_F(TheSkyFollowTest, OffsetSlewJogsAndRecentres)
{
    ModuleState &m = Module();
    m.settings.EnableSlew = 1;
    standAt(2000);
    camera().offsetEastWest = -2;
    camera().offsetNorthSouth = 3;
    sky->screenRa = 10;
    sky->screenDec = 20;
    // Each jog is followed by polls of slew completion until one reports done: 0 then 1 for the
    // south jog, 0 then 1 for the east one.
    sky->slewComplete = {0, 1, 0, 1};
    answers.expect("frmPromptMoveTelescope", "cmdOK");
    follow.Tick();
    EXPECT_EQ(sky->calls(QStringLiteral("Telescope")),
              QStringList({"Telescope.Asynchronous=0", "Telescope.Jog(3,South)", "Telescope.IsSlewComplete",
                           "Telescope.IsSlewComplete", "Telescope.Jog(2,East)", "Telescope.IsSlewComplete",
                           "Telescope.IsSlewComplete"}));
    // The 2-arcminute east-west offset moves the screen centre by 2/60 degree, which at 15 degrees
    // an hour is 2/900 h of RA; 3 arcminutes north-south is 0.05 degree of declination.
    EXPECT_DOUBLE_EQ(sky->screenRa, 10 + 2.0 / 900);
    EXPECT_DOUBLE_EQ(sky->screenDec, 19.95);
    EXPECT_EQ(camera().offsetEastWest, 0);
    EXPECT_EQ(camera().offsetNorthSouth, 0);

    // Declined: offered again only once an offset moves by more than 1/120 arcminute.
    camera().offsetEastWest = 1;
    answers.expect("frmPromptMoveTelescope", "cmdCancel");
    follow.Tick();
    // 1.005 differs from the declined 1 by 0.005 arcminute, under 1/120 (about 0.0083), so no
    // dialog; 1.01 differs by 0.01 and is offered again.
    camera().offsetEastWest = 1.005;
    follow.Tick();
    EXPECT_EQ(answers.shown.size(), 2);
    camera().offsetEastWest = 1.01;
    answers.expect("frmPromptMoveTelescope", "cmdCancel");
    follow.Tick();
    EXPECT_EQ(answers.shown.size(), 3);
    // Both declines leave the jog count at the two jogs of the accepted slew.
    EXPECT_EQ(sky->calls(QStringLiteral("Telescope.Jog")).size(), 2);
}

TEST_F(TheSkyFollowTest, TickErrorsStopTheFollow)
{
    struct Case { std::function<void()> arrange; QString text; };
    const Case cases[] = {
        {[this] { sky->failMember(QStringLiteral("Chart.DocumentProperty"), VbError(1000, QStringLiteral("Chart gone"))); },
         QStringLiteral("Chart gone")},
        {[this] {
             Module().settings.EnableSlew = 1;
             camera().offsetNorthSouth = 3;
             // With slew completion never reported and a 100 ms limit, the wait ends with the
             // follow stopped rather than the tick blocking.
             sky->slewCompleteAfter = 0; // never stands
             TheSkyFollow::SlewWaitLimitMs = 100;
             answers.expect("frmPromptMoveTelescope", "cmdOK");
         },
         QStringLiteral("Error:  TheSky did not report the end of the telescope slew.")},
    };
    for (const Case &c : cases) {
        // The previous case's stop released the objects, so they are made again first.
        ASSERT_TRUE(TheSkyAutomation::CreateChartObjects());
        sky->clearFailures();
        standAt(2000);
        host = TestHost();
        // Both flags start on, so expectFollowStopped shows that the error turned them off.
        host.followTimer = host.utilities = true;
        prompts.boxes.clear();
        c.arrange();
        follow.Tick();
        expectFollowStopped(c.text);
        sky->journal.clear();
        // Once the error released TheSky, a tick makes no automation call at all.
        follow.Tick(); // nothing without TheSky
        EXPECT_TRUE(sky->journal.isEmpty());
    }
}

TEST_F(TheSkyFollowTest, TickRestsWhileAMoveIsPendingOrTheUtilitiesAreOpen)
{
    ModuleState &m = Module();
    standAt(2000);
    camera().angle = 10.5;
    // A pending move makes the tick rest even with a half-degree difference to turn.
    m.rotator.RotatorMovePending = true;
    follow.Tick();
    m.rotator.RotatorMovePending = false;
    m.thesky.UtilitiesFormOpen = true;
    // The open utilities are checked with the console as host, and that tick rests too: neither
    // tick reaches TheSky or the controller.
    host.window = Window::Console;
    follow.Tick();
    EXPECT_TRUE(sky->journal.isEmpty());
    EXPECT_EQ(sent(), QString());
}
