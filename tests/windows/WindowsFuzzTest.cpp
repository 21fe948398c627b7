// Damaged and random input into the windows: report streams into every parser of the stream
// at once (the main window, the options window's and the heater wizard's read-back, the four
// automation classes through the port, and the console), and the main and options windows
// opened over damaged driver-key values and stored-position files.
#include "ConsoleFixture.h"
#include "MainWindowFixture.h"

#include "drivers/Focuser.h"
#include "drivers/Rotator.h"
#include "drivers/Stepper.h"
#include "drivers/Temperature.h"
#include "platform/RegistryFile.h"
#include "platform/RegistryStore.h"
#include "settings/StoredPositionFile.h"
#include "settings/frmCal.h"
#include "support/Fuzz.h"
#include "tools/frmSecHeaterWizard.h"

#include <QAction>

namespace {

// Each byte becomes the character of the same code, so high bytes and NULs from the generator
// reach Handle_Received unchanged.
QString latin1(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

// Every box shown says something.
void expectSoundBoxes(RecordingPrompts &prompts)
{
    // A box whose prompt is empty or only whitespace fails the test; clearing afterwards lets each
    // fuzz round judge only the boxes it raised.
    for (const MessageBoxRequest &box : std::as_const(prompts.boxes))
        EXPECT_FALSE(box.prompt.trimmed().isEmpty());
    prompts.boxes.clear();
}


// The value names of the driver key once the defaults are written.
QStringList driverValueNames()
{
    // CheckRegistry runs first so the default values exist before the store file is read.
    CheckRegistry();
    QFile file(RegistryStore::filePath());
    // An unreadable store gives no names, which the caller's check of more than ten names then
    // reports.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    // A value is collected from every key whose path ends with DriverKeyPath, compared without
    // case.
    for (const RegistryKey &key : RegistryFile::parse(file.readAll(), nullptr))
        if (key.path.endsWith(DriverKeyPath, Qt::CaseInsensitive))
            for (const RegistryValue &value : key.values)
                names << value.name;
    return names;
}

void writeData(const QString &name, const QByteArray &bytes)
{
    QFile file(DataFolder::file(name));
    // Truncate keeps a shorter write from leaving the tail of an earlier, longer file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

using MainWindowReportFuzz = MainWindowFixture;

TEST_F(MainWindowReportFuzz, EveryParserOfTheStreamSurvivesDamagedReports)
{
    frmMain *main = openQuiet();
    ASSERT_TRUE(flushTo(QStringLiteral("M1 ")));
    // The calibration window and heater wizard are opened so that their read-back parsers take the
    // same stream as the main window.
    main->findChild<QAction *>(QStringLiteral("mnuTempCal"))->trigger();
    main->mnuSecHeatWiz->trigger();
    ASSERT_NE(CalForm(false), nullptr);
    ASSERT_NE(frmSecHeaterWizard::instance(false), nullptr);
    // These automation objects are alive during the rounds so that they also hold the link.
    Focuser focuser;
    Rotator rotator;
    Temperature temperature;
    Stepper stepper;

    Fuzz::Run(400, [&](Fuzz::Gen &gen) {
        // One round in five sends up to 200 bytes of free text; the others send a stream of 1 to
        // 30 reports.
        const QByteArray stream = gen.chance(0.2) ? gen.text(200) : Fuzz::ReportStream(gen, gen.between(1, 30));
        // Half the rounds cut the stream into 1 to 24 pieces fed straight to the main window; the
        // rest go through the simulated port.
        if (gen.chance(0.5)) {
            for (const QByteArray &chunk : gen.cut(stream, gen.between(1, 24)))
                main->Handle_Received(latin1(chunk));
        } else {
            // Through the port to every holder of the link.
            sim.setRandomChunking(quint32(gen.between(0, 1 << 30)), gen.between(1, 24));
            // The drain wait below grows with the stream: a 200-byte stream gets 2000 + 10 × 200 =
            // 4000 ms.
            sim.sendRaw(stream);
            // A port gathering a trickle takes one lock-stepped chunk a look.
            ASSERT_TRUE(Wait::Until(2000 + 10 * int(stream.size()), [&] { return !sim.hasPendingOutput(); }))
                << "port open " << Module().link.SharedSerial->Connected() << " sent " << sim.received().toStdString()
                << " boxes " << prompts.takePrompts().join(QLatin1Char('|')).toStdString() << " stream " << stream.toHex().constData();
        }
        Wait::For(5);
        expectSoundBoxes(prompts);
        // The damaged input must not have closed or replaced the main window.
        ASSERT_EQ(MainForm(false), main);
        // Clearing the received text keeps each round's failure message to its own traffic.
        sim.clearReceived();
    });

    // The parsers still read sound reports afterwards.
    sim.clearChunking();
    // After the fuzzing, a set-position report padded with spaces and a tab must still show 1234.
    main->Handle_Received(QStringLiteral(" \t :s 1234 "));
    EXPECT_EQ(control<QLabel>(QStringLiteral("lblSet"))->text(), QStringLiteral("1234"));
    temperature.Call(QStringLiteral("Handle_Received"), {Variant(QStringLiteral(" :t1 2150 "))});
}

using ConsoleReportFuzz = ConsoleFixture;

TEST_F(ConsoleReportFuzz, TheConsoleSurvivesDamagedReports)
{
    open();
    // The same mix of streams as the main-window test, over 600 rounds, reaches only the console.
    Fuzz::Run(600, [&](Fuzz::Gen &gen) {
        const QByteArray stream = gen.chance(0.2) ? gen.text(200) : Fuzz::ReportStream(gen, gen.between(1, 30));
        for (const QByteArray &chunk : gen.cut(stream, gen.between(1, 24)))
            form->Handle_Received(latin1(chunk));
        Wait::For(5);
        expectSoundBoxes(prompts);
        ASSERT_EQ(ConsoleForm(false), form);
    });
    // A sound actual-position report must still reach lblActual after the damaged ones.
    feed({QStringLiteral(" \t :a 5 ")});
    EXPECT_EQ(form->lblActual->text(), QStringLiteral("5"));
}

using MainWindowStoredInputFuzz = MainWindowFixture;

TEST_F(MainWindowStoredInputFuzz, TheWindowsOpenOverAnyStoredSettingsAndPositions)
{
    const QString registry = RegistryStore::filePath();
    // The store file is copied aside so that it can be put back once the rounds end.
    QFile::copy(registry, registry + QStringLiteral(".before-fuzz"));
    const QStringList names = driverValueNames();
    ASSERT_GT(names.size(), 10);
    // A sound record padded with 50 zero bytes gives the mutator real structure to damage.
    const QByteArray focusRecord = StoredPositionFile::encode(FocusRecord{QStringLiteral("Moon"), 1234, 21.5f}) + QByteArray(50, '\0');
    Fuzz::Run(200, [&](Fuzz::Gen &gen) {
        // One to four driver values change each round: half become a DWORD number, 40% a number
        // string and 10% up to 300 bytes of text.
        for (int i = gen.between(1, 4); i > 0; --i) {
            const QString name = gen.pick(names);
            if (gen.chance(0.5))
                writeSetting(name, REG_DWORD, QVariant(qint32(gen.number().toLongLong())));
            else if (gen.chance(0.8))
                writeSetting(name, REG_SZ, QVariant(QString::fromLatin1(gen.number())));
            else
                writeSetting(name, REG_SZ, QVariant(QString::fromLatin1(gen.text(300))));
        }
        writeData(StoredPositionFile::FocusFileName, gen.chance(0.5) ? gen.mutate(focusRecord.repeated(3)) : gen.bytes(500));
        // The rotator position file only ever gets 500 random bytes.
        writeData(StoredPositionFile::RotatorFileName, gen.bytes(500));

        frmMain *main = openQuiet();
        Wait::For(5);
        // Opening the calibration window reads the damaged settings a second way.
        main->findChild<QAction *>(QStringLiteral("mnuTempCal"))->trigger();
        Wait::For(5);
        if (frmCal *cal = CalForm(false))
            cal->close();
        closeMain();
        expectSoundBoxes(prompts);
        // Clearing the loaded positions makes each round load only from the files it wrote.
        Module().positions = ModuleState::Positions{};
    });
    // The later tests of this program start from the files they had.
    QFile::remove(DataFolder::file(StoredPositionFile::FocusFileName));
    QFile::remove(DataFolder::file(StoredPositionFile::RotatorFileName));
    QFile::remove(registry);
    QFile::rename(registry + QStringLiteral(".before-fuzz"), registry);
    RegistryStore::resetForTests();
}
