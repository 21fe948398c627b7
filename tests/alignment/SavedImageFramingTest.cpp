/*
 * Tests the Frame from Saved Image run of the alignment tools window against the fake TheSky,
 * imaging and camera programs and the simulated controller. Each run goes through
 * FramingBench::frame: it writes a FITS file, makes it the chosen file, queues the rotation angle
 * each new exposure reports, stores the settings, opens the window and presses the button. The
 * tests then read the status log, the fake programs' call journal and the commands the controller
 * received. expectCleanEnd checks the end state every run shares, and a last test checks
 * RotationError and Separation on their own.
 */
#include "UtilitiesBench.h"
#include "alignment/SavedImageFraming.h"
#include "platform/ClockTimer.h"

#include <QPushButton>
#include <deque>

namespace {

// The run's final marker; expectCleanEnd wants it followed by one empty line as the last two log
// lines.
const QString End = QStringLiteral("********END FRAME FROM SAVED IMAGE**********");

// Frame from Saved Image with the TheSky engine and CCDSoft: the camera program's WCS
// insertion solves every image; TheSky's rotation is the saved image's angle, then the
// angles of the new images in turn (the last one repeats).
class FramingBench : public UtilitiesBench
{
protected:
    void SetUp() override
    {
        UtilitiesBench::SetUp();
        // 5.5 h and -12.25° are the default OBJCTRA/OBJCTDEC cards below, 05 30 00 and -12 15 00,
        // so by default the solved centre matches the saved image's hint.
        imaging->centreRa = 5.5;
        imaging->centreDec = -12.25;
    }

    // savedAngle is TheSky's rotation while the saved image is read; each later exposure takes the
    // next value from angles.
    void frame(double savedAngle, std::deque<double> angles,
               std::initializer_list<std::pair<const char *, QVariant>> settings = {{"AstrometricEngine", 1},
                                                                                    {"MaxItterations", 1}},
               QStringList cards = {QStringLiteral("OBJCTRA = '05 30 00.0'"), QStringLiteral("OBJCTDEC = '-12 15 00.0'"),
                                    QStringLiteral("CCDXBIN = 2")})
    {
        const QString file = dataDir.filePath(QStringLiteral("saved.fit"));
        FakeImaging::WriteFits(file, cards);
        prompts.chosenFile = file;
        sky->screenRotation = savedAngle;
        // Starts at 0 so expectCleanEnd can tell whether the run set TheSky's telescope
        // asynchronous again.
        sky->asynchronous = 0;
        // The lambda holds its own copy of angles and is mutable so pops carry over between
        // exposures of one run; each frame call installs a fresh copy.
        imaging->onExposure = [this, angles]() mutable {
            sky->screenRotation = angles.front();
            // Keeping the last element makes every exposure after the queue is spent report that
            // final angle, e.g. {30, 60, 80} gives 30, 60, 80, 80, ...
            if (angles.size() > 1)
                angles.pop_front();
            // Runs after the angle is set, so a test can change the fakes between exposures; an
            // empty onImage is skipped.
            if (onImage)
                onImage();
        };
        // The settings must be stored before the window is created, because open builds the window
        // from them and the click needs that window.
        open(settings);
        window->cmdSavedImage->click();
    }

    // Every run ends with its end lines, the buttons back and TheSky's telescope asynchronous.
    void expectCleanEnd(const char *what, int32_t asynchronous = 1)
    {
        // Error runs pass 0, since they end before the telescope is made asynchronous again.
        EXPECT_EQ(sky->asynchronous, asynchronous) << what;
        EXPECT_EQ(log().last(2), QStringList({End, QString()})) << what << "\n" << log().join('\n').toStdString();
        EXPECT_TRUE(window->cmdSavedImage->isEnabled()) << what;
        EXPECT_FALSE(window->cmdAbort->isEnabled()) << what;
        EXPECT_FALSE(window->AbortRequested) << what;
    }

