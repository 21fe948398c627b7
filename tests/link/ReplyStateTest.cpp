/*
 * Checks how ReplyState cuts a stream of received chunks into blank-separated tokens and hands
 * each code, with the token that follows it, to its callback as one pair, wherever the chunk
 * boundaries fall. A table of framing cases feeds chunk lists to a fresh Receiver. Each case
 * compares the dispatched pairs and, where the row gives them, the carried piece, the pending code
 * and the Partial flag. Further tests cover entries and chunk hooks that throw, a chunk that
 * arrives while an entry pumps events, a ReplyState destroyed inside its own callback, random cuts
 * of a long stream, and the 256-character cap on a token.
 */
#include "link/ReplyState.h"
#include "platform/VbError.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::string>; // "code=value"

// Records every dispatched pair as "code=value" and only then calls the optional onPair hook, so a
// test can add behaviour such as throwing or pumping events after the pair is already recorded.
// pairs and onPair are declared before state, so they exist when state's callback first runs and
// are destroyed after it.
struct Receiver
{
    Pairs pairs;
    std::function<void(QStringView, QStringView)> onPair;
    // The callback captures this, so a Receiver is used where it was made; a copy would still
    // write into the original's pairs.
    ReplyState state{[this](QStringView code, QStringView value) {
        pairs.push_back(code.toString().toStdString() + "=" + value.toString().toStdString());
        if (onPair)
            onPair(code, value);
    }};

    // Hands the chunks to Handle_Received one by one, in order, each as a separate arrival.
    void feed(const QStringList &chunks)
    {
        for (const QString &chunk : chunks)
            state.Handle_Received(chunk);
    }
};

// One table row. An optional field left as {} is not checked; a row that expects no pending code
// or an empty carried piece writes "" instead.
struct FramingCase
{
    const char *name;
    QStringList chunks;
    Pairs pairs;
    // Carry after the last chunk: the start of a token cut off by a chunk end. As the "token over
    // three chunks" row shows, it can still hold the joined token after Partial has gone false.
    std::optional<std::string> carry = {};
    // The code still waiting for its value after the last chunk; "" means none.
    std::optional<std::string> code = {};
    // True while a cut token waits for its continuation; after ":s 12" it is true, with Carry "12"
    // and Code ":s".
    std::optional<bool> partial = {};
};

// Lets gtest print a failing row by its name rather than as a dump of its bytes.
void PrintTo(const FramingCase &c, std::ostream *os)
{
    *os << c.name;
}

// Reading a row: ":s 12:! :a 5 " yields ":!=:a" and ":a=5". The ":!" inside "12:!" drops the cut
// value and the pending ":s"; ":a" then goes out as the value of ":!" and also becomes the next
// code. A double blank leaves an empty piece, which is skipped, so ":s  100 " still pairs ":s"
// with 100.
const FramingCase framingCases[] = {
    {"pairs in one chunk", {":s 1234 :a 1230 "}, {":s=1234", ":a=1230"}, {}, "", false},
    {"value cut, first chunk", {":s 12"}, {}, "12", ":s", true},
    {"value cut", {":s 12", "34 :a 5 "}, {":s=1234", ":a=5"}, {}, "", false},
    {"next chunk starts with blank", {":s 12", " :a 5 "}, {":s=12", ":a=5"}},
    {"code cut, first chunk", {":s 100 :a"}, {":s=100"}, ":a", "", true},
    {"code cut", {":s 100 :a", " 95 "}, {":s=100", ":a=95"}, {}, ""},
    {"code pending, first chunk", {":s "}, {}, {}, ":s", false},
    {"code pending across chunks", {":s ", "100 "}, {":s=100"}, {}, ""},
    {"two blanks give no value", {":s  100 "}, {":s=100"}, {}, ""},
    {"nor do two across chunks", {":s ", " 100 "}, {":s=100"}, {}, ""},
    {"two trailing blanks leave the code pending", {":s  "}, {}, {}, ":s", false},
    {"empty piece keeps code pending", {":s  ", "7 "}, {":s=7"}, {}, ""},
    {"code as value of code", {":! :s 5 "}, {":!=:s", ":s=5"}, {}, ""},
    {"token over chunks, first two", {"1", "2"}, {}, "12", "", true},
    {"token over three chunks", {":s 1", "2", "3 "}, {":s=123"}, "123", "", false},
    {"code at chunk end joins next piece", {":s", "1 5 "}, {":s1=5"}, {}, ""},
    {"blank-only chunk ends carried token", {":s 12", " "}, {":s=12"}, {}, "", false},
    {"non-numeric value", {":s abc "}, {":s=abc"}, {}, ""},
    {"line ends belong to tokens", {":s 12\r\n:a 5 "}, {":s=12\r\n:a"}, {}, ""},
    {"code ending the stream", {":! "}, {}, {}, ":!", false},
    {"a restart notice glued to a cut value", {":s 12:! :a 5 "}, {":!=:a", ":a=5"}, {}, ""},
    {"and after a cut between chunks", {":s 12", ":! 0 "}, {":!=0"}, {}, ""},
    {"empty chunk keeps carried piece", {":s 12", "", "34 "}, {":s=1234"}},
    {"empty chunk leaves record", {":s 12", ""}, {}, "12", ":s", true},
    {"empty chunk first", {"", ":s 5 "}, {":s=5"}, {}, "", false},
};

