// The D-Bus bridge end to end inside this program: a server on a connection of its own, and
// clients (the proxy of CreateObject and raw messages) on other connections of the same bus.
#include "platform/AutomationServer.h"
#include "platform/AutomationWire.h"
#include "platform/CreateObject.h"
#include "platform/DBusObject.h"
#include "platform/Wait.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>
#include <limits>
#include <unistd.h>

namespace {

// A scriptable object for the server to hand out. Its constructor registers each member by name as
// a getter, a setter or a method, which the server calls when a client names that member. Static
// counters and flags let the tests see how many objects were made and are still alive, and let one
// call wake another.
class Fake : public Dispatch
{
public:
    Fake()
    {
        ++Alive;
        ++Made;
        PropertyGet("Value", [this] { return Value; });
        PropertyLet("Value", [this](const Variant &value) { Value = value; });
        // Returns a float; the tests expect it on the wire as the double 0.1, not as the float's
        // exact value.
        PropertyGet("Coefficient", [] { return 0.1f; });
        Method("Echo", [](const Variant &value) { return value; });
        // Takes a 16-bit integer, so the argument is first coerced to int16, then widened to 32
        // bits before doubling: 20000 gives 40000.
        Method("Twice", [](int16_t n) { return int32_t(n) * 2; });
        Method("Nothing", [] {});
        // A refusal with its own number, text and source, all of which must reach the client
        // unchanged.
        Method("Refuse", [] { throw AutomationError(1042, "Fan Speed value out of range.", "VKM"); });
        // Throws a value that is not an exception; the server still turns it into an error reply.
        Method("ThrowOdd", [] { throw 42; });
        Method("Signal", [] { Signalled = true; });
        // Runs the OnWait hook, then waits up to ms milliseconds for another call to set
        // Signalled. It records whether the call had been abandoned by the time it woke, and
        // returns whether the signal came.
        Method("WaitForSignal", [this](int32_t ms) {
            if (OnWait)
                OnWait();
            const bool signalled = Wait::Until(ms, [] { return Signalled; });
            AbandonedWhenWoken = Abandoned();
            return signalled;
        });
    }
    ~Fake() override { --Alive; }

    Variant Value;
    // Counts objects not yet destroyed. It is never reset, and TearDown expects it back at 0.
    static inline int Alive = 0;
    // Counts the objects built since SetUp.
    static inline int Made = 0;
    static inline bool Signalled = false;
    static inline bool AbandonedWhenWoken = false;
    static inline std::function<void()> OnWait;
};

// Ends the process when it ends, as the last driver object does.
class EndsTheProcess : public Dispatch
{
public:
    // CloseAll runs first; _exit then ends the process at once, without running atexit handlers or
    // static destructors.
    ~EndsTheProcess() override { AutomationServer::CloseAll(), _exit(0); }
};

QString fakeProgId()
{
    // Test programs share the bus and run side by side: one name each.
    return QStringLiteral("VkmTest.Fake%1").arg(QCoreApplication::applicationPid());
}

QDBusMessage dispatchCall(const QString &service, const QString &path, const QString &method,
                          const QVariantList &arguments)
{
    // A call on the dispatch interface of one object path on the given service; method is the wire
    // member, such as Invoke or GetProperty.
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, AutomationWire::DispatchInterface, method);
    call.setArguments(arguments);
    return call;
}

QDBusMessage createInstanceCall(const QString &service, const QString &progId)
{
    // Asks the service's factory at "/" for a new object of progId; the reply carries the new
    // object's path.
    QDBusMessage call = QDBusMessage::createMethodCall(service, "/", AutomationWire::FactoryInterface, "CreateInstance");
    call << progId;
    return call;
}

QVariant args(const QVariantList &list = {})
{
    // The member's argument list, sent as one array argument; GetProperty without it is refused
    // further down.
    return QVariant::fromValue(list);
}

QVariant variant(const QVariant &value)
{
    // Wraps a value as a D-Bus variant so it keeps its own type on the wire.
    return QVariant::fromValue(QDBusVariant(value));
}

class AutomationBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no session bus: run under dbus-run-session";
        // The server's own named connection; the tests' default connection then reaches it through
        // the bus, like any other client.
        m_serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "vkm-test-server");
        server = std::make_unique<AutomationServer>(m_serverBus);
        // The factory builds a new Fake for each CreateInstance.
        ASSERT_TRUE(server->RegisterClass(fakeProgId(), [] { return std::make_shared<Fake>(); }));
        // Fake's static state is reset here, all but Alive, which TearDown checks.
        Fake::Made = 0;
        Fake::Signalled = false;
        Fake::AbandonedWhenWoken = false;
        Fake::OnWait = nullptr;
    }
    void TearDown() override
    {
        // The server ends here, while m_serverBus still exists. Left to member destruction, it
        // would outlive that connection, which is declared after it and so destroyed first.
        server.reset();
        // Every object the test made must be gone once the server is.
        EXPECT_EQ(Fake::Alive, 0);
    }

    // A raw call from the client connection, answered while this thread serves the server.
    static QDBusMessage exchange(const QDBusMessage &call, const QDBusConnection &bus = QDBusConnection::sessionBus())
    {
        return DBusObject::Exchange(bus, call, 5000);
    }

    // A new object through the factory; its path.
    static QString createRaw(const QDBusConnection &bus = QDBusConnection::sessionBus())
    {
        const QDBusMessage reply = exchange(createInstanceCall(fakeProgId(), fakeProgId()), bus);
        return reply.arguments().value(0).value<QDBusObjectPath>().path();
    }

    std::unique_ptr<AutomationServer> server;

private:
    // The named connection opened in SetUp; with an empty name it stays unconnected until then.
    QDBusConnection m_serverBus{QString()};
};

} // namespace

TEST_F(AutomationBus, ValuesCrossTheWireAsTheContractTypesThem)
{
    const QString path = createRaw();
    ASSERT_FALSE(path.isEmpty());
    // What a client sends to a member taking a Variant, and what the same value comes back as.
    const struct
    {
        QVariant in;
        QMetaType outType;
        QVariant out;
    } cases[] = {
        {true, QMetaType::fromType<bool>(), true},
        {QVariant::fromValue<qint16>(-5), QMetaType::fromType<qint16>(), QVariant::fromValue<qint16>(-5)},
        {QVariant::fromValue<uchar>(200), QMetaType::fromType<qint16>(), QVariant::fromValue<qint16>(200)},
        {QVariant::fromValue<ushort>(65535), QMetaType::fromType<qint32>(), 65535},
        {70000, QMetaType::fromType<qint32>(), 70000},
        {7u, QMetaType::fromType<qint32>(), 7},
        {3000000000u, QMetaType::fromType<double>(), 3e9},
        {QVariant::fromValue<qlonglong>(-5), QMetaType::fromType<qint32>(), -5},
        {QVariant::fromValue<qlonglong>(5000000000LL), QMetaType::fromType<double>(), 5e9},
        {2.5, QMetaType::fromType<double>(), 2.5},
        {QStringLiteral("abc"), QMetaType::fromType<QString>(), QStringLiteral("abc")},
    };
    // Each value goes to Echo and comes back as the type in outType. Small unsigned values widen
    // to a signed type that holds them, such as uchar 200 to qint16. 64-bit or unsigned values
    // beyond 32 bits return as double: 3000000000 is above 2147483647, so it comes back as 3e9.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toString().toStdString());
        const QDBusMessage reply = exchange(dispatchCall(fakeProgId(), path, "Invoke", {"Echo", args({variant(c.in)})}));
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // Invoke answers with an array of variants, and Echo fills one element of it.
        EXPECT_EQ(reply.signature(), "av");
        const QVariantList results = qdbus_cast<QVariantList>(reply.arguments().value(0));
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results[0].metaType(), c.outType);
        EXPECT_EQ(results[0], c.out);
    }
    // A property reads as a variant; a Single goes out as the double that prints like it.
    const QDBusMessage single = exchange(dispatchCall(fakeProgId(), path, "GetProperty", {"Coefficient", args()}));
    EXPECT_EQ(single.signature(), "v");
    EXPECT_EQ(single.arguments().value(0).value<QDBusVariant>().variant(), QVariant(0.1));
    // Empty goes out as the empty string.
    const QDBusMessage empty = exchange(dispatchCall(fakeProgId(), path, "GetProperty", {"value", args()}));
    // The lowercase "value" finds Value, which nothing has set on this object, so it is still
    // Empty.
    EXPECT_EQ(empty.arguments().value(0).value<QDBusVariant>().variant(), QVariant(QString("")));
    // A member that returns nothing answers an empty array.
    const QDBusMessage nothing = exchange(dispatchCall(fakeProgId(), path, "Invoke", {"Nothing", args()}));
    EXPECT_EQ(nothing.signature(), "av");
    EXPECT_TRUE(qdbus_cast<QVariantList>(nothing.arguments().value(0)).isEmpty());
    // A struct is no automation value.
    const QDBusMessage mismatch = exchange(dispatchCall(fakeProgId(), path, "Invoke", {"Echo", args({variant(QVariant::fromValue(QDBusObjectPath("/x")))})}));
    // The object path inside the variant is refused as an automation.Error with the text "Type
    // mismatch".
    EXPECT_EQ(mismatch.errorName(), "automation.Error");
    EXPECT_EQ(mismatch.errorMessage(), "Type mismatch");
}

