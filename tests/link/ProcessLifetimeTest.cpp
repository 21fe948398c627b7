#include "link/ModuleState.h"
#include "link/Serial.h"
#include "link/connector.h"
#include "platform/DataFolder.h"
#include "platform/PostedBoxes.h"
#include "platform/SystemTimer.h"
#include "platform/VbFiles.h"
#include "platform/Wait.h"

#include "support/ControllerSimulator.h"
#include "support/RecordingPrompts.h"
#include "support/TestClock.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QCloseEvent>
#include <QWidget>
#include <QProcess>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

// Each case ends its process, so it runs in a child: the death-test machinery checks the
// exit code and what the child printed before it ended.
class ProcessLifetime : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ProcessLifetime, OnlyTheLastHolderEndsTheProcessWithCodeZero)
{
    EXPECT_EXIT(
        {
            Main();
            auto focuser = std::make_unique<connector>();
            auto rotator = std::make_unique<connector>();
            auto window = std::make_unique<connector>();
            if (focuser->Class() != window->Class() || !focuser->Class())
                std::_Exit(3);
            // Past the count a holder is refused; the count stays that of the holders alive.
            auto more = std::make_unique<std::vector<connector>>(INT16_MAX - 3);
            try {
                connector past;
            } catch (const VbError &refused) {
                std::fprintf(stderr, "refused %d %s, ", refused.number(), qPrintable(refused.description()));
            }
            more.reset();
            focuser.reset();
            rotator.reset();
            std::fprintf(stderr, "alive with %d holder\n", Module().link.ClientCount);
            window.reset();
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(0), "refused 6 Overflow: 32767 objects already hold the link, alive with 1 holder");
}

TEST_F(ProcessLifetime, TheEndClosesTheDataLogAndKillsItsTimer)
{
    const QString log = DataFolder::file(QStringLiteral("lifetime-test.csv"));
    QFile::remove(log);
    EXPECT_EXIT(
        {
            auto holder = std::make_unique<connector>();
            ModuleState &m = Module();
            m.tools.LogFileNumber = VbFiles::FreeFile();
            VbFiles::Open(m.tools.LogFileNumber, log, VbFiles::Mode::Output);
            VbFiles::Print(m.tools.LogFileNumber, QStringLiteral("Time,Ambient\r\n12:00:00,68.12\r\n"));
            m.tools.LogTimerId = int32_t(SystemTimer::SetTimer(1000, [] {}));
            holder.reset();
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(0), "");
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("Time,Ambient\r\n12:00:00,68.12\r\n"));
}

// A window whose procedure ignores `busy` closes, then says what it put back and closes.
struct ProcedureWindow : QWidget
{
    explicit ProcedureWindow(int busy) : busy(busy) { EndsBeforeProcess(this); }
    void closeEvent(QCloseEvent *event) override
    {
        if (busy-- > 0)
            return std::fprintf(stderr, "still running, "), event->ignore();
        PostedBoxes::Application().post(QStringLiteral("put back"), 0);
    }
    int busy;
};

// The last holder's end closes each window with a procedure under way and ends the process
// once all are closed and what they said is said, returning meanwhile; a holder that comes
// first calls the end off (exit code 5: the process lived on).
TEST_F(ProcessLifetime, TheEndWaitsForEveryProcedureToEndByItsOwnWayOut)
{
    const std::tuple<int, bool, int, const char *> cases[] = {
        {0, false, 0, "\\| released, box put back, $"},
        {2, false, 0, "\\| still running, released, still running, box put back, $"},
        {1, true, 5, "\\| still running, released, lived on$"},
    };
    for (const auto &[busy, holderComes, code, said] : cases) {
        EXPECT_EXIT(
            {
                TestClock clock;
                RecordingPrompts prompts;
                prompts.answer = [](const MessageBoxRequest &box) { return (std::fprintf(stderr, "box %s, ", qPrintable(box.prompt)), 1); };
                std::fprintf(stderr, "| ");
                ProcedureWindow window(busy);
                window.show();
                std::make_unique<connector>().reset();
                std::fprintf(stderr, "released, ");
                auto next = holderComes ? std::make_unique<connector>() : nullptr;
                Wait::For(5000);
                std::fprintf(stderr, "lived on");
                std::_Exit(5);
            },
            ::testing::ExitedWithCode(code), said);
    }
}

TEST(StartRoutine, StartedByHandTheProgramStaysWithoutAWindowOrAnOpenPort)
{
    ControllerSimulator sim;
    QProcess vkm;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VKM_COM1"), sim.devicePath());
    // Off the bus: tests running beside this one must not reach this program by its names.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/vkm-test-no-bus"));
    vkm.setProcessEnvironment(env);
    vkm.start(QStringLiteral(VKM_EXECUTABLE), {});
    ASSERT_TRUE(vkm.waitForStarted(5000));
    EXPECT_FALSE(vkm.waitForFinished(700)) << "vkm ended by itself";
    EXPECT_EQ(vkm.state(), QProcess::Running);
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(vkm.processId()));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        EXPECT_NE(fd.symLinkTarget(), sim.devicePath());
    EXPECT_TRUE(sim.received().isEmpty());
    vkm.kill();
    vkm.waitForFinished(5000);
}

