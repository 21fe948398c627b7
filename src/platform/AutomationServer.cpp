/*
 * Serves automation objects over D-Bus. Every method call at or below the factory path reaches
 * handleMessage, which checks the member, its signature and whether the server is closing. It then
 * starts a fiber running createInstance or serve, while Release ends an object directly. Created
 * objects sit in m_objects by path, each with its creator's unique bus name, and m_owners watches
 * those names so that a client leaving the bus loses its objects. Close must come last: it gives
 * up the names, sends held Release replies, then refuses and flushes late calls.
 */
#include "platform/AutomationServer.h"

#include "platform/AutomationWire.h"
#include "platform/CallFiber.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <utility>

namespace {

// Objects get the paths /objects/1, /objects/2 and so on from m_lastObjectId, and handleMessage
// treats any path with this prefix as an object call.
const QString ObjectPathPrefix = QStringLiteral("/objects/");

// Returned by introspect for the factory path; it must match what handleMessage and signatureOf
// accept, since a client reading it learns the contract from it.
const char FactoryXml[] = R"(  <interface name="automation.ClassFactory">
    <method name="CreateInstance">
      <arg name="progId" type="s" direction="in"/>
      <arg name="object" type="o" direction="out"/>
    </method>
  </interface>
)";

// Introspection data for every exported object path; Invoke's result is an array holding zero
// values or one (see serve), and Release takes and returns nothing.
const char DispatchXml[] = R"(  <interface name="automation.Dispatch">
    <method name="GetProperty">
      <arg name="name" type="s" direction="in"/>
      <arg name="args" type="av" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="PutProperty">
      <arg name="name" type="s" direction="in"/>
      <arg name="args" type="av" direction="in"/>
      <arg name="value" type="v" direction="in"/>
    </method>
    <method name="Invoke">
      <arg name="name" type="s" direction="in"/>
      <arg name="args" type="av" direction="in"/>
      <arg name="result" type="av" direction="out"/>
    </method>
    <method name="Release"/>
  </interface>
)";

// The signature each method of the contract takes.
QString signatureOf(const QString &member)
{
    // A call must match exactly: PutProperty sent with just a name and args has signature sav, not
    // savv, and gets InvalidArgs; Release's empty signature matches only a call with no arguments.
    static const QHash<QString, QString> signatures = {
        {QStringLiteral("CreateInstance"), QStringLiteral("s")},
        {QStringLiteral("GetProperty"), QStringLiteral("sav")},
        {QStringLiteral("PutProperty"), QStringLiteral("savv")},
        {QStringLiteral("Invoke"), QStringLiteral("sav")},
        {QStringLiteral("Release"), QString()},
    };
    return signatures.value(member);
}

// The reply `body` makes, or the refusal it throws.
template <typename Body> QDBusMessage answer(const QDBusMessage &call, Body body)
{
    // Turns any exception from body into an error reply, so the call always gets exactly one
    // message back; a VbError keeps its own number, while a standard exception becomes 440 with
    // its what() text.
    try {
        return body();
    } catch (const VbError &error) {
        return AutomationWire::ErrorReply(call, error);
    } catch (const std::exception &error) {
        return AutomationWire::ErrorReply(call, VbError(440, QString::fromLocal8Bit(error.what())));
    } catch (...) {
        // Whatever a member throws, its caller gets an answer.
        return AutomationWire::ErrorReply(call, VbError(440, QStringLiteral("Automation error")));
    }
}

// Sent to each call that arrives once Close has begun.
VbError serverEnding()
{
    return VbError(429, QStringLiteral("The server is ending: create the object again"));
}

// The servers of this process, for its end.
std::vector<AutomationServer *> &servers()
{
    // Registry for CloseAll: each constructor adds its server and each destructor removes it.
    static std::vector<AutomationServer *> all;
    return all;
}

// A call with no interface field is matched by member name alone, since D-Bus lets a call leave
// the interface out.
bool isCall(const QDBusMessage &message, const QString &interface, const QStringList &members)
{
    return (message.interface().isEmpty() || message.interface() == interface) && members.contains(message.member());
}

} // namespace

