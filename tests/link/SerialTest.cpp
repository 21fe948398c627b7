/*
 * Exercises Serial against a ControllerSimulator whose device path reaches the port through the
 * VKM_COM1 environment variable. Sending is checked for exact text, for being written before
 * Transmit returns, and for what a firmware upload lets through. Receiving is checked through
 * subscribers, which get each arrival as a chunk, and through the blocking Receive calls. The
 * flags in Module().tools are process-wide, so each fixture test starts and ends with them
 * cleared. Other tests cover the errors when a port will not open, the closing of a port whose
 * device vanishes, argument checks and the interface safety options.
 */
#include "link/ModuleState.h"
#include "link/Serial.h"
#include "platform/Clock.h"
#include "platform/Wait.h"
#include "support/AsOrdinaryUser.h"
#include "support/ControllerSimulator.h"
#include "support/CpuTime.h"
#include "support/SimulatorThread.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

class SerialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.isOpen()) << qPrintable(sim.errorString());
        // Serial looks up the device of port n in VKM_COM<n>, as the error texts below show, so
        // port 1 reaches the simulator.
        qputenv("VKM_COM1", sim.devicePath().toLocal8Bit());
        // Module() state outlives a test; clearing the tools here and in TearDown keeps one test's
        // upload flags from holding back another test's traffic.
        Module().tools = ModuleState::Tools{};
    }
    void TearDown() override { Module().tools = ModuleState::Tools{}; }

    void open()
    {
        // The port number is set before connecting, because it cannot change while the port is
        // open.
        serial.setPort(1);
        serial.setConnected(true);
        ASSERT_TRUE(serial.Connected());
    }

    // Collects the chunks handed out.
    void subscribe()
    {
        // receiver is the subscription's context object; destroying a context ends its deliveries,
        // as a test below shows.
        serial.subscribe(&receiver, [this](const QString &s) { chunks << s; });
    }

    // Declared first, so it is destroyed last, after serial and the receivers.
    ControllerSimulator sim;
    Serial serial;
    QObject receiver;
    QObject secondReceiver;
    QStringList chunks;
};

} // namespace

TEST_F(SerialTest, CreatedClosedOnPortOneAtNineThousandSixHundredBaud)
{
    // A new Serial starts closed, on port 1, at 9600 baud with no parity, 8 data bits and 1 stop
    // bit, and with a 5-second receive timeout.
    EXPECT_FALSE(serial.Connected());
    EXPECT_EQ(serial.Port(), 1);
    EXPECT_EQ(serial.Settings(), QStringLiteral("9600,N,8,1"));
    EXPECT_EQ(serial.Speed(), Serial::ps9600);
    EXPECT_EQ(serial.ReceiveTimeout(), 5);
}

TEST_F(SerialTest, TransmitSendsExactlyTheTextAndIsOnTheWireWhenItReturns)
{
    open();
    serial.Transmit(QStringLiteral(" Q "));
    // Nothing is left queued: Transmit returns only once the text is written.
    EXPECT_EQ(serial.OutBufferCount(), 0);
    serial.Transmit(QStringLiteral("b1234 "));
    serial.Transmit(QStringLiteral("x\u00B0\u00FF"));
    // Characters up to U+00FF arrive unchanged, and the three texts arrive joined in the order
    // they were sent.
    EXPECT_TRUE(sim.waitForReceived(QStringLiteral(" Q b1234 x\u00B0\u00FF"), 2000));
    EXPECT_EQ(sim.received(), QStringLiteral(" Q b1234 x\u00B0\u00FF"));

    // While a firmware upload owns the line only its own text goes out.
    sim.clearReceived();
    // While this flag is set, Transmit and TransmitBinary are dropped and only TransmitForUpload
    // goes out.
    Module().tools.FlashInProgress = true;
    serial.Transmit(QStringLiteral(" T "));
    serial.TransmitBinary("E12 ");
    serial.TransmitForUpload(QStringLiteral("S1"));
    // Nor does anybody close or reopen the line under it.
    for (const bool open : {false, true}) {
        // Both closing and reopening are refused with a VbError, and the port stays open.
        try {
            serial.setConnected(open);
            ADD_FAILURE() << "no refusal";
        } catch (const VbError &e) {
            EXPECT_EQ(e.description(), QStringLiteral("The port is in use by a firmware upload."));
        }
    }
    EXPECT_TRUE(serial.Connected());
    Module().tools.FlashInProgress = false;
    serial.Transmit(QStringLiteral(" Q "));
    EXPECT_TRUE(sim.waitForReceived(QStringLiteral(" Q "), 2000));
    // Exactly "S1 Q ": the dropped " T " and "E12 " were thrown away, not held back until the
    // upload ended.
    EXPECT_EQ(sim.received(), QStringLiteral("S1 Q "));
}