namespace {

// A bus of its own that starts vkm for calls to its names, in an environment with no display.
struct ActivatingBus
{
    explicit ActivatingBus(const QString &device)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("VKM_COM1"), device);
        daemon.setProcessEnvironment(env);
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=" VKM_BUS_CONFIG), QStringLiteral("--nofork"),
                                                     QStringLiteral("--print-address=1")});
        if (daemon.waitForReadyRead(10000))
            address = QString::fromLocal8Bit(daemon.readLine()).trimmed();
    }
    ~ActivatingBus()
    {
        daemon.kill();
        daemon.waitForFinished(5000);
    }
    // Calls `name` on a connection of its own; the program the call started, by its id.
    qint64 activate(const QString &connectionName)
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName);
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("VUZA_VU.Focuser"), QStringLiteral("/"),
                                                QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")));
        const qint64 pid = bus.interface()->servicePid(QStringLiteral("VUZA_VU.Focuser")).value();
        return pid;
    }
    QProcess daemon;
    QString address;
};

// Ended: no process, or one that only waits for its parent to read its exit.
bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

bool endsWithin(qint64 pid, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!ended(pid) && waited.elapsed() < ms)
        QThread::msleep(50); // another process: nothing of ours to serve meanwhile
    return ended(pid);
}

} // namespace