AutomationServer::AutomationServer(const QDBusConnection &connection)
    : m_connection(connection)
{
    servers().push_back(this);
    m_owners.setConnection(connection);
    // Only departures are watched: releaseOwnedBy runs when a creating client's unique name leaves
    // the bus.
    m_owners.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&m_owners, &QDBusServiceWatcher::serviceUnregistered, this, &AutomationServer::releaseOwnedBy);
    // SubPath sends calls for the factory path and for every path beneath it, each /objects/N
    // included, to handleMessage.
    if (!m_connection.registerVirtualObject(AutomationWire::FactoryPath, this, QDBusConnection::SubPath))
        qWarning("Automation server: cannot serve objects on this bus connection");
    // The connection tells no one when the bus goes; a look each second costs nothing.
    if (m_connection.isConnected()) {
        connect(&m_busCheck, &QTimer::timeout, this, &AutomationServer::checkBus);
        // Started only when the connection is open at construction, so a connection that was never
        // open emits no busClosed.
        m_busCheck.start(1000);
    }
}

void AutomationServer::checkBus()
{
    if (m_connection.isConnected())
        return;
    m_busCheck.stop();
    // The owners are gathered first because releaseOwnedBy erases from m_objects, which would
    // break a loop still walking it.
    QStringList owners;
    for (const auto &[path, exported] : m_objects)
        if (!owners.contains(exported.owner))
            owners << exported.owner;
    for (const QString &owner : std::as_const(owners))
        releaseOwnedBy(owner);
    // Emitted after every object has been released, so a receiver sees ObjectCount at zero.
    emit busClosed();
}

void AutomationServer::releaseNames()
{
    for (const QString &name : std::as_const(m_busNames))
        m_connection.unregisterService(name);
    // Clearing the list means the second caller (Close, then the destructor) unregisters nothing
    // twice.
    m_busNames.clear();
}

bool AutomationServer::StartedByBus()
{
    // The bus gives the programs it starts the address of the bus that started them.
    return !qEnvironmentVariableIsEmpty("DBUS_STARTER_ADDRESS") || !qEnvironmentVariableIsEmpty("DBUS_STARTER_BUS_TYPE");
}

AutomationServer::~AutomationServer()
{
    std::erase(servers(), this);
    // UnregisterTree drops the factory and every object path below it in one step.
    m_connection.unregisterObject(AutomationWire::FactoryPath, QDBusConnection::UnregisterTree);
    releaseNames();
}

void AutomationServer::Close()
{
    // Only the first call acts; the flag also makes handleMessage refuse every call from now on.
    if (m_closing)
        return;
    m_closing = true;
    m_busCheck.stop();
    // The bus answers each release after every call it sent here under that name: from
    // then on such calls start another program, and those before wait in this thread's
    // queue, where the loop below answers them.
    releaseNames();
    // Held Release replies go out only now, after the names are given up, so a client that creates
    // again on receiving one reaches another program.
    sendHeldReplies();
    // Calls by this connection's own name can still come while the answers go out.
    constexpr int MostRounds = 8;
    // Each round delivers the calls queued for this object, which handleMessage refuses and
    // counts; flush then waits until the bus has those refusals. The loop stops after a round that
    // refused nothing, or after 8 rounds even if calls keep coming.
    for (int round = 0; round < MostRounds; ++round) {
        m_refusedWhileClosing = 0;
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        flush();
        if (m_refusedWhileClosing == 0)
            break;
    }
}

void AutomationServer::CloseAll()
{
    for (AutomationServer *server : std::vector<AutomationServer *>(servers()))
        server->Close();
}

AutomationServer &AutomationServer::Session()
{
    // Lives until the process ends, which it does without unwinding.
    static auto *server = new AutomationServer(QDBusConnection::sessionBus());
    return *server;
}