// Empty fixture; it only gives the table rows a parameterised suite.
class FramingTable : public ::testing::TestWithParam<FramingCase>
{
};

TEST_P(FramingTable, DispatchesPairsAndKeepsRecord)
{
    const FramingCase &c = GetParam();
    // A new Receiver for each row, so no state carries over from one row to the next.
    Receiver r;
    r.feed(c.chunks);
    EXPECT_EQ(r.pairs, c.pairs);
    // Each of these is checked only when the row gives a value; see FramingCase.
    if (c.carry) {
        EXPECT_EQ(r.state.Carry.toStdString(), *c.carry);
    }
    if (c.code) {
        EXPECT_EQ(r.state.Code.toStdString(), *c.code);
    }
    if (c.partial) {
        EXPECT_EQ(r.state.Partial, *c.partial);
    }
}

// Names each instance after its row, with every character that is not a letter or digit replaced
// by '_', since gtest names allow only those; "value cut" becomes "value_cut".
INSTANTIATE_TEST_SUITE_P(ReplyState, FramingTable, ::testing::ValuesIn(framingCases),
                         [](const auto &info) {
                             std::string name = info.param.name;
                             std::replace_if(name.begin(), name.end(),
                                             [](char ch) { return !std::isalnum(uchar(ch)); }, '_');
                             return name;
                         });

TEST(ReplyState, ThrowingEntryLosesOnlyItsPair)
{
    Receiver r;
    r.onPair = [](QStringView, QStringView value) {
        if (value == u"bad")
            throw VbError::typeMismatch();
        if (value == u"boom")
            throw std::runtime_error("boom");
    };
    // The hook throws on every chunk, including the empty one, and the entries throw both VbError
    // and std::runtime_error. Handle_Received lets none of this out, because feed would fail the
    // test, and it still handles each later pair and chunk.
    QStringList hooked;
    r.state.setChunkHook([&](const QString &chunk) {
        hooked << chunk;
        throw std::runtime_error("log failed");
    });

    r.feed({":s bad :a boom :t1 6812 ", "", ":s bad 7 "});

    // The code is used up by the failing value, so 7 finds none.
    EXPECT_EQ(r.pairs, (Pairs{":s=bad", ":a=boom", ":t1=6812", ":s=bad"}));
    EXPECT_EQ(hooked, (QStringList{":s bad :a boom :t1 6812 ", "", ":s bad 7 "}));
    EXPECT_TRUE(r.state.Code.isEmpty());
}

// A dispatch entry that waits pumps the event loop, where the next chunk arrives.
TEST(ReplyState, ChunkArrivingDuringDispatchIsWalkedAfter)
{
    Receiver r;
    QStringList hooked;
    r.state.setChunkHook([&](const QString &chunk) { hooked << chunk; });
    bool sent = false;
    bool arrived = false;
    r.onPair = [&](QStringView code, QStringView) {
        // Only the first ":s" pair pumps events; sent stays true afterwards, so the later ":s=9"
        // pair returns at once.
        if (code != u":s" || std::exchange(sent, true))
            return;
        // Queued, so the chunk arrives only inside processEvents below, while this entry is still
        // running.
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                arrived = true;
                r.state.Handle_Received(QStringLiteral(" 2 :t1 3 "));
            },
            Qt::QueuedConnection);
        QCoreApplication::processEvents();
        ASSERT_TRUE(arrived);
        // The nested arrival is not walked yet: only ":s=1" is recorded, and the hook has seen
        // only the first chunk.
        EXPECT_EQ(r.pairs.size(), 1u) << "re-entered while walking";
        EXPECT_EQ(hooked.size(), 1) << "hooked before its turn";
    };

    r.feed({":s 1 :a"});

    // Walked after the entry returned, the queued chunk completes the cut ":a": its leading blank
    // ends that code, and "2" becomes its value.
    EXPECT_EQ(r.pairs, (Pairs{":s=1", ":a=2", ":t1=3"}));
    EXPECT_EQ(hooked, (QStringList{":s 1 :a", " 2 :t1 3 "}));
    EXPECT_FALSE(r.state.Partial);

    // Nothing left behind: the next chunk is walked on its own.
    r.pairs.clear();
    r.feed({":s 9 "});
    EXPECT_EQ(r.pairs, Pairs{":s=9"});
}

