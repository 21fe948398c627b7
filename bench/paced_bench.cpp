// A focuser move on a line paced as at 9600 baud (960 bytes a second each way), no main
// window: four outside Focuser clients, each on a bus connection of its own, read IsMoving
// every 100 ms (never more than one call in flight each); the first of them moves the focuser
// for about 15 s, and all go on for 5 s (or as given) after it stopped. Prints, per client,
// how long after the simulated focuser truly stopped IsMoving first read False (and any False
// read during the move); then, while moving and after the stop, the bytes a second the
// program's queries asked the controller to send, the " Q " queries a second and vkm's share
// of a core.
//
// Runs vkm on a bus daemon of its own:
//   build/bench/paced_bench build/src/app/vkm [seconds after the stop, 5 unless given]
#include "platform/Wait.h"
#include "support/ControllerSimulator.h"
#include "support/CpuTime.h"
#include "support/PollingClients.h"
#include "support/SimulatorReports.h"
#include "support/SimulatorThread.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int CallTimeoutMs = 60000;
constexpr int ClientCount = 4;
constexpr int PeriodMs = 100;
constexpr int StepsPer10Ms = 10; // 1000 steps a second
constexpr int Target = 15000;    // from 0: about 15 s
const QString ProgId = QStringLiteral("VUZA_VU.Focuser");

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What the simulated controller saw, counted on its thread.
struct Line
{
    std::atomic<qint64> answerBytes{0}; // what the queries asked it to send
    std::atomic<qint64> statusQueries{0};
    std::atomic<qint64> stoppedNs{0}; // when the focuser stopped after moving; 0 before
    std::atomic<qint64> answerBytesAtStop{0};
    std::atomic<qint64> statusQueriesAtStop{0};
};

// The bytes of the simulator's answer to query `letter` now.
qint64 answerSize(const ControllerSimulator &sim, QChar letter)
{
    qint64 bytes = 0;
    for (const QString &code : SimulatorReports::queries().value(letter))
        bytes += code.size() + 1 + std::max<qsizetype>(sim.value(code).size(), 1) + 1; // "<code> <value> "
    return bytes;
}

QVariant noArgs()
{
    return QVariant::fromValue(QVariantList());
}

struct Client
{
    explicit Client(const QString &address, int index)
        : name(QStringLiteral("paced-%1").arg(index)), bus(QDBusConnection::connectToBus(address, name))
    {
    }
    ~Client()
    {
        bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(name);
    }

    QDBusMessage message(const QString &objectPath, const QString &interface, const QString &member, const QVariantList &args) const
    {
        QDBusMessage m = QDBusMessage::createMethodCall(ProgId, objectPath, interface, member);
        m.setArguments(args);
        return m;
    }
    QDBusMessage dispatch(const QString &member, const QVariantList &args) const
    {
        return message(path, QStringLiteral("automation.Dispatch"), member, args);
    }

    // Sends `m`; `done` gets the reply, the round trip in ms and when the reply came.
    void send(const QDBusMessage &m, std::function<void(const QDBusMessage &, double, qint64)> done)
    {
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(m, CallTimeoutMs));
        const qint64 sent = nowNs();
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, sent, done] {
            const qint64 came = nowNs();
            done(watcher->reply(), double(came - sent) / 1e6, came);
            watcher->deleteLater();
        });
    }

    QString name;
    QDBusConnection bus;
    QString path;
    bool linked = false;
    bool inFlight = false;
    std::vector<double> callMs;
    QStringList failures;
    qint64 firstFalseNs = 0; // the first False read by a call sent after the move was
    int falseWhileMoving = 0;
};

bool readsTrue(const QDBusMessage &reply)
{
    QVariant value = reply.arguments().value(0);
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value.toInt() != 0;
}

struct Rates
{
    double seconds = 0;
    double bytesPerSecond = 0;
    double queriesPerSecond = 0;
    double cpuPercent = 0;
};

