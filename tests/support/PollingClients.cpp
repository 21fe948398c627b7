/*
 * Starts a private dbus-daemon, then vkm with that bus address and the device path in its
 * environment. It waits until vkm owns all four service names, and has each Client, on its own
 * named connection, create one object through the class factory. If asked, it also has the
 * Focuser's object show the main window. run() sends PutProperty Connected on every client, then a
 * timer sends GetProperty for each linked client with no call pending; callbacks fill a Result
 * shared by reference. A setup failure stops the constructor early and is kept in m_startError.
 */
#include "support/PollingClients.h"

#include "platform/Wait.h"
#include "support/ControllerSimulator.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace {

// Serves both as each D-Bus call's timeout and as how long run() waits for polls still pending.
constexpr int CallTimeoutMs = 60000;

// An empty QVariantList, passed where GetProperty and PutProperty take their list argument.
QVariant noArgs()
{
    return QVariant::fromValue(QVariantList());
}

} // namespace

struct PollingClients::Client
{
    // Each ProgID gives its own connection name, so the four clients never share a connection.
    Client(const QString &address, const QString &progId, const QString &property)
        : progId(progId), property(property), bus(QDBusConnection::connectToBus(address, QStringLiteral("polling-") + progId))
    {
    }
    ~Client()
    {
        // Qt closes a named connection only once no QDBusConnection refers to it, so this copy is
        // released before disconnectFromBus.
        bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(QStringLiteral("polling-") + progId);
    }

    QDBusMessage message(const QString &objectPath, const QString &interface, const QString &method, const QVariantList &args) const
    {
        QDBusMessage m = QDBusMessage::createMethodCall(progId, objectPath, interface, method);
        m.setArguments(args);
        return m;
    }

    // Sends `m`; `done` gets the reply and the round trip in ms.
    void send(const QDBusMessage &m, std::function<void(const QDBusMessage &, double)> done)
    {
        // The watcher deletes itself after its one finished signal; the timer starts once
        // asyncCall has returned, so the send is not counted.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(m, CallTimeoutMs));
        QElapsedTimer started;
        started.start();
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, started, done] {
            done(watcher->reply(), double(started.nsecsElapsed()) / 1e6);
            watcher->deleteLater();
        });
    }

    QString progId;
    QString property;
    QDBusConnection bus;
    // Set from CreateInstance's reply; linked turns true once Connected was put, and inFlight
    // keeps one poll per client at a time.
    QString path;
    bool linked = false;
    bool inFlight = false;
};

PollingClients::PollingClients(ControllerSimulator &sim, const QString &vkmExecutable, bool mainWindow)
    : PollingClients(sim.devicePath(), vkmExecutable, mainWindow)
{
}

