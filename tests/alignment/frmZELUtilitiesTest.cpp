/*
 * Tests the utilities window through the UtilitiesBench fixture. Each test opens the window,
 * optionally with stored driver-key values, then works its boxes, spinners and buttons. It checks
 * the stored keys, the window's Settings fields, the run log, recorded prompts and the calls seen
 * by the sky and imaging fakes. window.reset() drops the window so a later open() loads again.
 * Hooks on the imaging fake and ClockTimer timeouts act as the operator while a run is waiting
 * inside a creation or an exposure.
 */
#include "platform/ClockTimer.h"
#include "UtilitiesBench.h"
#include "platform/Screen.h"
#include "support/OperatorInput.h"
#include "support/WidgetInput.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

namespace {

using UtilitiesWindow = UtilitiesBench;

// On a fresh key, opening writes every default; a second open with chosen values shows how stored
// text passes through single precision and how out-of-range values are left unfilled.
TEST_F(UtilitiesWindow, FreshKeyGetsTheDefaultsAndStoredTextsGoThroughSingle)
{
    open();
    // Each key's expected stored value; the text-valued ones are kept as strings and the counts as
    // numbers.
    const std::pair<const char *, QVariant> defaults[] = {
        {"ImageScale", QStringLiteral("1.7")}, {"MaxPosErr", QStringLiteral("2")}, {"MaxRotErr", QStringLiteral("1")},
        {"MaxItterations", 5}, {"ExposureTime", 10}, {"ImagingProgram", 0}, {"AstrometricEngine", 0},
        {"CatalogPath", QString()}, {"Catalog", 3}, {"SpiralSearch", 1},
    };
    // Streaming the name makes a failed row say which key it was.
    for (const auto &[name, value] : defaults)
        EXPECT_EQ(DriverKey::stored(QString::fromLatin1(name)), value) << name;
    QStringList boxes;
    for (QLineEdit *box : {window->txtImageScale, window->txtPositionErr, window->txtRotErr, window->txtItterations,
                           window->txtExposureTime})
        boxes << box->text();
    EXPECT_EQ(boxes, QStringList({"1.7", "2", "1", "5", "10"}));
    EXPECT_TRUE(window->optAstro[0]->isChecked());
    EXPECT_EQ(window->cmbCatalog->currentText(), QStringLiteral("Corrected GSC"));
    EXPECT_TRUE(window->chkSpiralSearch->isChecked());
    EXPECT_TRUE(Module().thesky.UtilitiesFormOpen);
    EXPECT_EQ(window->Settings.SpiralOffsetTable[0], (std::array<int16_t, 2>{-1, 1}));

    // Dropping the window forces the next open() to load from the key again instead of reusing
    // loaded fields.
    window.reset();
    open({{"ImageScale", QStringLiteral("1.25")}, {"MaxRotErr", QStringLiteral("1.7")}, {"SpiralSearch", 2},
          {"MaxItterations", 70000}});
    // The image scale is shown with three decimals, so stored "1.25" appears as "1.250".
    EXPECT_EQ(window->txtImageScale->text(), QStringLiteral("1.250"));
    // 1.7 held in a single-precision float widens to 1.7000000476837158, which is what the field
    // holds.
    EXPECT_EQ(window->Settings.MaxRotErr, 1.7000000476837158);
    // A grayed box is kept; a DWORD beyond the field's range leaves field and box unfilled.
    EXPECT_TRUE(window->chkSpiralSearch->checkState() == Qt::PartiallyChecked && window->Settings.SpiralSearch == 2);
    // 70000 is above the 32767 limit that the iterations refusal names, so the box stays empty.
    EXPECT_EQ(window->txtItterations->text(), QString());
}

// A typed setting is taken whole into its field when entered, or refused by its label and
// kept; the arrows step only from a number taken; only what the fields take is stored, and
// the operator's close keeps a refused box open.
TEST_F(UtilitiesWindow, TypedSettingsAreTakenWholeOrRefusedAndOnlyWhatIsTakenIsStored)
{
    open();
    window->txtRotErr->setText(QStringLiteral("2.5"));
    window->optAstro[1]->setChecked(true);
    EXPECT_EQ(window->Settings.MaxRotErr, 1); // set from code: stored, used at the next load
    // Closing writes the box text and the chosen engine index to the key even though Settings was
    // not updated.
    window->close();
    EXPECT_EQ(QVariantList({DriverKey::stored(QStringLiteral("MaxRotErr")), DriverKey::stored(QStringLiteral("AstrometricEngine"))}),
              QVariantList({QStringLiteral("2.5"), 1}));

    open();
    window->show();
    const AlignmentSettings &s = window->Settings;
    // Rebuilds the array on each call, so it reads the live Settings value that matches boxes[i].
    const auto field = [&s](int i) { return std::array<double, 5>{s.ImageScale, s.MaxPosErr, s.MaxRotErr, double(s.MaxItterations), double(s.ExposureTime)}[i]; };
    QLineEdit *boxes[] = {window->txtImageScale, window->txtPositionErr, window->txtRotErr, window->txtItterations, window->txtExposureTime};
    const char *refusals[] = {"\"Unbinned image scale (arcsec/pix)\" must be a number from 0 to 3600.", "\"Max allowable position error (arcsec)\" must be a number from 0 to 3600.",
        "\"Max allowable rotation error (deg)\" must be a number from 0 to 360.", "\"Max iterations\" must be a whole number from 1 to 32767.", "\"Exposure time (sec)\" must be a whole number from 1 to 32767."};
    // Each box gets four texts; only "150" is in range and plain, while a thousands comma, a
    // negative and exponent form are refused.
    for (int i = 0; i < 5; ++i) {
        const double before = field(i);
        for (const char *typed : {"1,000", "-5", "1e3", "150"}) {
            const bool taken = QByteArray(typed) == "150";
            boxes[i]->selectAll(), WidgetInput::type(boxes[i], QString::fromLatin1(typed));
            // Odd boxes commit with Return and even ones by losing focus, so both ways of entering
            // are covered.
            i % 2 ? OperatorInput::key(boxes[i], Qt::Key_Return) : OperatorInput::leave(boxes[i]);
            // A refusal gives exactly one prompt quoting the box's label, and the box keeps the
            // typed text whether or not it was taken.
            EXPECT_EQ(prompts.takePrompts() << boxes[i]->text(), (taken ? QStringList() : QStringList(refusals[i])) << QString::fromLatin1(typed));
            EXPECT_EQ(field(i), taken ? 150 : before) << i << typed;
        }
    }
    // A typed number is stepped from; any other text is refused and stays.
    window->txtRotErr->selectAll(), WidgetInput::type(window->txtRotErr, QStringLiteral("2,5"));
    // The arrow sees refused text, prompts once and leaves "2,5" in place.
    window->UpDown3->stepUp();
    EXPECT_EQ(prompts.takePrompts() << window->txtRotErr->text(), QStringList({refusals[2], "2,5"}));
    window->txtRotErr->selectAll(), WidgetInput::type(window->txtRotErr, QStringLiteral("2.5"));
    window->UpDown3->stepUp();
    // From a taken 2.5 the rotation arrow steps by 0.01, giving 2.51.
    EXPECT_EQ(window->txtRotErr->text(), QStringLiteral("2.51"));
    window->txtExposureTime->selectAll(), WidgetInput::type(window->txtExposureTime, QStringLiteral("1e3"));
    // Escape with refused text in a box prompts and the window stays open.
    OperatorInput::key(window->txtExposureTime, Qt::Key_Escape);
    EXPECT_TRUE(prompts.takePrompts() == QStringList(refusals[4]) && window->isVisible());
    window->close(); // not the operator's: the stored value stays
    QVariantList stored;
    for (const char *name : {"ImageScale", "MaxPosErr", "MaxRotErr", "MaxItterations", "ExposureTime"})
        stored << DriverKey::stored(QString::fromLatin1(name));
    // ExposureTime keeps 10, the value stored before this window opened, because its box still
    // holds refused text at the close.
    EXPECT_EQ(stored, QVariantList({QStringLiteral("150"), QStringLiteral("150"), QStringLiteral("2.51"), 150, 10}));
}

// Return in any box, the catalog path included, must not start a run: no log, no object creation,
// no commands.
TEST_F(UtilitiesWindow, EnterInABoxStartsNothing)
{
    open({{"CatalogPath", QStringLiteral("/cat")}});
    window->show();
    for (QLineEdit *box : {window->txtImageScale, window->txtPositionErr, window->txtRotErr, window->txtItterations,
                           window->txtExposureTime, window->txtCatalogPath}) {
        // The key press is built by hand with "\r" text and sent straight to the box.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(box, &enter);
    }
    EXPECT_EQ(log(), QStringList());
    EXPECT_EQ(sky->calls(QStringLiteral("CreateObject")), QStringList());
    EXPECT_EQ(commands(), QString());
}

TEST_F(UtilitiesWindow, SpinnerStepsGrowWhileHeldAndStopAtZeroWithABeep)
{
    int beeps = 0;
    Screen::setBeepHook([&] { ++beeps; });
    // Starting at 0.05 with a 0.01 step, five steps down reach 0.00.
    open({{"MaxRotErr", QStringLiteral("0.05")}});
    QStringList shown;
    QList<int> beepsSeen;
    for (int i = 0; i < 7; ++i) {
        window->UpDown3->stepDown();
        shown << window->txtRotErr->text();
        beepsSeen << beeps;
    }
    // At zero the value stays at 0.00, and every further step beeps once, as the beep counts show.
    EXPECT_EQ(shown, QStringList({"0.04", "0.03", "0.02", "0.01", "0.00", "0.00", "0.00"}));
    EXPECT_EQ(beepsSeen, QList<int>({0, 0, 0, 0, 0, 1, 2}));

    for (int i = 0; i < 12; ++i)
        window->UpDown1->stepUp();
    // Twelve held steps from 1.700 give 1.730, since the step grows after ten presses.
    EXPECT_EQ(window->txtImageScale->text(), QStringLiteral("1.730")); // ten of 0.001, two of 0.01
    // A mouse press on the spinner starts a new hold, so the next step is back to 0.001: 1.730
    // becomes 1.729.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(window->UpDown1, &press);
    window->UpDown1->stepDown();
    EXPECT_EQ(window->txtImageScale->text(), QStringLiteral("1.729"));
    // Clears the hook so later tests do not increment the captured local after it is gone.
    Screen::setBeepHook(nullptr);
}

// One start check: the stored program, engine, catalog path and catalog, an optional object whose
// creation fails, and the log it must produce.
struct StartCase
{
    const char *what;
    int16_t program, engine;
    const char *catalogPath;
    int catalog;
    const char *failCreation; // nothing when every object is there
    QStringList lines;
};

TEST_F(UtilitiesWindow, RunStartStopsBeforeItsStartLine)
{
    // Each row must stop on its one log line, before any start banner is written.
    const StartCase cases[] = {
        {"empty catalog path", 0, 0, "", 3, nullptr, {"Catalog Path is invalid."}},
        {"engine 2 is the plate solver", 0, 2, "", 3, nullptr, {"Catalog Path is invalid."}},
        {"placeholder catalog", 0, 0, "/cat", 2, nullptr, {"Catalog is invalid."}},
        {"no CCDSoft camera", 0, 0, "/cat", 3, "CCDSOFT.Camera",
         {"Unable to create object 'CCDSoft.Camera'.  Make sure CCDSoft is installed."}},
        {"no MaxIm DL camera", 1, 1, "", 2, "MaxIm.CCDCamera",
         {"Unable to create object 'MaxIm.CCDCamera'.  Make sure MaxImDL is installed."}},
        {"no plate solver", 1, 0, "/cat", 3, "PinPoint.Plate",
         {"Unable to create object 'PinPoint.Plate'.  Make sure PinPoint is installed."}},
    };
    for (const StartCase &c : cases) {
        // Clears the previous row's creation failure so only this row's object is missing.
        sky->clearFailures();
        if (c.failCreation)
            sky->failCreation(QString::fromLatin1(c.failCreation));
        open({{"ImagingProgram", c.program}, {"AstrometricEngine", c.engine},
              {"CatalogPath", QString::fromLatin1(c.catalogPath)}, {"Catalog", c.catalog}});
        window->cmdAlignCCD->click();
        EXPECT_EQ(log(), c.lines) << c.what;
        EXPECT_TRUE(window->cmdAbort->isEnabled()) << c.what;
        window.reset();
    }
}

// Sets the camera width that the camera-size query reads.
TEST_F(UtilitiesWindow, MaxImWithTheSkyEngineCreatesTheImageDocumentAndNoPlate)
{
    imaging->cameraXSize = 3072;
    open({{"ImagingProgram", 1}, {"AstrometricEngine", 1}, {"Catalog", 2}});
    window->cmdImageLink->click();
    // MaxIm's camera is created and then an image document for the TheSky engine, with no plate
    // object.
    EXPECT_EQ(sky->calls(QStringLiteral("CreateObject")),
              QStringList({"CreateObject(MaxIm.CCDCamera)", "CreateObject(CCDSoft.Image)"}));
    EXPECT_EQ(sky->calls(QStringLiteral("Camera.")).mid(0, 4),
              QStringList({"Camera.disableautoshutdown=True", "Camera.linkenabled=True", "Camera.Cameraxsize",
                           "Camera.Cameraysize"}));
    // The log opens with a blank line and then the start banner.
    EXPECT_EQ(log().mid(0, 2), QStringList({"", "********START IMAGE LINK AND SYNCH**********"}));
}

TEST_F(UtilitiesWindow, SynchronizeDisablesItselfWithoutTheSky)
{
    open();
    // With the sky objects released, Synchronize disables itself on click without showing a
    // prompt.
    TheSkyAutomation::ReleaseObjects();
    window->cmdSynchronize->click();
    EXPECT_FALSE(window->cmdSynchronize->isEnabled());
    EXPECT_TRUE(prompts.boxes.isEmpty());
    window->cmdAlignCCD->click(); // stops at its catalog check
    EXPECT_FALSE(window->cmdSynchronize->isEnabled());
}

TEST_F(UtilitiesWindow, EngineSwitchedDuringAnExposureEndsTheRunThroughItsErrorTail)
{
    // A saved image whose header carries RA and Dec, returned when the saved-image run asks for a
    // file.
    prompts.chosenFile = dataDir.filePath(QStringLiteral("saved.fit"));
    FakeImaging::WriteFits(*prompts.chosenFile, {QStringLiteral("OBJCTRA = '05 30 00.0'"), QStringLiteral("OBJCTDEC = '-12 15 00.0'")});
    const std::pair<const char *, const char *> cases[] = {
        {"cmdAlignCCD", "Error:  "}, {"cmdImageLink", "Error:  "}, {"cmdSavedImage", "ERROR:  "}};
    for (const auto &[button, prefix] : cases) {
        // MaxIm DL with PinPoint has no image document for the TheSky engine to open.
        open({{"ImagingProgram", 1}, {"AstrometricEngine", 0}, {"CatalogPath", QStringLiteral("/cat")}});
        // Switching the engine mid-exposure makes the run reach an object that is not set.
        imaging->onExposure = [this] { window->optAstro[1]->click(); };
        WidgetInput::click(window.get(), button);
        const QStringList lines = log();
        // The error is the third-to-last log line, and the END banner follows it.
        EXPECT_EQ(lines.mid(lines.size() - 3, 1), QStringList(prefix + VbError::objectNotSet().description())) << button;
        EXPECT_TRUE(lines.at(lines.size() - 2).startsWith(QStringLiteral("********END"))) << button;
        EXPECT_TRUE(window->cmdAlignCCD->isEnabled() && !window->cmdAbort->isEnabled()) << button;
        window.reset();
    }
}

TEST_F(UtilitiesWindow, ASecondClickOrACloseDuringObjectCreationStartsNoOtherRun)
{
    open({{"CatalogPath", QStringLiteral("/cat")}});
    window->show();
    // The camera's creation serves events: two clicks and a close land there.
    imaging->onCreation = [this](const QString &) {
        imaging->onCreation = nullptr;
        window->cmdAlignCCD->click();
        window->cmdSavedImage->click();
        window->close();
    };
    window->cmdAlignCCD->click();
    // Only one start banner is logged: the nested clicks start nothing, and the close aborts the
    // running one.
    EXPECT_EQ(log(), QStringList({"", "********START ALIGN CAMERA**********", "Align Camera Aborted",
                                  "********END ALIGN CAMERA**********", ""}));
    EXPECT_FALSE(window->isVisible() || Module().thesky.UtilitiesFormOpen);
}

TEST_F(UtilitiesWindow, ARunHoldsItsButtonsAndClosingAbortsItFirst)
{
    imaging->notDonePolls = -1; // the exposure never ends
    open({{"CatalogPath", QStringLiteral("/cat")}});
    QStringList during;
    // On the program's clock, so the test clock's skips cannot run the exposure wait past it.
    ClockTimer pressClose;
    pressClose.setSingleShot(true);
    // Fires while the never-ending exposure is waiting, then records the button states and closes
    // the window.
    QObject::connect(&pressClose, &ClockTimer::timeout, window.get(), [&] {
        for (QPushButton *b : {window->cmdAlignCCD, window->cmdImageLink, window->cmdSavedImage,
                               window->cmdSynchronize, window->cmdAbort})
            during << QString::number(b->isEnabled());
        window->close();
        // Reads the pointer right after the close, while the run is still unwinding.
        during << QString::number(Screen::MousePointer());
    });
    pressClose.start(100);
    window->cmdAlignCCD->click();
    // The four run buttons are disabled and Abort is enabled during the run.
    EXPECT_EQ(during, QStringList({"0", "0", "0", "0", "1", "11"}));
    EXPECT_EQ(log().mid(2), QStringList({"Taking image", "Align Camera Aborted", "********END ALIGN CAMERA**********", ""}));
    // Closing sends the camera exactly one abort.
    EXPECT_EQ(sky->calls(QStringLiteral("Camera.Abort")), QStringList({"Camera.Abort"}));
    EXPECT_EQ(Screen::MousePointer(), Screen::vbDefault);
    EXPECT_FALSE(Module().thesky.UtilitiesFormOpen); // closed once the run had ended
    // Once the run has ended, Align is enabled again.
    EXPECT_TRUE(window->cmdAlignCCD->isEnabled());
}

} // namespace