bool AutomationServer::RegisterClass(const QString &progId, DispatchFactory factory)
{
    // Keyed case-folded, so CreateInstance("my.app") finds a class registered as "My.App";
    // registering the same ProgID again replaces its factory.
    m_classes.insert(progId.toCaseFolded(), std::move(factory));
    // The class is stored before the name is asked for, so it stays creatable through other names
    // even when this request fails; the name list compares exactly, and a name already held is not
    // requested again.
    if (m_busNames.contains(progId))
        return true;
    if (!m_connection.registerService(progId))
        return false;
    m_busNames << progId;
    return true;
}

QString AutomationServer::introspect(const QString &path) const
{
    if (path == AutomationWire::FactoryPath)
        return QString::fromLatin1(FactoryXml);
    if (m_objects.count(path))
        return QString::fromLatin1(DispatchXml);
    // Any other path, a released object's included, gets an empty string.
    return QString();
}

bool AutomationServer::handleMessage(const QDBusMessage &message, const QDBusConnection &)
{
    // Signals and replies are left to Qt; returning false means this object did not take the
    // message.
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const bool factoryCall = message.path() == AutomationWire::FactoryPath
                             && isCall(message, AutomationWire::FactoryInterface, {QStringLiteral("CreateInstance")});
    const bool objectCall = message.path().startsWith(ObjectPathPrefix)
                            && isCall(message, AutomationWire::DispatchInterface,
                                      {QStringLiteral("GetProperty"), QStringLiteral("PutProperty"),
                                       QStringLiteral("Invoke"), QStringLiteral("Release")});
    if (!factoryCall && !objectCall)
        return false; // introspection and the like, or an unknown method
    // The signature is checked before the closing state, so a malformed call gets InvalidArgs even
    // while the server ends.
    if (message.signature() != signatureOf(message.member())) {
        m_connection.send(message.createErrorReply(
            QDBusError::InvalidArgs,
            QStringLiteral("%1 takes (%2), not (%3)").arg(message.member(), signatureOf(message.member()), message.signature())));
        return true;
    }
    if (m_closing) {
        // The count tells Close's loop whether this round still had calls to answer.
        ++m_refusedWhileClosing;
        m_connection.send(AutomationWire::ErrorReply(message, serverEnding()));
        return true;
    }
    // Each call runs on a fiber of its own: its waits hold up no other client's call.
    if (factoryCall) {
        // The message is copied into the fiber, which may still be running after handleMessage has
        // returned.
        CallFiber::Start([this, message] { createInstance(message); });
        return true;
    }
    // The sender's unique name is compared with the one createInstance stored, so any other
    // connection is refused even when it knows the path.
    const auto found = m_objects.find(message.path());
    if (found == m_objects.end())
        m_connection.send(message.createErrorReply(QDBusError::UnknownObject,
                                                   QStringLiteral("No object at %1").arg(message.path())));
    else if (message.service() != found->second.owner)
        // Another client's object: neither its members nor its end are this caller's.
        m_connection.send(AutomationWire::ErrorReply(message, VbError(70, QStringLiteral("Permission denied"))));
    else if (message.member() == QLatin1String("Release"))
        release(message);
    else
        CallFiber::Start([this, message, object = found->second.object] { serve(message, object); });
    // Every call answered here, refusals included, is reported as handled.
    return true;
}

void AutomationServer::createInstance(const QDBusMessage &call)
{
    const QString progId = call.arguments().at(0).toString();
    // A ProgID with no registered class gives an empty factory and so the 429 below, as does a
    // factory that returns null.
    const DispatchFactory factory = m_classes.value(progId.toCaseFolded());
    bool created = false;
    m_connection.send(answer(call, [&] {
        std::shared_ptr<Dispatch> object = factory ? factory() : nullptr;
        if (!object)
            throw VbError(429, QStringLiteral("ActiveX component can't create object"));
        // Ids are taken only for created objects and are never reused: the first object is
        // /objects/1 and the next /objects/2, even after the first is released.
        const QString path = ObjectPathPrefix + QString::number(++m_lastObjectId);
        m_objects[path] = {std::move(object), call.service()};
        created = true;
        return call.createReply(QVariant::fromValue(QDBusObjectPath(path)));
    }));
    // The owner is watched only after the reply has been sent; if that client has already left the
    // bus, watchOwner releases the new object at once.
    if (created)
        watchOwner(call.service());
}