TEST(StartRoutine, ActivatedWithoutADisplayItServesRefusesWindowsAndEndsUnheldOrWithItsBus)
{
    ControllerSimulator sim;
    ActivatingBus bus(sim.devicePath());
    ASSERT_FALSE(bus.address.isEmpty());

    // The example of the README, on one connection: link, move, read back.
    QProcess example;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    example.setProcessEnvironment(env);
    example.start(QStringLiteral(VKM_EXAMPLE_CLIENT), {});
    ASSERT_TRUE(Wait::Until(60000, [&] { return example.state() == QProcess::NotRunning; }));
    EXPECT_EQ(example.exitCode(), 0) << example.readAllStandardError().constData();
    EXPECT_EQ(example.readAllStandardOutput(), QByteArray("object /objects/1\nposition 0\nposition 2000\n"));

    // The example's server gave up its names before it answered the release: a create
    // starts another one. A create sent with the release that ends a server is refused, or
    // reaches the next server.
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("headless-client"));
    QDBusMessage create = QDBusMessage::createMethodCall(QStringLiteral("VUZA_VU.Focuser"), QStringLiteral("/"),
                                                         QStringLiteral("automation.ClassFactory"), QStringLiteral("CreateInstance"));
    create << QStringLiteral("VUZA_VU.Focuser");
    const QString ending = QStringLiteral("The server is ending: create the object again");
    QString path;
    for (int round = 0; round < 100 && !HasFailure(); ++round) {
        QDBusMessage late;
        if (!path.isEmpty()) {
            QDBusPendingCall released = client.asyncCall(QDBusMessage::createMethodCall(
                QStringLiteral("VUZA_VU.Focuser"), path, QStringLiteral("automation.Dispatch"), QStringLiteral("Release")));
            late = client.call(create, QDBus::BlockWithGui, 60000);
            released.waitForFinished();
            EXPECT_EQ(released.reply().type(), QDBusMessage::ReplyMessage);
            // Served by a new server (whose object the next round releases) or refused by the ending one: never no reply.
            EXPECT_TRUE(late.type() == QDBusMessage::ReplyMessage || late.errorMessage() == ending) << qPrintable(late.errorMessage());
        }
        if (late.type() != QDBusMessage::ReplyMessage)
            late = client.call(create, QDBus::BlockWithGui, 60000);
        path = late.arguments().value(0).value<QDBusObjectPath>().path();
        ASSERT_FALSE(path.isEmpty());
    }
    // A window member names the missing display.
    QDBusMessage show = QDBusMessage::createMethodCall(QStringLiteral("VUZA_VU.Focuser"), path, QStringLiteral("automation.Dispatch"),
                                                       QStringLiteral("Invoke"));
    show << QStringLiteral("ShowForm") << QVariant::fromValue(QVariantList{QVariant::fromValue(QDBusVariant(int(2)))});
    const QDBusMessage refused = client.call(show, QDBus::BlockWithGui, 60000);
    EXPECT_EQ(refused.errorMessage(), QStringLiteral("No display to show a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)"));
    const qint64 held = client.interface()->servicePid(QStringLiteral("VUZA_VU.Focuser")).value();
    client = QDBusConnection(QString()); // the connection closes only when no handle to it is left
    QDBusConnection::disconnectFromBus(QStringLiteral("headless-client"));
    EXPECT_TRUE(endsWithin(held, 5000)) << "the last client left";

    // Started for a call that made no object: it ends by itself. A create that reaches it
    // as its end falls due (held up behind pings that keep its reader busy) is refused, or
    // served by it with its names kept.
    const qint64 unclaimed = bus.activate(QStringLiteral("introspecting-client"));
    ASSERT_GT(unclaimed, 0);
    QElapsedTimer sinceStart;
    sinceStart.start();
    EXPECT_FALSE(endsWithin(unclaimed, 2000));
    ::kill(pid_t(unclaimed), SIGSTOP);
    QThread::msleep(std::max<qint64>(0, 10200 - sinceStart.elapsed()));
    QDBusConnection late(QStringLiteral("introspecting-client"));
    for (int ping = 0; ping < 1000; ++ping)
        late.send(QDBusMessage::createMethodCall(QStringLiteral("VUZA_VU.Focuser"), QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    QDBusPendingCall lateCreate = late.asyncCall(create, 60000);
    const QString owner = late.interface()->serviceOwner(QStringLiteral("VUZA_VU.Focuser")); // the create is routed
    ::kill(pid_t(unclaimed), SIGCONT);
    lateCreate.waitForFinished();
    EXPECT_TRUE(lateCreate.reply().errorMessage() == ending || late.interface()->serviceOwner(QStringLiteral("VUZA_VU.Focuser")).value() == owner);
    late = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(QStringLiteral("introspecting-client"));
    EXPECT_TRUE(endsWithin(unclaimed, 5000)) << "nobody holds it";

    // The same, but the bus goes first.
    const qint64 orphan = bus.activate(QStringLiteral("introspecting-client-2"));
    ASSERT_GT(orphan, 0);
    bus.daemon.kill();
    EXPECT_TRUE(endsWithin(orphan, 4000)) << "its bus is gone";
    QDBusConnection::disconnectFromBus(QStringLiteral("introspecting-client-2"));
}