    // Per-exposure hook for tests; empty unless a test sets it.
    std::function<void()> onImage;
};

// --- the saved image's header ---

struct HeaderCase
{
    const char *what;
    int engine;
    QStringList cards;
    // Each line is searched from the previous match's index, so the order is checked but other
    // lines may lie between.
    QStringList lines;    // in this order in the log
    // Compared with the leading keywords only; an empty list checks nothing.
    QStringList keywords; // the first keywords written
};

class HeaderReading : public FramingBench, public ::testing::WithParamInterface<HeaderCase>
{
};

TEST_P(HeaderReading, FindsTheHintBinningAndScale)
{
    const HeaderCase &c = GetParam();
    // Telescope coordinates 5.5 h and -0.25° (-00:15:00) are what the telescope fallback case
    // expects to be logged.
    sky->telescopeRa = 5.5;
    sky->telescopeDec = -0.25;
    frame(80, {80}, {{"AstrometricEngine", c.engine}, {"MaxItterations", 1}, {"CatalogPath", QStringLiteral("/cat")}},
          c.cards);
    const QStringList lines = log();
    qsizetype at = 0;
    for (const QString &line : c.lines) {
        // Starting at the previous match makes the expected lines count only in the given order.
        at = lines.indexOf(line, at);
        EXPECT_GE(at, 0) << c.what << ": " << line.toStdString() << "\n" << lines.join('\n').toStdString();
    }
    EXPECT_EQ(imaging->fitsKeywords.mid(0, c.keywords.size()), c.keywords) << c.what;
    expectCleanEnd(c.what);
}

// The expected scales are 1.700 per binning step: 2 gives 3.400 and a missing binning gives 1.700.
// XBINNING 0 and -3 both fall back to 1, and an RA of 1e308 hours counts as missing, so the
// telescope's coordinates are used. Engine 0 logs the coordinates with colons, and engine 1 logs
// them as in the header.
INSTANTIATE_TEST_SUITE_P(
    Stage, HeaderReading,
    ::testing::Values(
        HeaderCase{"header coordinates",
                   1,
                   {"OBJCTRA = '12 30 05.3'", "OBJCTDEC = '-05 30 00'", "OBJECT = 'M51'", "CCDXBIN = 2"},
                   {"Object: M51", "Binning: 2, Image Scale=3.400", "Coord (2000): RA:12 30 05.3, DEC:-05 30 00"},
                   // The pass's keywords in the layout of the formatted target.
                   {"OBJCTRA=12 30 05.3", "OBJCTDEC=-05 30 00.0"}},
        HeaderCase{"telescope fallback",
                   1,
                   {"OBJECT = 'M1'", "XBINNING = 0"},
                   {"Unable to extract binning from FIT header.  Using default value of 1x1", "Binning: 1, Image Scale=1.700",
                    "Unable to obtain coordinates from saved image, using telescope coordinates",
                    "Coord (2000): RA:05:30:00.0, DEC:-00:15:00.0"},
                   {"OBJCTRA=05 30 00.0", "OBJCTDEC=-00 15 00.0"}},
        HeaderCase{"plate solver",
                   0,
                   {"OBJCTRA = '12 30 05.3'", "OBJCTDEC = '-05 30 00'", "OBJECT = 'M51'", "XBINNING = 2"},
                   {"Object: M51", "Binning: 2, Image Scale=3.400", "Coord (2000): RA:12:30:05.3, DEC:-05:30:00.0",
                    "Attempting PinPoint WCS insertion:", "     WCS insertion successful"},
                   // CCDSoft's pass image gets the saved image's solved centre.
                   {"OBJCTRA=00 00 00.0", "OBJCTDEC=+00 00 00.0"}},
        HeaderCase{"binning below 1 is missing", 0, {"XBINNING = -3"}, {"Binning: 1, Image Scale=1.700"}, {}},
        HeaderCase{"hours overflowing are missing", 1, {"OBJCTRA = '1e308 0 0'", "OBJCTDEC = '-05 30 00'"},
                   {"Coord (2000): RA:05:30:00.0, DEC:-00:15:00.0"}, {}}),
    [](const auto &info) { return std::string("case") + std::to_string(info.index); });

// --- solving, separation and the rotator ---

struct WcsFailure : FramingBench, ::testing::WithParamInterface<const char *> {};

// The insertion is judged by its error, also one of the header's last call (AutoContrast).
TEST_P(WcsFailure, SolvesTheSavedImageByImageLink)
{
    // The parameter names the failing member, so a failure of either InsertWCS or AutoContrast
    // must send the run to Image Link.
    sky->failMember(QString::fromLatin1(GetParam()), VbError(1000, QStringLiteral("No stars")));
    // The first image link reports the saved centre, 05:30:00.0 and -12:15:00.0, at the saved
    // angle of 80.
    sky->objectRa = 5.5;
    sky->objectDec = -12.25;
    // From the first new image on, only InsertWCS fails and the object moves by 0.001 h and 0.01°.
    onImage = [this] {
        // The new images are image-linked too.
        sky->clearFailures();
        sky->failMember(QStringLiteral("Image.InsertWCS"), VbError(1000, QStringLiteral("No stars")));
        sky->objectRa = 5.501;
        sky->objectDec = -12.24;
    };
    // The first slew ends after about 3.5 s; True (-1) is not the telescope's "done".
    sky->slewCompleteAfter = -1;
    ClockTimer slewEnds;
    slewEnds.setSingleShot(true);
    QObject::connect(&slewEnds, &ClockTimer::timeout, [this] { sky->slewCompleteAfter = 1; });
    slewEnds.start(3500);
    frame(80, {30});
    const QStringList lines = log();
    // The expected 64.90" fits sqrt(54² + 36²): 0.001 h is 54" and 0.01° is 36", with no
    // declination factor, as in the rule test below. Only presence is checked here, not order.
    for (const char *line : {"    WCS Insertion Failed:  No stars", "Attempting Image Link", "    Image Link Successful",
                             "Image link Coordinates (2000):", "     RA: 05:30:00.0, DEC: -12:15:00.0, Angle: 80.00",
                             "    Image link successful", "Initial Image Link Coords (2000):",
                             "     Separation angle: 64.90\"", "Slewing Telescope..."})
        EXPECT_TRUE(lines.contains(QString::fromLatin1(line))) << line << "\n" << lines.join('\n').toStdString();
    expectCleanEnd("image link");
}

INSTANTIATE_TEST_SUITE_P(Stage, WcsFailure, ::testing::Values("Image.InsertWCS", "Image.AutoContrast"),
                         [](const auto &info) { return std::string(info.index ? "AutoContrast" : "InsertWCS"); });

TEST_F(FramingBench, TurnsTheRotatorByTheMissingAngleWithinTheWrap)
{
    // The numbers fit 200 steps a degree, with turns kept within ZELLimit × 200 steps of the wrap.
    // From 80° to 30° is 50°, or j10000. From wrap 100000 that passes 108000, so the turn goes the
    // other way: 10000 − 72000 = −62000. With a limit of 1 (200 steps) and wrap 150, neither +100
    // nor −71900 stays within, so no "j" is sent.
    struct { double angle; int32_t zelLimit, wrap; const char *commands, *turn; bool reversed; } const cases[] = {
        {30, 540, 0, "p6000 V V j10000 V ", "Rotating ZEL by 50.00 degrees", false},
        {30, 540, 100000, "p6000 V V j-62000 V ", "Rotating ZEL by 50.00 degrees", true},
        {79.5, 540, 107950, "p15900 V V j-71900 V ", "Rotating ZEL by 0.50 degrees", true},
        {79.5, 1, 150, "p15900 V V ", "Rotating ZEL by 0.50 degrees", false}, // neither way within: none
        {80, 540, -110000, "p16000 V V j0 V ", "Rotating ZEL by 0.00 degrees", false}, // a step of 0 winds no farther
    };
    for (const auto &c : cases) {
        Module().settings.ZELLimit = c.zelLimit;
        sim.setRotatorWrap(c.wrap);
        frame(80, {c.angle});
        // The wrap is printed with each failure because it is what tells the cases apart.
        EXPECT_EQ(commands(), QString::fromLatin1(c.commands)) << c.wrap;
        EXPECT_TRUE(log().contains(QString::fromLatin1(c.turn))) << c.wrap;
        EXPECT_EQ(log().contains(QStringLiteral("WRAP limit detected, reversing direction.")), c.reversed) << c.wrap;
        expectCleanEnd("rotator");
    }
}

TEST_F(FramingBench, RotatorWaitEndsOnlyOnItsOwnTargetReported)
{
    // A poll answered before the "j" arrives after it: the old target and position.
    QObject::connect(&sim, &ControllerSimulator::commandReceived, &parserHolder, [this](const QString &command) {
        if (command.startsWith(QLatin1Char('j')))
            sim.sendRaw(":wr 0 :rs 0 :rt 0 ");
    });
    sim.setRotatorSpeed(100); // 10000 steps take a second
    QList<bool> turningAtExposure;
    // Records whether the simulated rotator is still turning at each exposure; every entry must be
    // false.
    onImage = [&] { turningAtExposure << sim.rotatorMoving(); };
    // 50° to 0° is 10000 steps, one second at this speed.
    frame(50, {0}); // "p0 V V j10000 V "
    EXPECT_EQ(turningAtExposure, QList<bool>({false, false}));
    expectCleanEnd("stale report");
    // A poll lands before each "p"; the second pass aims at 16000 again, the last arrival.
    turningAtExposure.clear();
    // Sends a rotator query whenever the camera FOV angle is set, so a poll's answer lands before
    // each "p".
    sky->onCall = [this](const QString &e) { if (e.startsWith(u"FOVs.Property(Camera,0,1)=")) sharedLink()->Transmit(" R "); };
    sim.setChunking({24}); // the old report in two chunks
    // Angles 30, 60, 80: the first turn is 50° (j10000) and the second is 80 − 60 = 20° (j4000).
    frame(80, {30, 60, 80}, {{"AstrometricEngine", 1}, {"MaxItterations", 2}}); // j10000, then j4000
    EXPECT_EQ(turningAtExposure, QList<bool>({false, false, false}));
    // No stale report; every query, the polls too, answered 1.5 s late while 4000 steps take 4 s.
    QObject::disconnect(&sim, &ControllerSimulator::commandReceived, &parserHolder, nullptr);
    // At 10 steps each 10 ms, 4000 steps take 4 s, while each answer arrives 1.5 s after its
    // query.
    answerRotatorQueriesLate(1500, 10);
    frame(80, {30, 60, 80}, {{"AstrometricEngine", 1}, {"MaxItterations", 2}});
    // The list was not cleared after the second run, so its three entries plus three more make
    // six.
    EXPECT_EQ(turningAtExposure, QList<bool>(6, false)); // three exposures more
    expectCleanEnd("late answers");
}

TEST_F(FramingBench, FailingPassExposureEndsTheRunAfterAPlateSolverSolve)
{
    // Installed after every exposure, so the first new image still succeeds and the next camera
    // exposure fails.
    onImage = [this] { sky->failMember(QStringLiteral("Camera.TakeImage"), VbError(1003, QStringLiteral("Camera gone"))); };
    frame(80, {30}, {{"AstrometricEngine", 0}, {"CatalogPath", QStringLiteral("/cat")}, {"MaxItterations", 1}});
    // The third line from the end is the one just before End and the closing empty line.
    EXPECT_EQ(log().mid(log().size() - 3, 1), QStringList({"ERROR:  Camera gone"}));
    EXPECT_EQ(log().filter(QStringLiteral("Attempting WCS insertion:")).size(), 1); // the first image's solve only
    expectCleanEnd("pass exposure");
}

TEST_F(FramingBench, PassSpiralRetryStartsOnANewPlate)
{
    // The false makes the pass's first solve fail; SpiralSearch is left at its stored default, and
    // this test expects a retry.
    imaging->solves = {true, true, false, true}; // saved image, first image, the pass twice
    frame(80, {30}, {{"AstrometricEngine", 0}, {"CatalogPath", QStringLiteral("/cat")}, {"MaxItterations", 1}});
    EXPECT_EQ(sky->calls(QStringLiteral("CreateObject(PinPoint.Plate)")).size(), 4);
    EXPECT_EQ(log().filter(QStringLiteral("Object: ")).size(), 4);
    // The retry builds a new plate and logs the object again, but it reads the binning only once
    // per image.
    EXPECT_EQ(log().filter(QStringLiteral("Binning: ")).size(), 3); // not again for the retry
    expectCleanEnd("spiral retry");
}

// --- the framing passes and their end ---

struct PassCase
{
    const char *what;
    double savedAngle;
    std::deque<double> angles;
    int maxIterations;
    int passes;
};

class FramingPasses : public FramingBench, public ::testing::WithParamInterface<PassCase>
{
};

TEST_P(FramingPasses, RepeatUntilWithinTheLimitsOrSpent)
{
    const PassCase &c = GetParam();
    // Passes are counted by their "Image coords" lines and their slews, which must match in
    // number.
    frame(c.savedAngle, c.angles, {{"AstrometricEngine", 1}, {"MaxItterations", c.maxIterations}});
    EXPECT_EQ(log().filter(QStringLiteral("     Image coords (2000): RA:")).size(), c.passes) << c.what;
    EXPECT_EQ(log().filter(QStringLiteral("Slewing telescope")).size(), c.passes) << c.what;
    expectCleanEnd(c.what);
}

// 359.9° against 0.1° differs by 0.2°, not 359.8°, so it converges at once. A MaxItterations of 0
// still gives one pass.
INSTANTIATE_TEST_SUITE_P(Stage, FramingPasses,
                         ::testing::Values(PassCase{"converges across north", 359.9, {0.1, 359.95}, 5, 1},
                                           PassCase{"runs out of passes", 80, {30}, 3, 3},
                                           PassCase{"converges on the second", 80, {30, 60, 80}, 5, 2},
                                           PassCase{"at least one pass", 80, {80}, 0, 1}),
                         [](const auto &info) { return std::string("case") + std::to_string(info.index); });

TEST_F(FramingBench, PassSlewsByTheRemainingErrorFoldedIntoOneDay)
{
    // The saved centre lies just before 0 h and the new images land just after it, so the error
    // crosses the day boundary.
    imaging->centreRa = 23.99;
    // Raw, the error is 23.99 − 0.005 = 23.985 h; folded, it is −0.015 h. The second slew
    // expected, 23.99 − 0.015 = 23.975, fits that fold.
    onImage = [this] { imaging->centreRa = 0.005; };
    frame(80, {80});
    const QStringList slews = sky->calls(QStringLiteral("Telescope.SlewToRaDec"));
    ASSERT_EQ(slews.size(), 2) << sky->journal.join('\n').toStdString();
    // Takes the first argument of a journal entry shaped like "Telescope.SlewToRaDec(ra,dec...".
    EXPECT_NEAR(slews[1].section('(', 1).section(',', 0, 0).toDouble(), 23.975, 1e-9);
}

TEST_F(FramingBench, NormalEndRecordsThePierSideFromTheFoldedHourAngle)
{
    // The side is only recorded with CheckTelescope set.
    Module().settings.CheckTelescope = true;
    // An LST of 23.9 h against the 5.5 h centre is only near the meridian once its hour angle is
    // folded into one day.
    const std::pair<double, int16_t> cases[] = {{23.9, -1}, {5.45, 1}, {5.35, -1}};
    for (const auto &[lst, side] : cases) {
        sky->localSiderealTime = lst;
        // Reset before each run so the expected side shows that the run itself wrote it.
        Module().thesky.PierSide = 0;
        frame(80, {80});
        EXPECT_EQ(Module().thesky.PierSide, side) << lst;
    }
}

struct ErrorCase
{
    const char *what;
    int engine;
    const char *line;
    // Null means no read fails, and the case's engine alone decides the failure.
    const char *failing = nullptr; // a read of the saved image's solve that fails
};

class FramingError : public FramingBench, public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P(FramingError, EndsWithTheErrorLine)
{
    const ErrorCase &c = GetParam();
    if (c.failing)
        sky->failMember(QString::fromLatin1(c.failing), VbError(1001, QStringLiteral("Not read")));
    else if (c.engine == 1)
        TheSkyAutomation::ReleaseObjects();
    // Stays false for the unsolved-plate cases only, engine 0 or 2 without a failing read.
    imaging->solveAfter = c.engine == 1 || c.failing;
    // SpiralSearch 0 so a failed solve ends the run instead of retrying.
    frame(80, {30}, {{"AstrometricEngine", c.engine}, {"CatalogPath", QStringLiteral("/cat")}, {"SpiralSearch", 0}});
    EXPECT_EQ(log().mid(log().size() - 3, 1), QStringList({QString::fromLatin1(c.line)})) << c.what;
    EXPECT_EQ(sky->calls(QStringLiteral("Telescope.SlewToRaDec")), QStringList()) << c.what;
    EXPECT_EQ(commands(), QString()) << c.what;
    // The run ends before the telescope is made asynchronous again, so it stays 0.
    expectCleanEnd(c.what, 0);
}

// Uses the member's name as the case label and as the read that fails.
ErrorCase unread(int engine, const char *member) { return {member, engine, "ERROR:  Not read", member}; }
INSTANTIATE_TEST_SUITE_P(
    Stage, FramingError,
    ::testing::Values(ErrorCase{"no TheSky at the first slew", 1, "ERROR:  Object variable or With block variable not set"},
                      ErrorCase{"saved image unsolved", 0, "ERROR:  Unable to solve plate"},
                      ErrorCase{"engine 2 solves by plate", 2, "ERROR:  Unable to solve plate"},
                      unread(0, "Plate.RightAscension"), unread(0, "Plate.RollAngle"), unread(0, "Plate.ArcsecPerPixelHoriz"),
                      unread(0, "Plate.ArcsecPerPixelVert"), unread(1, "Image.XYToRADec"), unread(1, "Image.Width"),
                      unread(1, "TheSky.dScreenRotation"), unread(1, "Chart.DocumentProperty")),
    [](const auto &info) { return std::string("case") + std::to_string(info.index); });

TEST(FramingRules, RotationErrorAndSeparation)
{
    // The error is the shorter way round, the same in both orders.
    EXPECT_NEAR(SavedImageFraming::RotationError(359.9, 0.1), 0.2, 1e-9);
    EXPECT_NEAR(SavedImageFraming::RotationError(0.1, 359.9), 0.2, 1e-9);
    EXPECT_NEAR(SavedImageFraming::RotationError(80, 30), 50, 1e-9);
    // 0.001 h (54") and 0.01° (36") give 64.90" at declination 10, as at -12.25 in the image link
    // test.
    EXPECT_NEAR(SavedImageFraming::Separation({5.001, 10.01}, {5, 10}), 64.90, 0.005);
}

// --- abort and cancel ---

struct AbortCase
{
    const char *what;
    int atMs;
    // An empty call is not checked.
    const char *call;     // the outside program's call that stopped it; "!Camera": no camera call at all
    const char *commands; // all the controller received
    // Set for cases that need the press at a precise point in the run.
    const char *pressIn = nullptr; // the outside call Abort is pressed in, instead of at atMs
};

class FramingAbort : public FramingBench, public ::testing::WithParamInterface<AbortCase>
{
};

TEST_P(FramingAbort, EndsWithTheAbortedLines)
{
    const AbortCase &c = GetParam();
    const QString what = QString::fromLatin1(c.what), call = QString::fromLatin1(c.call);
    // A completion value of 0 keeps the slew from ending on its own.
    if (what == u"slew")
        sky->slewCompleteAfter = 0;
    // -1 keeps the exposure from ever reporting done.
    if (what.startsWith(u"exposure"))
        imaging->notDonePolls = -1;
    if (what.endsWith(u"StopRefused")) // the abort stands all the same
        sky->failMember(call, VbError(1004, QStringLiteral("Busy")));
    // 10000 steps take a second here, so a press at 3.5 s lands while the rotator turns; the
    // case's commands then end with "q0 ".
    if (what == u"rotator")
        sim.setRotatorSpeed(100);
    ClockTimer press;
    press.setSingleShot(true);
    QObject::connect(&press, &ClockTimer::timeout, [this] { window->cmdAbort->click(); });
    // Presses Abort from inside the named call, so the run meets the abort right after that call
    // returns.
    sky->onCall = [&](const QString &e) { if (c.pressIn && e.startsWith(QLatin1String(c.pressIn))) window->cmdAbort->click(); };
    if (!c.pressIn)
        press.start(c.atMs);
    frame(80, {30});
    EXPECT_EQ(log().mid(log().size() - 3, 1), QStringList({"Frame from Saved Image Aborted."})) << c.what;
    // A leading "!" means the call must not appear in the journal at all.
    const bool absent = call.startsWith(u'!');
    if (!call.isEmpty()) {
        EXPECT_EQ(sky->calls(call.mid(absent ? 1 : 0)).isEmpty(), absent) << c.what;
    }
    EXPECT_EQ(commands(), QString::fromLatin1(c.commands)) << c.what;
    expectCleanEnd(c.what);
}

INSTANTIATE_TEST_SUITE_P(Stage, FramingAbort,
                         ::testing::Values(AbortCase{"slew", 100, "Telescope.Abort", ""},
                                           AbortCase{"backlash", 100, "!Camera", ""},
                                           AbortCase{"exposure", 2500, "Camera.Abort", ""},
                                           AbortCase{"exposureStopRefused", 2500, "Camera.Abort", ""},
                                           AbortCase{"rotator", 3500, "", "p6000 V V j10000 V q0 "},
                                           AbortCase{"telescopeWait", 2500, "", ""},
                                           AbortCase{"firstSlew", 0, "!Telescope.SlewToRaDec", "", "Utils.Precess2000ToNow"},
                                           AbortCase{"chart", 0, "", "p6000 ", "Chart.Refresh"}),
                         [](const auto &info) { return std::string(info.param.what); });

TEST_F(FramingBench, CancelledFileChoiceEndsTheRun)
{
    open({{"AstrometricEngine", 1}});
    sky->asynchronous = 0;
    // No chosen file stands for a cancelled file dialog.
    prompts.chosenFile.reset();
    window->cmdSavedImage->click();
    // Only the start and end markers, each paired with an empty line, are logged.
    EXPECT_EQ(log(), QStringList({QString(), "********START FRAME FROM SAVED IMAGE**********", End, QString()}));
    // Cancelled before any telescope work, so asynchronous stays 0.
    expectCleanEnd("cancel", 0);
    EXPECT_EQ(sky->calls(QStringLiteral("Telescope.SlewToRaDec")), QStringList());
}

} // namespace