TEST_F(SerialTest, TransmitOnAClosedPortIsDroppedSilently)
{
    // On a closed port the text is dropped without an exception; after 50 ms the simulator has
    // received nothing.
    EXPECT_NO_THROW(serial.Transmit(QStringLiteral("! ")));
    Wait::For(50);
    EXPECT_TRUE(sim.received().isEmpty());
}

TEST_F(SerialTest, EverySubscriberGetsTheSameChunksAndStatusBytesKeepTheirCodes)
{
    open();
    QStringList first, second;
    serial.subscribe(&receiver, [&](const QString &s) { first << s; });
    serial.subscribe(&secondReceiver, [&](const QString &s) { second << s; });
    // Six raw bytes, including a control byte and a high byte, to show that neither is swallowed
    // or recoded.
    sim.sendRaw(QByteArray(":x \x06\xB0 "));
    EXPECT_TRUE(Wait::Until(2000, [&] { return first.join(QString()).size() >= 6; }));
    // Both subscribers receive the same chunks, cut in the same places.
    EXPECT_EQ(first, second);
    const QString all = first.join(QString());
    // Each byte becomes the character of the same value: 0x06 gives U+0006 and 0xB0 gives U+00B0.
    EXPECT_EQ(all, QStringLiteral(":x \u0006\u00B0 "));
    EXPECT_EQ(all.at(4).unicode(), 0xB0);
}

TEST_F(SerialTest, ChunksCutByArrivalReachSubscribersSeparatelyAndATrickleComesGathered)
{
    open();
    subscribe();
    // The expected chunks show the 8-byte send cut into two 4-byte arrivals, each delivered as a
    // chunk of its own.
    sim.setChunking({4});
    sim.sendRaw(":s 1234 ");
    EXPECT_TRUE(Wait::Until(2000, [&] { return chunks.join(QString()) == QStringLiteral(":s 1234 "); }));
    EXPECT_EQ(chunks, QStringList({QStringLiteral(":s 1"), QStringLiteral("234 ")}));

    // A byte a millisecond, as a line at 9600 baud brings them, also with the port reopened
    // under it: whole, in order, in fewer chunks; then a chunk on the quiet line as one.
    sim.clearChunking();
    // 22 bytes repeated 4 times makes 88 bytes, sent at one byte per millisecond.
    const QByteArray text = QByteArray(":s 1234 :a 567 :t1 89 ").repeated(4);
    for (const bool reopen : {false, true}) {
        chunks.clear();
        qsizetype next = 0;
        QTimer trickle;
        trickle.setTimerType(Qt::PreciseTimer);
        // Sends the next byte on each tick and stops the timer after the last one.
        QObject::connect(&trickle, &QTimer::timeout, [&] { next < text.size() ? sim.sendRaw(text.mid(next++, 1)) : trickle.stop(); });
        trickle.start(1);
        // Waits until at least half of them, 44 of the 88 bytes, have been sent.
        ASSERT_TRUE(Wait::Until(3000, [&] { return next >= text.size() / 2; }));
        // No event runs between reading next and reopening, so the timer sends no byte in between,
        // and from marks exactly where the surviving bytes begin.
        const qsizetype from = reopen ? next : 0; // what came before is gone with the buffer
        if (reopen)
            serial.setConnected(false), serial.setConnected(true), chunks.clear();
        EXPECT_TRUE(Wait::Until(3000, [&] { return chunks.join(QString()).toLatin1() == text.mid(from); })) << reopen;
        // Fewer chunks than half the bytes: without a reopen, 88 bytes must arrive in under 44
        // chunks, so arrivals are gathered rather than delivered byte by byte.
        EXPECT_LT(chunks.size(), (text.size() - from) / 2) << "a chunk for every byte";
        // After 20 ms of quiet, a 5-byte send must come as a single chunk.
        Wait::For(20);
        chunks.clear();
        sim.sendRaw(":b 1 ");
        EXPECT_TRUE(Wait::Until(2000, [&] { return chunks == QStringList({QStringLiteral(":b 1 ")}); })) << reopen;
    }
}