TEST_F(AutomationBus, ArgumentsAreCoercedAsALateBoundCall)
{
    const QString path = createRaw();
    const struct
    {
        QVariant in;
        int32_t result; // or the error number below
        int error;
    } cases[] = {
        {true, -2, 0},
        {QStringLiteral("2.5"), 4, 0},
        {3.5, 8, 0},
        {QVariant::fromValue<qlonglong>(20000), 40000, 0},
        {40000u, 0, 6},
        {QStringLiteral("abc"), 0, 13},
        {std::numeric_limits<double>::quiet_NaN(), 0, 6}, // no VB Double holds these
        {-std::numeric_limits<double>::infinity(), 0, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toString().toStdString());
        // Twice's int16 parameter is coerced from each value, and the member name matches in any
        // case. True becomes -1 and gives -2. Halves round to even: "2.5" becomes 2 and gives 4,
        // while 3.5 becomes 4 and gives 8. 40000 and the non-finite doubles overflow with error 6,
        // and "abc" fails with error 13.
        const QDBusMessage reply = exchange(dispatchCall(fakeProgId(), path, "Invoke", {"TWICE", args({variant(c.in)})}));
        if (c.error) {
            EXPECT_EQ(reply.errorName(), "automation.Error");
            // The error number is the reply's second argument, after the message.
            EXPECT_EQ(reply.arguments().value(1), QVariant(c.error));
        } else {
            EXPECT_EQ(qdbus_cast<QVariantList>(reply.arguments().value(0)), QVariantList{c.result});
        }
    }
    // Setting a property gets an empty reply, with no arguments.
    const QDBusMessage put = exchange(dispatchCall(fakeProgId(), path, "PutProperty", {"Value", args(), variant(QVariant::fromValue<qint16>(3))}));
    EXPECT_EQ(put.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(put.signature(), "");
}

TEST_F(AutomationBus, ARefusalIsAutomationErrorWithNumberAndSource)
{
    const QString path = createRaw();
    const QDBusMessage reply = exchange(dispatchCall(fakeProgId(), path, "Invoke", {"Refuse", args()}));
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName(), "automation.Error");
    EXPECT_EQ(reply.errorMessage(), "Fan Speed value out of range.");
    // An automation error reply carries three arguments: message, number and source.
    EXPECT_EQ(reply.signature(), "sis");
    EXPECT_EQ(reply.arguments(), (QVariantList{"Fan Speed value out of range.", 1042, "VKM"}));

    // Not even an exception: the caller still gets its answer.
    const QDBusMessage odd = exchange(dispatchCall(fakeProgId(), path, "Invoke", {"ThrowOdd", args()}));
    // A thrown value that is not an exception becomes 440, with a generic text and no source.
    EXPECT_EQ(odd.arguments(), (QVariantList{"Automation error", 440, ""}));

    const QDBusMessage unknown = exchange(dispatchCall(fakeProgId(), path, "GetProperty", {"Nope", args()}));
    // An unknown member name gives 438.
    EXPECT_EQ(unknown.arguments(), (QVariantList{"Object doesn't support this property or method", 438, ""}));

    // Without the argument array, the message does not match the member's D-Bus signature, so the
    // D-Bus layer refuses it with InvalidArgs instead of an automation error.
    const QDBusMessage badSignature = exchange(dispatchCall(fakeProgId(), path, "GetProperty", {"Value"}));
    EXPECT_EQ(badSignature.errorName(), "org.freedesktop.DBus.Error.InvalidArgs");

    // The factory answers 429 for a progId it does not serve.
    const QDBusMessage noClass = exchange(createInstanceCall(fakeProgId(), "VkmTest.NoSuchClass"));
    EXPECT_EQ(noClass.arguments(), (QVariantList{"ActiveX component can't create object", 429, ""}));
}

