/*
 * Drives the utilities window's camera alignment and image link procedures end to end against a
 * simulated controller, and checks the exact commands the controller read and the log lines each
 * run leaves. ProcedureBench feeds the solver one measured rotation per exposure and records
 * whether the simulated rotator was still turning at each one. The AlignCamera table varies the
 * angles, wrap position, limit and interruptions during the wait or the exposure. The other tests
 * check the slew by the pointing error, the rounding of the sent angle, solver failures, the
 * spiral search, aborted runs, and the pure angle and target rules.
 */
#include "UtilitiesBench.h"
#include "alignment/PlateSolve.h"
#include "alignment/TelescopeSlew.h"
#include "settings/frmCal.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <deque>

namespace {

// The TheSky engine: the camera program's WCS insertion solves, TheSky's rotation is the
// measured angle, one per exposure in turn.
class ProcedureBench : public UtilitiesBench
{
protected:
    // Each exposure takes the next angle off the handler's own copy of the list, so a case's
    // angles are used in order and the last rotation stays once they run out. The extra keys are
    // stored only after open returns.
    void openWithAngles(std::deque<double> angles, std::initializer_list<std::pair<const char *, QVariant>> more = {})
    {
        imaging->onExposure = [this, angles]() mutable {
            // Recorded before the angle changes; every AlignCamera case expects false throughout,
            // so no exposure may run while the rotator is still turning.
            turningAtExposure << sim.rotatorMoving();
            if (!angles.empty()) {
                sky->screenRotation = angles.front();
                angles.pop_front();
            }
        };
        open({{"AstrometricEngine", 1}});
        for (const auto &[name, value] : more)
            DriverKey::store(QString::fromLatin1(name), REG_SZ, value);
    }
    QList<bool> turningAtExposure;