TEST_F(SerialTest, ArrivalsAreDeliveredWhileASubscriberPumpsInsideItsHandler)
{
    open();
    QStringList outer, other;
    bool othersServedMeanwhile = false;
    serial.subscribe(&receiver, [&](const QString &s) {
        outer << s;
        // Acts only on the first chunk holding "first"; the flag keeps any later chunk from
        // sending again.
        if (s.contains(QLatin1String("first")) && !othersServedMeanwhile) {
            sim.sendRaw("second ");
            // A modal box or a driver wait: the next arrival still reaches the others; this
            // subscriber gets it after it returns, never in the middle of its handler.
            othersServedMeanwhile =
                Wait::Until(2000, [&] { return other.join(QString()).contains(QLatin1String("second")); });
            // Inside the handler this subscriber still has only "first ", even though "second "
            // has already reached the other subscriber.
            EXPECT_EQ(outer.join(QString()), QStringLiteral("first "));
        }
    });
    serial.subscribe(&secondReceiver, [&](const QString &s) { other << s; });
    sim.sendRaw("first ");
    // Once the handler returns, the held-back chunk reaches this subscriber too.
    EXPECT_TRUE(Wait::Until(3000, [&] { return outer.join(QString()).contains(QLatin1String("second")); }));
    EXPECT_TRUE(othersServedMeanwhile);
    EXPECT_EQ(other.join(QString()), QStringLiteral("first second "));
    EXPECT_EQ(outer.join(QString()), QStringLiteral("first second "));
}

TEST_F(SerialTest, ASubscriberGoneDuringDeliveryGetsNothingMore)
{
    open();
    auto doomed = std::make_unique<QObject>();
    QStringList seen;
    serial.subscribe(doomed.get(), [&](const QString &s) {
        seen << s;
        // The subscriber destroys its own context object while its chunk is being delivered.
        doomed.reset();
    });
    // Subscribed after the doomed one, so it is reached in the same delivery, after that
    // destruction, and must still get "one ".
    subscribe();
    sim.sendRaw("one ");
    ASSERT_TRUE(Wait::Until(2000, [&] { return !chunks.isEmpty(); }));
    sim.sendRaw("two ");
    ASSERT_TRUE(Wait::Until(2000, [&] { return chunks.join(QString()) == QStringLiteral("one two "); }));
    // The doomed subscriber saw only the first arrival.
    EXPECT_EQ(seen, QStringList({QStringLiteral("one ")}));
}