TEST_F(AutomationBus, TheProxyOfCreateObjectGetsPutsAndInvokes)
{
    const std::shared_ptr<Dispatch> object = CreateObject(fakeProgId().toLower()); // the bus name differs in case
    ASSERT_TRUE(std::dynamic_pointer_cast<DBusObject>(object));
    // The proxy addresses the server by its unique bus name, which begins with ':', and not by the
    // lowercased progId.
    EXPECT_TRUE(std::dynamic_pointer_cast<DBusObject>(object)->service().startsWith(':'));
    EXPECT_EQ(Fake::Alive, 1);

    // Each value is set and read back through the proxy, with the member name in different cases;
    // the last one shows a mixed VariantArray crossing intact.
    const Variant values[] = {Variant(true), Variant(int16_t(-3)), Variant(int32_t(70000)), Variant(2.25),
                              Variant("text"), Variant(VariantArray{Variant(int16_t(1)), Variant("a")})};
    for (const Variant &value : values) {
        object->Let("value", value);
        EXPECT_EQ(object->Get("VALUE"), value);
    }
    // Empty set through Let reads back as the empty string.
    object->Let("Value", Variant());
    EXPECT_EQ(object->Get("Value"), Variant(""));
    EXPECT_EQ(object->Get("Coefficient"), Variant(0.1));
    // The string "21" is coerced to the int16 21 and comes back as the 32-bit 42.
    EXPECT_EQ(object->Call("Twice", {Variant("21")}), Variant(int32_t(42)));
    // A member with no result returns an empty Variant.
    EXPECT_TRUE(object->Call("Nothing").isEmpty());
    try {
        object->Call("Refuse");
        ADD_FAILURE();
    } catch (const AutomationError &error) {
        EXPECT_EQ(error.number(), 1042);
        EXPECT_EQ(error.description(), "Fan Speed value out of range.");
        EXPECT_EQ(error.source(), "VKM");
    }
}

TEST_F(AutomationBus, CreateObjectFailsWith429ForWhatNobodyServes)
{
    // A name nobody owns, a string that is not a valid bus name, and an empty string each give
    // error 429.
    for (const QString &progId : {QStringLiteral("VkmTest.Nobody"), QStringLiteral("not a name"), QString()}) {
        try {
            CreateObject(progId);
            ADD_FAILURE() << progId.toStdString();
        } catch (const AutomationError &error) {
            EXPECT_EQ(error.number(), 429);
            EXPECT_EQ(error.description(), "ActiveX component can't create object");
        }
    }
}