void AutomationServer::serve(const QDBusMessage &call, std::shared_ptr<Dispatch> object)
{
    // The fiber's own shared pointer keeps the object alive for this call even if Release or the
    // owner's departure removes it from m_objects meanwhile; it is then Abandoned instead.
    m_connection.send(answer(call, [&] {
        const QVariantList in = call.arguments();
        const QString name = in.at(0).toString();
        const VariantArray args = AutomationWire::FromWireList(in.at(1));
        if (call.member() == QLatin1String("GetProperty"))
            return call.createReply(QVariant::fromValue(QDBusVariant(AutomationWire::ToWire(object->Get(name, args)))));
        if (call.member() == QLatin1String("PutProperty")) {
            object->Let(name, args, AutomationWire::FromWire(in.at(2)));
            return call.createReply();
        }
        const Variant result = object->Call(name, args);
        // Nothing comes back as an empty array and a value as an array of one, so a call that
        // returns nothing differs on the wire from one that returns a value.
        const VariantArray results = result.isEmpty() ? VariantArray() : VariantArray{result};
        return call.createReply(QVariant::fromValue(AutomationWire::ToWireList(results)));
    }));
}

void AutomationServer::release(const QDBusMessage &call)
{
    // handleMessage has already found this path and checked its owner, and it calls this directly
    // rather than on a fiber, so the entry is still there.
    const auto found = m_objects.find(call.path());
    Exported released = std::move(found->second);
    m_objects.erase(found);
    // Abandoned before the last reference goes, so a call of it still running on another fiber
    // finds it abandoned.
    released.object->Abandon();
    // The owner stops being watched when this was its last object.
    forgetOwnerIfIdle(released.owner);
    // The reply is parked: if the object's end below closes the server, Close sends it after
    // giving up the names; otherwise sendHeldReplies sends it just after.
    m_heldReplies.push_back(call.createReply());
    // Its end may close the server, which sends the reply once the names are given up.
    released.object.reset();
    sendHeldReplies();
}

void AutomationServer::sendHeldReplies()
{
    // The member is emptied before sending, so a nested call cannot send the same reply twice.
    for (const QDBusMessage &reply : std::exchange(m_heldReplies, {}))
        m_connection.send(reply);
}

void AutomationServer::watchOwner(const QString &owner)
{
    // An empty owner cannot be watched, and a name already watched needs nothing more.
    if (owner.isEmpty() || m_owners.watchedServices().contains(owner))
        return;
    m_owners.addWatchedService(owner);
    // The watch reports only departures after it began; one before it is seen here.
    QDBusConnectionInterface *bus = m_connection.interface();
    // A blocking question to the bus; it is skipped when the connection has no bus interface.
    if (bus && !bus->isServiceRegistered(owner).value())
        releaseOwnedBy(owner);
}

void AutomationServer::releaseOwnedBy(const QString &owner)
{
    // The references are moved here and dropped only when the function returns, so the objects'
    // ends run after the map walk is done and the name is unwatched.
    std::vector<std::shared_ptr<Dispatch>> released;
    for (auto it = m_objects.begin(); it != m_objects.end();) {
        if (it->second.owner == owner) {
            it->second.object->Abandon();
            released.push_back(std::move(it->second.object));
            it = m_objects.erase(it);
        } else {
            ++it;
        }
    }
    m_owners.removeWatchedService(owner);
}

void AutomationServer::forgetOwnerIfIdle(const QString &owner)
{
    // The watch stays while the owner still has any object, so that its departure still releases
    // them.
    for (const auto &[path, exported] : m_objects)
        if (exported.owner == owner)
            return;
    m_owners.removeWatchedService(owner);
}

void AutomationServer::flush()
{
    // Messages leave in order, so once the bus has answered this, it has everything before.
    m_connection.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                     QStringLiteral("/org/freedesktop/DBus"),
                                                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
                      QDBus::Block);
}