TEST_F(SerialTest, WhileAnUploadHoldsTheInputNothingIsDeliveredAndNothingIsLost)
{
    open();
    subscribe();
    // Both flags together hold the input back; the last step shows that FlashAckFlag alone does
    // not.
    Module().tools.FlashAckFlag = true;
    Module().tools.FlashInProgress = true;
    const QByteArray big(6000, 'k'); // more than a 4096-byte input buffer
    sim.sendRaw(big);
    // None of the 6000 bytes is lost or handed to the subscriber, and InBufferCount counts them
    // all.
    EXPECT_TRUE(Wait::Until(3000, [&] { return serial.InBufferCount() == 6000; }));
    EXPECT_TRUE(chunks.isEmpty());
    // RecieveNoTimeout returns everything held, one character per byte, and leaves the buffer
    // empty; a second call returns an empty string.
    EXPECT_EQ(serial.RecieveNoTimeout(), QString::fromLatin1(big));
    EXPECT_EQ(serial.InBufferCount(), 0);
    EXPECT_EQ(serial.RecieveNoTimeout(), QString());

    // Outside an upload the flag holds nothing back.
    Module().tools.FlashInProgress = false;
    sim.sendRaw(":a 4321 ");
    EXPECT_TRUE(Wait::Until(2000, [&] { return chunks.join(QString()) == QLatin1String(":a 4321 "); }));
}

TEST_F(SerialTest, OpeningAnOpenPortEmptiesItsBuffersWithoutError)
{
    open();
    Module().tools.FlashAckFlag = true;
    Module().tools.FlashInProgress = true;
    sim.sendRaw("pending ");
    // 8 is the length of "pending ", which the upload hold keeps in the buffer.
    ASSERT_TRUE(Wait::Until(2000, [&] { return serial.InBufferCount() == 8; }));
    // The upload flag is lifted first, because setConnected is refused during an upload.
    Module().tools.FlashInProgress = false;
    // Connecting a port that is already open is not an error: the port stays open and its input
    // buffer is emptied.
    EXPECT_NO_THROW(serial.setConnected(true));
    EXPECT_TRUE(serial.Connected());
    EXPECT_EQ(serial.InBufferCount(), 0);
}