TEST(ReplyState, ReceiverDestroyedInsideDispatchStopsTheWalk)
{
    Pairs pairs;
    std::unique_ptr<ReplyState> state;
    state = std::make_unique<ReplyState>([&](QStringView code, QStringView value) {
        pairs.push_back(code.toString().toStdString() + "=" + value.toString().toStdString());
        // Destroys the ReplyState from inside its own callback, just after handing it another
        // chunk. Neither ":s 3" nor anything from ":a 3 " may then be dispatched. pairs lives
        // outside the object, so it can still be read.
        if (code == u":q") {
            state->Handle_Received(QStringLiteral(":a 3 "));
            state.reset();
        }
    });
    state->Handle_Received(QStringLiteral(":s 1 :q 2 :s 3 "));
    EXPECT_EQ(pairs, (Pairs{":s=1", ":q=2"}));
}

// However a stream is cut into chunks, every receiver sees the pairs of the uncut stream.
TEST(ReplyState, CutsAnywhereGiveTheSamePairs)
{
    // Eight bursts of thirteen pairs; n varies the values so that the bursts differ.
    QString stream;
    for (int burst = 0; burst < 8; ++burst) {
        const QString n = QString::number(burst);
        stream += QStringLiteral(":! 0 :vr 2.13a :s 123") + n + QStringLiteral(" :a 12") + n
                  + QStringLiteral("0 :t1 681") + n + QStringLiteral(" :t2 -75") + n
                  + QStringLiteral(" :rs -14400 :rt 20") + n + QStringLiteral(" :wr 72") + n
                  + QStringLiteral("00 :sm  2 :fs 40 :S1P -3") + n + QStringLiteral(" :h 1 ");
    }
    Receiver whole;
    whole.feed({stream});
    ASSERT_EQ(whole.pairs.size(), 8u * 13u); // ":sm  2" is one pair

    // Two hundred seeded runs, each with 1 to 60 random cut positions anywhere in 0..size, both
    // ends included.
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::mt19937 rng(seed);
        std::vector<qsizetype> cuts(std::uniform_int_distribution<int>(1, 60)(rng));
        for (qsizetype &cut : cuts)
            cut = std::uniform_int_distribution<qsizetype>(0, stream.size())(rng);
        std::sort(cuts.begin(), cuts.end());
        // A final cut at the end makes the last chunk run to the end of the stream.
        cuts.push_back(stream.size());

        QStringList chunks; // equal cuts give empty chunks, on purpose
        qsizetype from = 0;
        for (qsizetype cut : cuts) {
            chunks << stream.mid(from, cut - from);
            from = cut;
        }

        // Three receivers are fed the same chunks in turn, and each must match the uncut result on
        // its own, so any state they shared would show up as a mismatch.
        Receiver receivers[3];
        for (const QString &chunk : chunks)
            for (Receiver &r : receivers)
                r.state.Handle_Received(chunk);
        for (const Receiver &r : receivers) {
            ASSERT_EQ(r.pairs, whole.pairs) << "seed " << seed;
            // Code and Partial must also end as they do for the uncut stream; since the stream
            // ends with a blank, no token is left cut.
            ASSERT_EQ(r.state.Code, whole.state.Code) << "seed " << seed;
            ASSERT_EQ(r.state.Partial, whole.state.Partial) << "seed " << seed;
        }
    }
}

TEST(ReplyState, ALineWithoutBlanksKeepsOnlyTheStartOfItsToken)
{
    // Another device on the port sends lines without blanks for hours.
    Receiver r;
    // A line with no blank, so every copy adds to one growing token; its \r\n stays part of that
    // token.
    const QString line = QStringLiteral("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n");
    r.feed({QStringLiteral(":a ")});
    // Twenty thousand copies would make a token far over the cap, but Carry stops at 256
    // characters.
    for (int i = 0; i < 20000; ++i)
        r.state.Handle_Received(line);
    EXPECT_EQ(r.state.Carry.size(), 256);
    // The leading blank ends the long token, which goes out, cut to 256 characters, as the value
    // of the pending ":a".
    r.feed({QStringLiteral(" :a 5 ")});
    ASSERT_EQ(r.pairs.size(), 2u);
    EXPECT_EQ(r.pairs[0].size(), 3u + 256u); // ":a=" and the token's first 256 characters
    EXPECT_EQ(r.pairs[1], ":a=5");

    Receiver whole;
    // Token holds the last finished token. Its 300 sevens are cut to the same 256 whether they
    // arrive whole or as chunks of 100 and 200.
    whole.feed({QString(300, QLatin1Char('7')) + QStringLiteral(" ")});
    Receiver cut;
    cut.feed({QString(100, QLatin1Char('7')), QString(200, QLatin1Char('7')) + QStringLiteral(" ")});
    EXPECT_EQ(whole.state.Token, QString(256, QLatin1Char('7')));
    EXPECT_EQ(cut.state.Token, whole.state.Token);
}

} // namespace