TEST_F(AutomationBus, ReleaseEndsTheObject)
{
    // The proxy holds the object. Dropping it releases the object on the server, which does not
    // happen at once, hence the wait.
    auto object = CreateObject(fakeProgId());
    EXPECT_EQ(server->ObjectCount(), 1);
    object.reset();
    EXPECT_TRUE(Wait::Until(5000, [&] { return server->ObjectCount() == 0 && Fake::Alive == 0; }));

    const QString path = createRaw();
    // A raw Release: by the time its reply arrives, the Fake is already destroyed.
    const QDBusMessage released = exchange(dispatchCall(fakeProgId(), path, "Release", {}));
    EXPECT_EQ(released.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(Fake::Alive, 0);
    const QDBusMessage gone = exchange(dispatchCall(fakeProgId(), path, "GetProperty", {"Value", args()}));
    // The released path is no longer registered, so the D-Bus layer answers UnknownObject.
    EXPECT_EQ(gone.errorName(), "org.freedesktop.DBus.Error.UnknownObject");
}

TEST_F(AutomationBus, AnotherConnectionsCallsOnAnObjectAreRefused)
{
    const QString path = createRaw();
    exchange(dispatchCall(fakeProgId(), path, "PutProperty", {"Value", args(), variant(7)}));
    // A second connection, acting as another client.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "vkm-test-other");
    for (const QDBusMessage &call : {dispatchCall(fakeProgId(), path, "PutProperty", {"Value", args(), variant(8)}),
                                     dispatchCall(fakeProgId(), path, "Release", {})}) {
        const QDBusMessage reply = exchange(call, other);
        EXPECT_EQ(reply.errorName(), "automation.Error") << call.member().toStdString();
        // An object answers only the connection that created it; any other connection gets 70,
        // "Permission denied", even for Release.
        EXPECT_EQ(reply.arguments(), (QVariantList{"Permission denied", 70, ""})) << call.member().toStdString();
    }
    QDBusConnection::disconnectFromBus("vkm-test-other");
    const QDBusMessage mine = exchange(dispatchCall(fakeProgId(), path, "GetProperty", {"Value", args()}));
    // The refused write left the value at 7.
    EXPECT_EQ(mine.arguments().value(0).value<QDBusVariant>().variant(), QVariant(7));
    // Released so that TearDown finds no Fake alive.
    exchange(dispatchCall(fakeProgId(), path, "Release", {}));
}

TEST_F(AutomationBus, AClientThatLeavesTheBusReleasesItsObjects)
{
    {
        // A named connection; it lasts until disconnectFromBus below, not just to the end of this
        // block.
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "vkm-test-client");
        EXPECT_FALSE(createRaw(client).isEmpty());
        // One of its objects is in a call that waits when the client goes: the call finds it abandoned.
        client.asyncCall(dispatchCall(fakeProgId(), createRaw(client), "Invoke", {"WaitForSignal", args({variant(1000)})}));
        // The blocking GetId round trip makes sure the bus has taken the calls sent before it; the
        // next test relies on the same thing.
        client.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId"));
    }
    const QString kept = createRaw(); // another client's object stays
    // Two objects of the leaving client and one of the default connection.
    EXPECT_EQ(server->ObjectCount(), 3);
    QDBusConnection::disconnectFromBus("vkm-test-client");
    // Dropping the client releases only its own two objects; the kept one and its Fake remain.
    EXPECT_TRUE(Wait::Until(5000, [&] { return server->ObjectCount() == 1 && Fake::Alive == 1; }));
    // The waiting member woke to find its object already abandoned.
    EXPECT_TRUE(Fake::AbandonedWhenWoken);
    exchange(dispatchCall(fakeProgId(), kept, "Release", {}));
}

TEST_F(AutomationBus, AClientThatLeftBeforeItsObjectWasMadeDoesNotLeakIt)
{
    {
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "vkm-test-early");
        client.asyncCall(createInstanceCall(fakeProgId(), fakeProgId()));
        // Answered by the bus after it has passed the request on: the request is with the
        // server, which has not run yet, when the client leaves.
        client.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "GetId"));
    }
    QDBusConnection::disconnectFromBus("vkm-test-early");
    // The server still builds the object for the request, so Made is 1, but it finds the client
    // gone and ends the object, leaving none alive.
    EXPECT_TRUE(Wait::Until(5000, [&] { return server->ObjectCount() == 0 && Fake::Alive == 0 && Fake::Made == 1; }));
}