// The layer's error names the device, where its name came from and the system's reason.
TEST_F(SerialTest, APortThatDoesNotOpenStaysClosedAndSaysWhichDeviceAndWhy)
{
    QTemporaryDir dir;
    const QString locked = dir.filePath(QStringLiteral("locked"));
    QFile file(locked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An existing file with no permission bits, so an ordinary user gets permission denied when
    // opening it.
    file.setPermissions({});
    const QString group = QFileInfo(locked).group();
    Serial holder; // another program's hold on the simulator's line
    holder.setPort(1);
    holder.setConnected(true);
    // A port, the VKM_COM value for it, and the expected error. An empty device means VKM_COM99 is
    // unset, so the port's default device applies.
    struct Case { int16_t port; QByteArray device; int32_t number; QString text; };
    const Case cases[] = {
        {7, "/dev/nonexistent-vkm-port", 8002, "Invalid port number: /dev/nonexistent-vkm-port (from VKM_COM7): no such device"},
        {99, "", 8002, "Invalid port number: /dev/ttyS98 (the default of port 99; VKM_COM99 names another): no such device"},
        {1, sim.devicePath().toLocal8Bit(), 8005, "Port already open: " + sim.devicePath() + " (from VKM_COM1): busy (another program has it open)"},
        {7, locked.toLocal8Bit(), 8005, "Port already open: " + locked + " (from VKM_COM7): permission denied (the device belongs to the group \"" + group + "\": add your user to it and log in again)"},
    };
    const AsOrdinaryUser user; // the superuser would open anything
    for (const Case &c : cases) {
        // Sets or unsets the variable for the case's port before setPort picks it up.
        c.device.isEmpty() ? qunsetenv("VKM_COM99") : qputenv(qPrintable(QStringLiteral("VKM_COM%1").arg(c.port)), c.device);
        serial.setPort(c.port);
        try {
            serial.setConnected(true);
            ADD_FAILURE() << "no error";
        } catch (const VbError &e) {
            // The cases expect 8002 for a missing device and 8005 for one that is busy or not
            // permitted. The text names the device, the variable it came from and the reason.
            EXPECT_EQ(e.number(), c.number);
            EXPECT_EQ(e.description().toStdString(), c.text.toStdString());
            // Errors from opening carry no source, unlike Serial's own refusals below.
            EXPECT_TRUE(e.source().isEmpty());
        }
        // A failed open leaves the port closed.
        EXPECT_FALSE(serial.Connected());
    }
    // Removes the variable the cases set, so it reaches no later test.
    qunsetenv("VKM_COM7");
}

TEST_F(SerialTest, ThePortNumberCannotChangeWhileOpen)
{
    open();
    // Changing the port number while the port is open throws and keeps port 1; once the port is
    // closed, the change is taken.
    EXPECT_THROW(serial.setPort(2), VbError);
    EXPECT_EQ(serial.Port(), 1);
    serial.setConnected(false);
    serial.setPort(2);
    EXPECT_EQ(serial.Port(), 2);
}

// The device goes between two sends, or under one (no event served since it went): the port
// closes once, says why and does not spin, and no text passes for sent.
TEST_F(SerialTest, AVanishedDeviceClosesThePortWithoutSpinning)
{
    for (const auto &[underTheSend, forUpload] : {std::pair(false, false), std::pair(true, false), std::pair(true, true)}) {
        SCOPED_TRACE(underTheSend ? (forUpload ? "under an upload's send" : "under the send") : "between sends");
        // A fresh simulator for each run, since the run makes it vanish; VKM_COM1 is pointed at it
        // before open().
        ControllerSimulator device;
        qputenv("VKM_COM1", device.devicePath().toLocal8Bit());
        open();
        QObject watcher;
        QStringList notices; // said once, naming the device and the system's reason
        // Each notice is recorded, and the joined list must hold exactly one, so a second notice
        // would show up with a '|'.
        QObject::connect(&serial, &Serial::closedOnItsOwn, &watcher, [&](const QString &notice) { notices << notice; });
        // The Focuser count of Halts is read here and compared afterwards: the vanishing must add
        // none.
        const uint64_t halts = serial.Halts().Count(MovedDevice::Focuser);
        device.vanish();
        // Between sends, events are served until the port notices the loss and closes. Under a
        // send, the || skips the wait, so no event runs and the send itself meets the vanished
        // device.
        EXPECT_TRUE(underTheSend || Wait::Until(2000, [&] { return !serial.Connected(); }));
        // A send that meets the vanished device reports NotDelivered; one made on a port that has
        // already closed reports PortClosed.
        EXPECT_EQ(forUpload ? serial.TransmitForUpload(QStringLiteral("S ")) : serial.Transmit(QStringLiteral("S ")),
                  underTheSend ? Serial::SendResult::NotDelivered : Serial::SendResult::PortClosed);
        EXPECT_FALSE(serial.Connected());
        EXPECT_EQ(serial.Halts().Count(MovedDevice::Focuser), halts);
        EXPECT_EQ(notices.join(u'|').toStdString(), ("The port closed: " + device.devicePath() + " (from VKM_COM1): no such device").toStdString());
        // Over 200 ms of waiting, the process may use under 50 ms of CPU, so the closed port does
        // not poll in a loop.
        const double cpuBefore = cpuSeconds();
        Wait::For(200);
        EXPECT_LT(cpuSeconds() - cpuBefore, 0.05);
        // Afterwards Transmit reports PortClosed, while TransmitBinary throws a VbError.
        EXPECT_EQ(serial.Transmit(QStringLiteral("! ")), Serial::SendResult::PortClosed);
        EXPECT_THROW(serial.TransmitBinary("E12 "), VbError);
    }
}

TEST_F(SerialTest, AControllerThatDoesNotReadForAWhileLeavesThePortOpenAndLosesNothing)
{
    open();
    // No event is served meanwhile: the simulator reads nothing and the line fills up.
    QString all;
    // 4000 sends with no event served, so the simulator reads nothing meanwhile; the port must
    // neither drop text nor close.
    for (int i = 0; i < 4000; ++i) {
        const QString command = QStringLiteral("b%1 ").arg(i);
        serial.Transmit(command);
        all += command;
    }
    EXPECT_TRUE(serial.Connected());
    // "b3999 " is the last command, so its arrival means the whole sequence was read, and
    // received() must equal all of it in order.
    EXPECT_TRUE(sim.waitForReceived(QStringLiteral("b3999 "), 5000));
    EXPECT_EQ(sim.received(), all);
    EXPECT_TRUE(serial.Connected());
}

TEST_F(SerialTest, OwnRefusalsCarryTheirNumbersTextsAndSource)
{
    struct Case
    {
        // call makes one setting that must be refused; number and text give the expected error.
        std::function<void()> call;
        int32_t number;
        const char *text;
    };
    const Case cases[] = {
        {[&] { serial.setReceiveTimeout(0); }, Serial::ErrTimeoutRange, "Timeout must be 1 - 120 seconds."},
        {[&] { serial.setReceiveTimeout(121); }, Serial::ErrTimeoutRange, "Timeout must be 1 - 120 seconds."},
        {[&] { serial.setSpeed(2000); }, Serial::ErrUnsupportedSpeed, "Unsupported port speed. Use the PortSpeed enumeration."},
    };
    // Each call must throw a VbError with Serial's number, its text and the object's own source
    // string.
    for (const Case &c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.text;
        } catch (const VbError &e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_EQ(e.description(), QString::fromLatin1(c.text));
            EXPECT_EQ(e.source(), QStringLiteral("ASCOM Helper Serial Port Object"));
        }
    }
    // The refused values changed nothing: the timeout is still 5 and the speed still 9600.
    EXPECT_EQ(serial.ReceiveTimeout(), 5);
    EXPECT_EQ(serial.Settings(), QStringLiteral("9600,N,8,1"));
    // 120 is the top of the accepted range of 1 to 120.
    serial.setReceiveTimeout(120);
    EXPECT_EQ(serial.ReceiveTimeout(), 120);
    serial.setSpeed(Serial::ps14400);
    EXPECT_EQ(serial.Settings(), QStringLiteral("14400,N,8,1"));
    EXPECT_EQ(serial.Speed(), Serial::ps14400);

    // The port is not open here, yet the count and the terminator are checked anyway. These report
    // through the result's error field rather than by throwing.
    const auto counted = serial.ReceiveCounted(0);
    ASSERT_TRUE(counted.error);
    EXPECT_EQ(counted.error->number(), Serial::ErrCharacterCount);
    EXPECT_EQ(counted.error->description(), QStringLiteral("Character count must be positive and greater than 0."));
    const auto terminated = serial.ReceiveTerminated(QString());
    ASSERT_TRUE(terminated.error);
    EXPECT_EQ(terminated.error->number(), Serial::ErrEmptyTerminator);
    EXPECT_EQ(terminated.error->description(), QStringLiteral("Terminator string must have at least one character."));
}