    // Marks the gain changed (flag 5) and skips the confirmation so the click uploads at once; in
    // the servo case its commands appear as "p12.5 up0 " after the turn's.
    static void uploadServoGain() // the options window's upload of the focus servo's proportional gain
    {
        frmCal options;
        options.txtKP->setText(QStringLiteral("12.5")), options.ChangedFlags[5] = options.SkipUploadPrompt = true;
        options.cmdUploadVKM_Click();
    }
};

struct AlignCase
{
    const char *what;
    std::deque<double> angles;
    // A nonzero value reverses the turn's sign: in the chart case angle 10 turns j2000, where a 0
    // gives j-2000.
    int chartProperty22;
    // The wrap is the simulated rotator's count when the run starts. In the other-way case the
    // short turn j100 would take 107950 to 108050, past 540 degrees at 200 steps a degree, so the
    // long way j-71900 is taken and logged as a reversal.
    int32_t zelLimit, wrap;
    // Compared whole. For angle 1.2255 the p command sends 245 (245.1 rounded down), while the
    // turn uses the two-decimal -1.23 degrees, which is j-246.
    const char *commands;
    const char *line; // a line the log must hold
    bool reversed = false; // "WRAP limit detected, reversing direction." logged
    int lateMs = 0; bool closeInWait = false; // " R " answered that late, the rotator slow; the port closed in the wait
    const char *otherInWait = nullptr; bool silentInWait = false; // another sender's command ("upload": the options window's) in the wait; no answer after the turn
    const char *otherInExposure = nullptr; // another sender's command in the first exposure; "" reopens the port
};

// A silent controller: each of the wait's 30 queries (one a second) goes behind a fence of its own.
constexpr const char *SilentWire = "p2000 V V j-2000 V V V V V V V V V V V V V V V V V V V V V V V V V V V V V V q0 ";

// Runs the one test body once for each AlignCase row, reached through GetParam.
class AlignCamera : public ProcedureBench, public ::testing::WithParamInterface<AlignCase>
{
};

TEST_P(AlignCamera, TurnsTheRotatorTheShortWayWithinTheWrapLimit)
{
    // A mutable copy, because the exchanges below clear otherInWait and otherInExposure so that
    // each interruption fires only once; the lambdas capture this copy by reference.
    AlignCase c = GetParam();
    openWithAngles(c.angles);
    sky->documentProperties[22] = Variant(int32_t(c.chartProperty22));
    Module().settings.ZELLimit = c.zelLimit;
    sim.setRotatorWrap(c.wrap);
    imaging->centreRa = 5.5;
    imaging->centreDec = -12.25;
    // In the late-answers case the exposure after the first turn measures 5, so a second turn
    // j-1000 follows before the angle 0 ends the run.
    if (c.lateMs)
        answerRotatorQueriesLate(c.lateMs, 2);
    bool moved = false;
    QObject::connect(&sim, &ControllerSimulator::commandReceived, &parserHolder, [&](const QString &command) {
        // Latches at the first j, so only R queries sent after the turn count as the wait's.
        moved = moved || command.startsWith(u'j');
        if (c.closeInWait && moved && command == u"R") // the wait's query, not the turn's
            sharedLink()->setConnected(false);
        if (c.otherInWait && moved && command == u"R")
            QTimer::singleShot(0, [this, &c] {
                const QLatin1String other(std::exchange(c.otherInWait, nullptr));
                other == "upload" ? uploadServoGain() : void(sharedLink()->Transmit(other));
            });
        // From the turn on, nothing answers, so the wait sends its 30 queries and then q0, as
        // SilentWire spells out.
        if (c.silentInWait && command.startsWith(u'j'))
            sim.setSilent(true);
    });
    // Chains onto openWithAngles's handler: the angle feed and the turning record still run, then
    // the one-shot interruption runs in the first exposure only.
    imaging->onExposure = [this, &c, first = imaging->onExposure]() mutable {
        // An empty string closes and reopens the port, and the run must then refuse to send p2000;
        // any other text goes out as another sender's command.
        if (first(); const char *other = std::exchange(c.otherInExposure, nullptr))
            *other ? void(sharedLink()->Transmit(QLatin1String(other))) : (sharedLink()->setConnected(false), sharedLink()->setConnected(true));
    };
    window->cmdAlignCCD->click();
    // A case that closed the port leaves it closed. Reopening here drops what the controller had
    // not read yet.
    if (!sharedLink()->Connected())
        sharedLink()->setConnected(true);
    EXPECT_FALSE(turningAtExposure.contains(true)) << c.what;
    EXPECT_EQ(commands(), QString::fromLatin1(c.commands)) << c.what;
    EXPECT_TRUE(log().contains(QString::fromLatin1(c.line))) << c.what << "\n" << log().join('\n').toStdString();
    EXPECT_EQ(log().contains(QStringLiteral("WRAP limit detected, reversing direction.")), c.reversed) << c.what;
    // The end banner is the second-to-last log line, so exactly one line follows it.
    EXPECT_EQ(log().last(1 + 1).first(), QStringLiteral("********END ALIGN CAMERA**********"));
}

// Rows are named case0, case1 and so on by index. In the short-way row 359.75 sends p71950 but
// turns only j50 (0.25 degrees). In the both-ways-beyond row no j goes out: from wrap 101, either
// +100 or -71900 crosses a limit of 1 degree (200 steps).
INSTANTIATE_TEST_SUITE_P(
    Steps, AlignCamera,
    ::testing::Values(
        AlignCase{"converges", {1.2255, 0.25}, 0, 540, 0, "p245 V V j-246 V p50 ", "Rotating ZEL by -1.23 degrees"},
        AlignCase{"short way", {359.75, 0}, 0, 540, 0, "p71950 V V j50 V p0 ", "Rotating ZEL by 0.25 degrees"},
        AlignCase{"chart reversed", {10, 0}, 1, 540, 0, "p2000 V V j2000 V p0 ", "Rotating ZEL by 10.00 degrees"},
        AlignCase{"other way within", {-0.5, 0}, 0, 540, 107950, "p-100 V V j-71900 V p0 ", "Rotating ZEL by 0.50 degrees", true},
        AlignCase{"both ways beyond", {-0.5, 0}, 0, 1, 101, "p-100 V V ", "Error:  Can not turn past wrap limit."},
        AlignCase{"nearer way beyond", {150, 0}, 0, 100, 0, "p30000 V V ", "Error:  Can not turn past wrap limit."},
        AlignCase{"no turn past the limit", {0, 0}, 0, 540, -110000, "p0 V V j0 V p0 ", "Rotating ZEL by 0.00 degrees"},
        AlignCase{"result line", {123.45, 0}, 0, 540, 0, "p24690 V V j-24690 V p0 ",
                  "Image coords (2000): RA:05:30:00.0, DEC:-12:15:00.0, Angle123.45"},
        AlignCase{"late answers", {10, 5, 0}, 0, 540, 0, "p2000 V V j-2000 V p1000 j-1000 V p0 ",
                  "Image coords (2000): RA:05:30:00.0, DEC:-12:15:00.0, Angle0.00", false, 400},
        AlignCase{"port closed in the wait", {10}, 0, 540, 0, "p2000 V V j-2000 V ", "Error:  The communications port is not open.",
                  false, 0, true},
        AlignCase{"halted in the wait", {10}, 0, 540, 0, "p2000 V V j-2000 V q0 ", "Error:  The rotator's turn stopped: the rotator was halted meanwhile.", false, 0, false, "q0 "},
        AlignCase{"a client's move in the wait", {10}, 0, 540, 0, "p2000 V V j-2000 V j1000 ", "Error:  The rotator's turn stopped: another sender commanded the rotator meanwhile.", false, 0, false, "j1000 "},
        AlignCase{"a servo setting in the wait", {10, 0}, 0, 540, 0, "p2000 V V j-2000 V p12.5 up0 ", "Image coords (2000): RA:05:30:00.0, DEC:-12:15:00.0, Angle0.00", false, 0, false, "upload"},
        AlignCase{"silent after the turn", {10}, 0, 540, 0, SilentWire, "Error:  The rotator did not report the end of its turn within 30 s; \"q0 \" was sent to stop it.", false, 0, false, nullptr, true},
        AlignCase{"a client's move in the exposure", {10}, 0, 540, 0, "j1000 ", "Error:  \"p2000 \" was not sent: another sender commanded the rotator meanwhile.", false, 0, false, nullptr, false, "j1000 "},
        AlignCase{"port reopened in the exposure", {10}, 0, 540, 0, "", "Error:  \"p2000 \" was not sent: the port or the controller changed meanwhile.", false, 0, false, nullptr, false, ""}),
    [](const auto &info) { return std::string("case") + std::to_string(info.index); });

// The slew target is the telescope's position minus the solved error: RA 5.0-(5.1-5.0)=4.9 and Dec
// 20-(19.9-20)=20.1. The target is precessed before the mount is made synchronous and before the
// slew.
TEST_F(ProcedureBench, ImageLinkSlewsByTheTelescopesErrorAndRecordsThePierSide)
{
    openWithAngles({0.999});
    sky->telescopeRa = 5.0;
    sky->telescopeDec = 20;
    imaging->centreRa = 5.1;
    imaging->centreDec = 19.9;
    sky->asynchronous = 1;
    window->chkSlewTele->setChecked(true);
    Module().settings.CheckTelescope = true;
    Module().thesky.PierSide = -1;
    window->cmdImageLink->click();
    EXPECT_EQ(commands(), QStringLiteral("p199 "));
    const QStringList journal = sky->journal;
    const qsizetype precess = journal.indexOf(QStringLiteral("Utils.Precess2000ToNow(4.9,20.1)"));
    const qsizetype synchronous = journal.indexOf(QStringLiteral("Telescope.Asynchronous=0"));
    const qsizetype slew = journal.indexOf(QStringLiteral("Telescope.SlewToRaDec(4.9,20.1,VKM)"));
    EXPECT_TRUE(precess >= 0 && precess < synchronous && synchronous < slew) << journal.join('\n').toStdString();
    EXPECT_EQ(imaging->savedFiles.size(), 3); // two images and the first one's keywords
    EXPECT_EQ(imaging->fitsKeywords.first(), QStringLiteral("OBJCTRA=05 00 00.0"));
    // The stored synch value carries the pier side of -1 as the all-ones 32-bit pattern.
    EXPECT_EQ(DriverKey::stored(QStringLiteral("ZELSynchedToTelescope")), int32_t(0xFFFFFFFF));
    EXPECT_TRUE(log().contains(QStringLiteral("Running out backlash")));
}

TEST_F(ProcedureBench, ImageLinkWithoutSlewSendsTheAngleRoundedDown)
{
    // Each angle is sent as 200 steps a degree rounded down: 0.999 gives 199.8, sent as 199, and
    // -0.001 gives -0.2, sent as -1.
    const std::pair<double, const char *> cases[] = {{0.999, "p199 "}, {-0.001, "p-1 "}, {180, "p36000 "}};
    for (const auto &[angle, command] : cases) {
        openWithAngles({angle});
        window->cmdImageLink->click();
        EXPECT_EQ(commands(), QString::fromLatin1(command)) << angle;
        EXPECT_FALSE(log().contains(QStringLiteral("Slewing telescope")));
        EXPECT_EQ(DriverKey::stored(QStringLiteral("ZELSynchedToTelescope")), 0);
        window.reset();
    }
}

TEST_F(ProcedureBench, PinPointSolveEndsTheRunWithoutAnAngle)
{
    // A member failing, or the plate's creation once the run has begun; the last lines.
    const std::pair<QString, QStringList> cases[] = {
        {"Plate.RollAngle", {"Error:  No solution"}},
        {"PinPoint.Plate", {"Unable to extract binning from FIT header.  Using default value of 1x1",
                            "Binning: 1, Image Scale=1.700", "Error:  Object variable or With block variable not set"}}};
    for (const auto &[failing, last] : cases) {
        sky->clearFailures();
        open({{"CatalogPath", QStringLiteral("/cat")}});
        // Each case arms its failure at every exposure: either a failing Plate.RollAngle member or
        // a failing creation of the PinPoint.Plate object.
        imaging->onExposure = [&] {
            failing.startsWith(u"Plate.") ? sky->failMember(failing, VbError(1001, QStringLiteral("No solution")))
                                          : sky->failCreation(failing);
        };
        window->cmdImageLink->click();
        // The expected lines sit just before the run's last two log lines.
        EXPECT_EQ(log().mid(log().size() - 2 - last.size(), last.size()), last) << log().join('\n').toStdString();
        EXPECT_EQ(commands(), QString()) << failing.toStdString(); // no "p" with an old angle
        window.reset();
    }
}

TEST_F(ProcedureBench, SpiralSearchTriesTwelveQuarterFieldsThenFails)
{
    // With solveAfter off no solve succeeds, so the first attempt and all 12 spiral retries run,
    // which makes 13 Plate.Solve calls.
    imaging->solveAfter = false;
    imaging->cameraXSize = 3072;
    imaging->cameraYSize = 2048;
    sky->telescopeRa = 23.999;
    open({{"ImagingProgram", 1}, {"CatalogPath", QStringLiteral("/cat")}});
    window->cmdImageLink->click();
    const QStringList lines = log();
    EXPECT_EQ(lines.filter(QStringLiteral("Spiral search #)")).size(), 12);
    EXPECT_EQ(lines.filter(QStringLiteral("Spiral search #)")).last(), QStringLiteral("Spiral search #)12"));
    EXPECT_EQ(sky->calls(QStringLiteral("Plate.Solve")).size(), 13);
    EXPECT_TRUE(lines.contains(QStringLiteral("Error:  Unable to solve plate")));
    // The first retry: a quarter of the sensor's height east in hours, of its width south.
    const QStringList targets = sky->calls(QStringLiteral("Plate.TargetRightAscension="));
    ASSERT_GE(targets.size(), 2);
    // A quarter of the 2048-pixel height is 512 pixels. At 1.7 arcseconds a pixel that is 870.4
    // arcseconds, or about 0.01612 hours once divided by 3600 and by 15. Added to 23.999 and
    // wrapped below 24, it gives about 0.0151.
    EXPECT_NEAR(targets[1].section('=', 1).toDouble(), 23.999 + 512 * 1.7 / 3600 / 15 - 24, 1e-9);
}

// Abort pressed in an outside call, the port closed, or a firmware upload owning the line;
// the plate solver's angle is 180.
TEST_F(ProcedureBench, AbortInAnOutsideCallOrAClosedPortSendsNoMotionAndRecordsNothing)
{
    const auto align = &frmZELUtilities::cmdAlignCCD, link = &frmZELUtilities::cmdImageLink;
    // Each row clicks Abort at the nth call whose entry starts with abortIn. A row without abortIn
    // runs with the port closed, or, with uploading set, with the port open while an upload is
    // flagged. Rows expecting p36000 abort after the 180-degree angle has already been sent.
    const struct { QPushButton *frmZELUtilities::*button; const char *abortIn, *commands; bool uploading = false; int nth = 1; } cases[] = {
        {align, "Plate.Solve", ""}, {align, "Telescope.GetRaDec", ""}, {align, "Chart.DocumentProperty", "p36000 "},
        {link, "Plate.Solve", ""}, {link, "Chart.Refresh", ""}, {link, "Utils.Precess2000ToNow", "p36000 "},
        {link, "Plate.Solve", "p36000 ", false, 2}, // the second pass's solve, after the slew
        {align, nullptr, ""}, {link, nullptr, ""}, {align, nullptr, "", true}};
    for (const auto &c : cases) {
        open({{"CatalogPath", QStringLiteral("/cat")}, {"ZELSynchedToTelescope", 5}});
        window->chkSlewTele->setChecked(true);
        sharedLink()->setConnected(c.abortIn || c.uploading);
        Module().tools.FlashInProgress = c.uploading;
        // seen counts matching calls within one case, so the second-pass row aborts only at its
        // second Plate.Solve, after one slew.
        sky->onCall = [&, seen = 0](const QString &e) mutable {
            if (c.abortIn && e.startsWith(QLatin1String(c.abortIn)) && ++seen == c.nth) window->cmdAbort->click();
        };
        const qsizetype slews = sky->calls(QStringLiteral("Telescope.SlewToRaDec")).size();
        (window.get()->*c.button)->click();
        // Cleared before the checks, so the reopen and the later rows run without the upload flag.
        Module().tools.FlashInProgress = false;
        if (!sharedLink()->Connected()) // reopening clears what the controller has not read yet
            sharedLink()->setConnected(true);
        EXPECT_EQ(commands(), QString::fromLatin1(c.commands)) << c.abortIn;
        // Only the row that aborts at the second solve has slewed.
        EXPECT_EQ(sky->calls(QStringLiteral("Telescope.SlewToRaDec")).size() - slews, c.nth - 1) << c.abortIn;
        EXPECT_TRUE(log().at(log().size() - 3).endsWith(c.abortIn     ? "Aborted"
                                                        : c.uploading ? "Error:  A firmware upload is in progress."
                                                                      : "Error:  The communications port is not open."));
        // No interrupted run changes the synch value of 5 stored at open.
        EXPECT_EQ(DriverKey::stored(QStringLiteral("ZELSynchedToTelescope")), 5) << c.abortIn;
        window.reset();
    }
}

// -30 with the second argument 1 gives 210; 30 with it -1 gives 330 and sets mirror. A Dec of 91
// folds over the pole to 89 and moves the RA by 12 hours, from -0.5 to 11.5. An RA of 24 wraps to
// 0.
TEST(AlignmentRules, AnglesAndTargets)
{
    bool mirror = false;
    EXPECT_DOUBLE_EQ(PlateSolve::PinPointAngle(-30, 1, 1, mirror), 210);
    EXPECT_DOUBLE_EQ(PlateSolve::PinPointAngle(30, -1, 1, mirror), 330);
    EXPECT_TRUE(mirror);
    const TelescopeSlew::RaDec folded = TelescopeSlew::FoldTarget({-0.5, 91});
    EXPECT_DOUBLE_EQ(folded.ra, 11.5);
    EXPECT_DOUBLE_EQ(folded.dec, 89);
    EXPECT_DOUBLE_EQ(TelescopeSlew::FoldTarget({24, 10}).ra, 0);
}

} // namespace