TEST_F(AutomationBus, CallsAreServedWhileAMemberWaits)
{
    const QString path = createRaw();
    // The waiting object belongs to a second connection, so its call and the Signal call come from
    // different clients.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "vkm-test-nested");
    const QString waiting = createRaw(other);
    std::unique_ptr<QDBusPendingCallWatcher> signal;
    // Runs inside WaitForSignal on the server: it sends a Signal call, without waiting for the
    // reply, from the default connection to the other object.
    Fake::OnWait = [&] {
        // While the first client's member waits, a second client calls its own object.
        signal = std::make_unique<QDBusPendingCallWatcher>(
            QDBusConnection::sessionBus().asyncCall(dispatchCall(fakeProgId(), path, "Invoke", {"Signal", args()})));
    };
    QElapsedTimer elapsed;
    elapsed.start();
    const QDBusMessage waited =
        DBusObject::Exchange(other, dispatchCall(fakeProgId(), waiting, "Invoke", {"WaitForSignal", args({variant(4000)})}), 5000);
    // The wait, limited to 4000 ms, ends early: the member's wait served events, so the Signal
    // call was handled in the meantime and set Signalled.
    EXPECT_LT(elapsed.elapsed(), 3000);
    // WaitForSignal returned true, since the signal came within its limit.
    EXPECT_EQ(qdbus_cast<QVariantList>(waited.arguments().value(0)), QVariantList{true});
    ASSERT_TRUE(signal);
    // The Signal call itself also got a normal reply.
    EXPECT_TRUE(Wait::Until(5000, [&] { return signal->isFinished(); }));
    EXPECT_EQ(signal->reply().type(), QDBusMessage::ReplyMessage);
    exchange(dispatchCall(fakeProgId(), path, "Release", {}));
    exchange(dispatchCall(fakeProgId(), waiting, "Release", {}), other);
    QDBusConnection::disconnectFromBus("vkm-test-nested");
}

// Started by the test below as a process of its own; does nothing in the suite.
TEST(AutomationServerChild, DISABLED_ServesUntilItsObjectEndsTheProcess)
{
    // Only a parent test that sets this variable runs the child; everywhere else it skips.
    const QString progId = qEnvironmentVariable("VKM_TEST_ENDING_PROGID");
    if (progId.isEmpty())
        GTEST_SKIP();
    // Serves on the child process's default session connection.
    AutomationServer server(QDBusConnection::sessionBus());
    ASSERT_TRUE(server.RegisterClass(progId, [] { return std::make_shared<EndsTheProcess>(); }));
    // The parent watches the child's standard output for this line before calling; the flush keeps
    // it from sitting in the buffer.
    fputs("server ready\n", stdout);
    fflush(stdout);
    // Releasing the object runs EndsTheProcess's destructor, which exits with 0; reaching FAIL
    // means that did not happen within 20 seconds.
    Wait::For(20000);
    FAIL() << "the object was not released";
}

TEST_F(AutomationBus, TheReplyToAReleaseThatEndsTheProcessArrives)
{
    // A progId of its own, taken from the process id, apart from the fixture's Fake class.
    const QString progId = QStringLiteral("VkmTest.Ending%1").arg(QCoreApplication::applicationPid());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VKM_TEST_ENDING_PROGID", progId);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Runs this same test program as the child, limited to the disabled child test, with disabled
    // tests allowed to run.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=AutomationServerChild.*", "--gtest_also_run_disabled_tests"});
    QByteArray output;
    // Collects standard output as it comes, until the ready line appears or 10 seconds pass.
    ASSERT_TRUE(Wait::Until(10000, [&] {
        output += child.readAllStandardOutput();
        return output.contains("server ready");
    })) << output.toStdString();

    const QDBusMessage created = exchange(createInstanceCall(progId, progId));
    const QString path = created.arguments().value(0).value<QDBusObjectPath>().path();
    ASSERT_FALSE(path.isEmpty()) << created.errorMessage().toStdString();
    // The Release ends the child process, yet its reply must still arrive as a normal reply.
    const QDBusMessage released = exchange(dispatchCall(progId, path, "Release", {}));
    EXPECT_EQ(released.type(), QDBusMessage::ReplyMessage) << released.errorMessage().toStdString();
    ASSERT_TRUE(Wait::Until(5000, [&] { return child.state() == QProcess::NotRunning; }));
    // The child ended through EndsTheProcess's _exit(0): a normal exit with code 0.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}