TEST_F(SerialTest, BlockingReceivesReadWhatArrivesOrTimeOut)
{
    open();
    Module().tools.FlashAckFlag = true; // keep the subscribers from taking the bytes
    // One second, so the Receive below that times out ends quickly.
    serial.setReceiveTimeout(1);
    sim.sendRaw("ab#cd");
    // All five bytes are buffered before any receive starts.
    ASSERT_TRUE(Wait::Until(2000, [&] { return serial.InBufferCount() == 5; }));
    // The terminator is part of the result: "ab#", not "ab".
    const auto terminated = serial.ReceiveTerminated(QStringLiteral("#"));
    EXPECT_FALSE(terminated.error);
    EXPECT_EQ(terminated.value, QStringLiteral("ab#"));
    const auto counted = serial.ReceiveCounted(1);
    EXPECT_EQ(counted.value, QStringLiteral("c"));
    const auto byte = serial.ReceiveByte();
    EXPECT_FALSE(byte.error);
    EXPECT_EQ(byte.value, 'd');
    // Nothing is left, so Receive waits out the one-second timeout and reports ErrTimedOut with an
    // empty value.
    const auto nothing = serial.Receive();
    ASSERT_TRUE(nothing.error);
    EXPECT_EQ(nothing.error->number(), Serial::ErrTimedOut);
    EXPECT_EQ(nothing.error->description(), QStringLiteral("Timed out waiting for received data."));
    EXPECT_TRUE(nothing.value.isEmpty());
}