Rates rates(double seconds, qint64 bytes, qint64 queries, long cpuTicks)
{
    return {seconds, double(bytes) / seconds, double(queries) / seconds, double(cpuTicks) / double(sysconf(_SC_CLK_TCK)) / seconds * 100};
}

void printRates(const char *phase, const Rates &r)
{
    std::printf("%s (%.1f s): queries asked for %.0f B/s (the line carries 960), %.1f \" Q \" a second, vkm %.1f %% of a core\n", phase,
                r.seconds, r.bytesPerSecond, r.queriesPerSecond, r.cpuPercent);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: paced_bench <path of vkm> [seconds after the stop]\n");
        return 2;
    }
    const int afterStopMs = (argc > 2 ? std::atoi(argv[2]) : 5) * 1000;
    Line line;
    SimulatorThread simulator;
    simulator.run([&line](ControllerSimulator &sim) {
        sim.setLinePacing(9600);
        sim.setFocuserSpeed(StepsPer10Ms);
        QObject::connect(&sim, &ControllerSimulator::commandReceived, &sim, [&line, &sim](const QString &command) {
            if (command.size() != 1 || !SimulatorReports::queries().contains(command.front()))
                return;
            line.answerBytes += answerSize(sim, command.front());
            if (command == QLatin1String("Q"))
                ++line.statusQueries;
        });
        // The motor's stop, as near as a 1 ms timer on this thread sees it.
        auto *watch = new QTimer(&sim);
        watch->setTimerType(Qt::PreciseTimer);
        QObject::connect(watch, &QTimer::timeout, &sim, [&line, &sim, wasMoving = false]() mutable {
            const bool moving = sim.focuserMoving();
            if (wasMoving && !moving && line.stoppedNs == 0) {
                line.answerBytesAtStop = line.answerBytes.load();
                line.statusQueriesAtStop = line.statusQueries.load();
                line.stoppedNs = nowNs();
            }
            wasMoving = moving;
        });
        watch->start(1);
    });

    // The bus and vkm; the objects PollingClients makes of its own stay unlinked and quiet.
    PollingClients vkm(simulator.devicePath(), QString::fromLocal8Bit(argv[1]), false);
    if (!vkm.startError().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(vkm.startError()));
        return 1;
    }
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < ClientCount; ++i) {
        auto client = std::make_unique<Client>(vkm.busAddress(), i + 1);
        const QDBusMessage created = client->bus.call(
            client->message(QStringLiteral("/"), QStringLiteral("automation.ClassFactory"), QStringLiteral("CreateInstance"), {ProgId}),
            QDBus::Block, CallTimeoutMs);
        client->path = created.arguments().value(0).value<QDBusObjectPath>().path();
        if (client->path.isEmpty()) {
            std::fprintf(stderr, "Focuser %d not created: %s\n", i + 1, qPrintable(created.errorMessage()));
            return 1;
        }
        clients.push_back(std::move(client));
    }

    // All link at once.
    for (auto &client : clients) {
        Client *c = client.get();
        c->send(c->dispatch(QStringLiteral("PutProperty"), {QStringLiteral("Connected"), noArgs(), QVariant::fromValue(QDBusVariant(true))}),
                [c](const QDBusMessage &reply, double, qint64) {
                    c->linked = reply.type() == QDBusMessage::ReplyMessage;
                    if (!c->linked)
                        c->failures << QStringLiteral("Connected: ") + reply.errorMessage();
                });
    }
    const auto all = [&](bool (*holds)(const Client &)) {
        return std::all_of(clients.begin(), clients.end(), [holds](const auto &c) { return holds(*c); });
    };
    Wait::Until(CallTimeoutMs, [&] { return all([](const Client &c) { return c.linked || !c.failures.isEmpty(); }); });
    if (!all([](const Client &c) { return c.linked; })) {
        for (const auto &c : clients)
            for (const QString &failure : c->failures)
                std::printf("%s failed: %s\n", qPrintable(c->name), qPrintable(failure));
        return 1;
    }

    qint64 moveAnsweredNs = 0; // IsMoving calls sent after it count
    QTimer poll;
    poll.setInterval(PeriodMs);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (auto &client : clients) {
            Client *c = client.get();
            if (c->inFlight)
                continue;
            c->inFlight = true;
            const bool afterMove = moveAnsweredNs != 0;
            c->send(c->dispatch(QStringLiteral("GetProperty"), {QStringLiteral("IsMoving"), noArgs()}),
                    [c, afterMove, &line](const QDBusMessage &reply, double ms, qint64 came) {
                        c->inFlight = false;
                        c->callMs.push_back(ms);
                        if (reply.type() != QDBusMessage::ReplyMessage) {
                            c->failures << QStringLiteral("IsMoving: ") + reply.errorMessage();
                            return;
                        }
                        if (!afterMove || readsTrue(reply))
                            return;
                        if (line.stoppedNs == 0)
                            ++c->falseWhileMoving;
                        else if (c->firstFalseNs == 0)
                            c->firstFalseNs = came;
                    });
        }
    });
    poll.start();
    Wait::For(2000); // polling settles

    const long cpuAtMove = processCpuTicks(vkm.vkmPid());
    const qint64 bytesAtMove = line.answerBytes, queriesAtMove = line.statusQueries;
    const qint64 moveSentNs = nowNs();
    Client &mover = *clients.front();
    const QVariantList moveArgs{QVariant::fromValue(QDBusVariant(Target))};
    mover.send(mover.dispatch(QStringLiteral("Invoke"), {QStringLiteral("Move"), QVariant::fromValue(moveArgs)}),
               [&](const QDBusMessage &reply, double, qint64 came) {
                   moveAnsweredNs = came;
                   if (reply.type() != QDBusMessage::ReplyMessage)
                       mover.failures << QStringLiteral("Move: ") + reply.errorMessage();
               });
    const bool stopped = Wait::Until(Target / StepsPer10Ms * 10 * 3, [&] { return line.stoppedNs != 0; });
    const long cpuAtStop = processCpuTicks(vkm.vkmPid());
    Wait::For(afterStopMs);
    poll.stop();
    const qint64 endNs = nowNs();
    const long cpuAtEnd = processCpuTicks(vkm.vkmPid());
    const qint64 bytesAtEnd = line.answerBytes, queriesAtEnd = line.statusQueries;
    Wait::Until(CallTimeoutMs, [&] { return all([](const Client &c) { return !c.inFlight; }); });
    if (!stopped) {
        std::printf("the focuser did not stop in time\n");
        return 1;
    }

    bool failed = false;
    for (const auto &c : clients) {
        for (const QString &failure : c->failures)
            std::printf("%s failed: %s\n", qPrintable(c->name), qPrintable(failure));
        failed = failed || !c->failures.isEmpty();
        const auto p = [&](double share) { return PollingClients::percentile(c->callMs, share); };
        QString late = QStringLiteral("never read False");
        if (c->firstFalseNs != 0)
            late = QStringLiteral("first read False %1 ms after the stop").arg(double(c->firstFalseNs - line.stoppedNs) / 1e6, 0, 'f', 0);
        std::printf("%s%s: %s; %d False while moving; %zu calls, median %.1f ms, 99%% %.1f ms, max %.1f ms\n", qPrintable(c->name),
                    c.get() == &mover ? " (moved)" : "", qPrintable(late), c->falseWhileMoving, c->callMs.size(), p(0.5), p(0.99), p(1.0));
    }
    const double movingSeconds = double(line.stoppedNs - moveSentNs) / 1e9;
    printRates("moving",
               rates(movingSeconds, line.answerBytesAtStop - bytesAtMove, line.statusQueriesAtStop - queriesAtMove, cpuAtStop - cpuAtMove));
    printRates("after the stop", rates(double(endNs - line.stoppedNs) / 1e9, bytesAtEnd - line.answerBytesAtStop,
                                       queriesAtEnd - line.statusQueriesAtStop, cpuAtEnd - cpuAtStop));
    return failed ? 1 : 0;
}