PollingClients::PollingClients(const QString &devicePath, const QString &vkmExecutable, bool mainWindow)
{
    // A bus of their own: tests running beside this one activate vkm by the same names.
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                               QStringLiteral("--print-address=1")});
    // With --print-address=1 the daemon writes its address on stdout, so the first line read is
    // the address.
    if (!m_bus.waitForReadyRead(10000)) {
        m_startError = QStringLiteral("no private bus: ") + m_bus.errorString();
        return;
    }
    m_address = QString::fromLocal8Bit(m_bus.readLine()).trimmed();
    // Used only to ask the daemon who owns the service names; the destructor disconnects it by
    // this name.
    const QDBusConnection control = QDBusConnection::connectToBus(m_address, QStringLiteral("polling-control"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VKM_COM1"), devicePath);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    m_vkm.setProcessEnvironment(env);
    m_vkm.start(vkmExecutable, {});
    const QStringList names = {QStringLiteral("VUZA_VU.Focuser"), QStringLiteral("VUZA_VU.Rotator"),
                               QStringLiteral("VUZA_VU.Temperature"), QStringLiteral("VUZA_VU.Stepper")};
    QDBusConnectionInterface *bus = control.interface();
    const auto owned = [&] {
        return std::all_of(names.begin(), names.end(), [bus](const QString &n) { return bus->isServiceRegistered(n).value(); });
    };
    // The bus's name table changes with no event here: ask again and again.
    QElapsedTimer waited;
    waited.start();
    // Checks every 20 ms for up to 10 s; owned() is asked again below because the loop also ends
    // on timeout.
    while (!owned() && waited.elapsed() < 10000)
        Wait::For(20);
    if (!owned()) {
        m_startError = QStringLiteral("vkm did not take its bus names");
        return;
    }
    // Parallel to names: client i reads properties[i], so the Focuser and Rotator both read
    // Position.
    const QStringList properties = {QStringLiteral("Position"), QStringLiteral("Position"), QStringLiteral("AmbientTemp"),
                                    QStringLiteral("Stepper1Position")};
    for (int i = 0; i < names.size(); ++i) {
        auto client = std::make_unique<Client>(m_address, names[i], properties[i]);
        // CreateInstance takes the ProgID; on an error reply there is no first argument and the
        // path comes out empty. Clients already made stay in m_clients for the destructor.
        const QDBusMessage created = client->bus.call(
            client->message(QStringLiteral("/"), QStringLiteral("automation.ClassFactory"), QStringLiteral("CreateInstance"), {names[i]}),
            QDBus::BlockWithGui, CallTimeoutMs);
        client->path = created.arguments().value(0).value<QDBusObjectPath>().path();
        if (client->path.isEmpty()) {
            m_startError = names[i] + QStringLiteral(" not created: ") + created.errorMessage();
            return;
        }
        m_clients.push_back(std::move(client));
    }
    if (!mainWindow)
        return;
    // The Focuser, because names lists it first.
    Client &focuser = *m_clients.front();
    const QDBusMessage shown = focuser.bus.call(
        focuser.message(focuser.path, QStringLiteral("automation.Dispatch"), QStringLiteral("Invoke"),
                        {QStringLiteral("ShowForm"), QVariant::fromValue(QVariantList{QVariant::fromValue(QDBusVariant(int(2)))})}),
        QDBus::BlockWithGui, CallTimeoutMs);
    if (shown.type() != QDBusMessage::ReplyMessage)
        m_startError = QStringLiteral("ShowForm(2): ") + shown.errorMessage();
}

PollingClients::~PollingClients()
{
    m_clients.clear(); // leaving the bus ends the objects; the main window still holds vkm
    // Each process is killed, not asked to quit, and given up to 5 s to end.
    m_vkm.kill();
    m_vkm.waitForFinished(5000);
    QDBusConnection::disconnectFromBus(QStringLiteral("polling-control"));
    m_bus.kill();
    m_bus.waitForFinished(5000);
}

// The callbacks write into result by reference, so the wait at the end must outlast every pending
// poll before result is returned.
PollingClients::Result PollingClients::run(int durationMs, int periodMs)
{
    Result result;
    for (auto &client : m_clients) {
        Client *c = client.get();
        c->send(c->message(c->path, QStringLiteral("automation.Dispatch"), QStringLiteral("PutProperty"),
                           {QStringLiteral("Connected"), noArgs(), QVariant::fromValue(QDBusVariant(true))}),
                [c, &result](const QDBusMessage &reply, double) {
                    if (reply.type() == QDBusMessage::ReplyMessage)
                        c->linked = true;
                    else
                        result.failures << c->progId + QStringLiteral(" Connected: ") + reply.errorMessage();
                });
    }
    QTimer poll;
    poll.setInterval(periodMs);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (auto &client : m_clients) {
            Client *c = client.get();
            // A client whose Connected reply has not come, or whose last poll is pending, skips
            // this tick: a slow reply lowers its rate instead of queuing calls.
            if (!c->linked || c->inFlight)
                continue;
            c->inFlight = true;
            c->send(c->message(c->path, QStringLiteral("automation.Dispatch"), QStringLiteral("GetProperty"), {c->property, noArgs()}),
                    [c, &result](const QDBusMessage &reply, double ms) {
                        c->inFlight = false;
                        // Failed polls are timed too, so callMs counts every finished poll.
                        result.callMs.push_back(ms);
                        if (reply.type() != QDBusMessage::ReplyMessage)
                            result.failures << c->progId + QLatin1Char(' ') + c->property + QStringLiteral(": ") + reply.errorMessage();
                    });
        }
    });
    poll.start();
    Wait::For(durationMs);
    poll.stop();
    // The calls still in flight finish; their results belong to this run.
    Wait::Until(CallTimeoutMs, [&] {
        return std::none_of(m_clients.begin(), m_clients.end(), [](const auto &c) { return c->inFlight; });
    });
    return result;
}

double PollingClients::percentile(std::vector<double> ms, double share)
{
    if (ms.empty())
        return 0;
    // ms is a copy, so sorting leaves the caller's vector as it was.
    std::sort(ms.begin(), ms.end());
    // Index is floor(share × count), capped at the last: 10 values with share 0.95 give 9.5, so
    // index 9, the largest; share 0.5 gives index 5, the sixth smallest; share 1 gives 10, capped
    // to 9.
    const auto index = std::min(ms.size() - 1, size_t(share * double(ms.size())));
    return ms[index];
}