TEST_F(SerialTest, SafetyOptionsAnswerOnlyForIDispatch)
{
    // The options are answered for the id in dispatch; other stands for any different interface.
    const QUuid dispatch(QStringLiteral("{00020400-0000-0000-C000-000000000046}"));
    const QUuid other(QStringLiteral("{00000000-0000-0000-C000-000000000046}"));
    uint32_t supported = 0, enabled = 0;
    // For that id, option 1 is both supported and enabled; any other id gets E_NOINTERFACE, and a
    // null id is accepted with 0.
    EXPECT_EQ(serial.GetInterfaceSafetyOptions(&dispatch, &supported, &enabled), 0);
    EXPECT_EQ(supported, 1u);
    EXPECT_EQ(enabled, 1u);
    EXPECT_EQ(serial.GetInterfaceSafetyOptions(&other, &supported, &enabled), Serial::E_NOINTERFACE);
    EXPECT_EQ(serial.GetInterfaceSafetyOptions(nullptr, &supported, &enabled), 0);
    EXPECT_EQ(serial.SetInterfaceSafetyOptions(&dispatch, 1, 1), 0);
    // Asking for more than option 1 fails with E_FAIL.
    EXPECT_EQ(serial.SetInterfaceSafetyOptions(&dispatch, 3, 3), Serial::E_FAIL);
    EXPECT_EQ(serial.SetInterfaceSafetyOptions(&other, 1, 1), Serial::E_NOINTERFACE);
    EXPECT_EQ(serial.SetInterfaceSafetyOptions(nullptr, 0, 0), 0);
}

// Loops that serve no events (the firmware exchange) read the port through these members.
TEST(SerialWithoutEvents, ReadsThePortItselfAndPassesOverAClosedPort)
{
    // The simulator runs on its own thread, so it answers while this thread spins without serving
    // events.
    SimulatorThread sim;
    qputenv("VKM_COM1", sim.devicePath().toLocal8Bit());
    // Not a fixture test, so the flag is set here rather than in SetUp.
    Module().tools.FlashAckFlag = false;
    Serial serial;
    // A closed port reports an empty input buffer.
    EXPECT_EQ(serial.InBufferCount(), 0);
    serial.setConnected(true);
    QObject receiver;
    QStringList chunks;
    serial.subscribe(&receiver, [&](const QString &s) { chunks << s; });

    // Six bytes, one of them zero; the length is passed so the text does not end at the zero byte.
    sim.run([](ControllerSimulator &s) { s.sendRaw(QByteArray(":x \0 *", 6)); });
    const uint32_t start = Clock::GetTickCount();
    // A busy wait of up to 1000 ticks: InBufferCount reads the port itself, with no event loop
    // involved.
    while (serial.InBufferCount() < 6 && Clock::TicksSince(start) < 1000) {
    }
    // The zero byte comes back in its place.
    EXPECT_EQ(serial.RecieveNoTimeout(), QString::fromLatin1(":x \0 *", 6));
    serial.Transmit(QStringLiteral("E"));
    EXPECT_EQ(serial.OutBufferCount(), 0);
    // Transmit writes without the event loop, and the simulator's thread receives the "E".
    EXPECT_TRUE(Wait::Until(1000, [&] { return sim.received() == QLatin1String("E"); }));
    EXPECT_TRUE(chunks.isEmpty()); // what the caller read is not handed out again
    serial.setConnected(false);
}
