// The one record of what the controller reported: reports, commands sent and port events in,
// what it vouches for out.
#include "link/ControllerReports.h"
#include "platform/Wait.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// One step: '>' text sent, '<' a chunk received, '|' the port opened or closed, '!' the
// controller restarted, '~' more than a second passes, '#' distinct unknown codes received,
// 'F' a fence written and answered (with nothing owed before it), 'A' the rotator seen
// standing: two answers (the text, else at 0), each after a fence; `times` repeats it.
struct Step
{
    // The step letter the replay loop dispatches on. Any letter not named in the loop, which here
    // is only '~', falls to the final branch and waits 1100 ms.
    char kind;
    // The chunk for '>' and '<'. For 'A' it is the rotator's answer, where empty means Rot0. Other
    // kinds ignore it.
    const char *text = "";
    // Repeats the whole step. For '#', the repeat index names each code, so times 100 yields :z0
    // through :z99.
    int times = 1;
};

using Span = ControllerReports::WrapSpan;
// The answer an 'A' step feeds when its text is empty, and the usual answer to a lone " R ".
const char *const Rot0 = ":wr 0 :rs 0 :rt 0 "; // the rotator's answer at 0
// Pairs with a sent "V " in both 'F' and 'A', so a case can mark a point at which every earlier
// query is settled.
const char *const Vr = ":vr 2.10 ";            // the fence's answer

// One scenario. The steps are replayed on a fresh ControllerReports, then every expectation below
// is checked against it.
struct ReportsCase
{
    const char *what;
    std::vector<Step> steps;
    // Each code is checked with Holds. Codes not listed are not checked.
    std::vector<std::pair<const char *, bool>> holds; // code, whether it holds
    // Compared by low and high only. Its presence must match RotatorWrapSpan's presence.
    std::optional<Span> span;                          // the rotator's reach; nothing: unknown
    // Compared with RotatorStanding as an optional, so nullopt expects the record to give no
    // verdict at all, not false.
    std::optional<bool> rotatorStanding = std::nullopt;
    std::optional<bool> focuserStanding = std::nullopt;
    // The count Pending reports for the letter `of` after the last step.
    int pending = 0;
    // The query letter passed to both Pending and Waiting.
    char of = 'R';
    int waiting = -1; // queries of `of` waiting, given-up ones included; -1: not checked
};

// The cases are aggregate-initialised positionally: what, steps, holds, span, rotatorStanding,
// focuserStanding, pending, of, waiting. Several expected spans follow from the moves sent. After
// standing at 20200, "j-18000 " expects a low of 2200, which is 20200 - 18000. Standing at 0 then
// "j144000 q39138 " expects a high of 183138, which is 144000 + 39138. The low of 9336 is the
// reported :wr.
const ReportsCase cases[] = {
    {"an answer holds (the first places nothing)", {{'F'}, {'>', " R "}, {'<', ":rh 1 :rrp 0 :wr 100 :rs 5 :rt 5 "}},
     {{":wr", true}, {":rt", true}}, std::nullopt, false},
    {"in any order, cut anywhere", {{'F'}, {'>', " R "}, {'<', ":rt 5 :r"}, {'<', "s 5 :w"}, {'<', "r 100 "}},
     {{":wr", true}, {":rs", true}}, std::nullopt, false},
    {"two asked apart place it", {{'A', ":rt 5 :rs 5 :wr 100 "}}, {{":wr", true}}, Span{100, 100}, true},
    {"a move makes it stale", {{'A'}, {'>', "j2000 "}},
     {{":wr", false}, {":rs", false}, {":fm", false}}, Span{0, 2000}},
    {"until an answer tells, a move may have been dropped (a restart) and the next taken", {{'A'}, {'>', "j72000 "},
     {'>', "q-6321 "}}, {}, Span{-6321, 72000}},
    {"an answer to a query written before the move is old",
     {{'F'}, {'>', " R "}, {'>', "j2000 "}, {'<', ":wr 0 :rs 0 :rt 0 "}}, {{":rs", false}}, std::nullopt, std::nullopt, {}, 0},
    {"a halt needs two answers at one position",
     {{'A'}, {'>', "j800 q0 "}, {'F'}, {'>', " R "}, {'<', ":wr 5 :rs 800 :rt 5 "}}, {},
     Span{5, 5}, false},
    {"and then it stands", {{'A'}, {'>', "j800 q0 "}, {'F'}, {'>', " R "},
                            {'<', ":wr 5 :rs 800 :rt 5 "}, {'>', " R "}, {'<', ":wr 5 :rs 800 :rt 5 "}},
     {}, Span{5, 5}, true},
    {"the first answer after a reopen during a move gives no reach", {{'A'}, {'>', " j100000 "},
     {'|'}, {'F'}, {'>', " R "}, {'<', ":wr 23564 :rs 28000 :rt 23564 "}}, {{":wr", true}}, std::nullopt, false},
    {"nor one outside the reach of the moves sent", {{'A'}, {'>', "j2000 "}, {'F'}, {'>', " R "},
     {'<', ":wr 90000 :rs 1000 :rt 900 "}}, {{":wr", true}}, std::nullopt, false},
    {"an unasked report takes no answer's place", {{'A', ":wr 20200 :rs 20200 :rt 20200 "}, {'>', " R "},
     {'<', ":wr 200 "}, {'>', "j-18000 "}, {'>', " R "}, {'<', ":wr 20200 :rs 20200 :rt 20200 "}}, {{":wr", false}},
     Span{2200, 20200}, std::nullopt, {}, 1},
    {"nor is an answer at the target before the move standing", {{'A', ":wr 20200 :rs 20200 :rt 20200 "},
     {'>', "j-18000 "}, {'F'}, {'>', " R "}, {'<', ":wr 20200 :rs 20200 :rt 20200 "}}, {{":wr", true}}, Span{2200, 20200}, false},
    {"a fence's answer settles a lost answer's query", {{'>', " R "}, {'~'}, {'>', "V "}, {'>', " R "}, {'<', ":vr 2.10 "},
     {'<', Rot0}}, {{":wr", true}}, std::nullopt, false, {}, 0, 'R', 0},
    {"a reopened port forgets", {{'>', " R "}, {'<', ":wr 0 :rs 0 :rt 0 :t1 6800 "}, {'|'}}, {{":wr", false}, {":t1", false}},
     std::nullopt},
    {"a reply on its way over a reopen takes its own query's place, and is not given out", {{'>', " R "}, {'|'},
     {'>', " R "}, {'<', Rot0}}, {{":wr", false}}, std::nullopt, std::nullopt, {}, 1, 'R', 1},
    {"the next one is, once after a fence written after the reopen", {{'>', " R "}, {'|'}, {'>', "V  R "}, {'<', Rot0},
     {'<', Rot0}, {'<', Vr}, {'<', Rot0}}, {{":wr", true}}, std::nullopt, false},
    {"a fan command makes the mode stale", {{'F'}, {'>', " T "}, {'<', ":fm 1 :fs 0 :sm 0 :ss 0 :t1 6800 "}, {'>', "y50 "}},
     {{":fm", false}, {":t1", true}, {":sm", true}}, std::nullopt},
    {"a late reply is its own query's: the next one still waits", {{'F'}, {'>', " R "}, {'~'}, {'>', " R "}, {'<', ":wr 7 :rs 0 :rt 0 "}},
     {{":wr", true}}, std::nullopt, false, {}, 1},
    {"a late reply written before a move does not vouch after it", {{'A'}, {'>', " R "}, {'~'},
     {'>', "j2000 "}, {'>', "V  R "}, {'<', Rot0}}, {{":wr", false}}, Span{0, 2000}, std::nullopt, {}, 1},
    {"the next reply does", {{'A'}, {'>', " R "}, {'~'}, {'>', "j2000 "}, {'>', "V  R "}, {'<', Rot0}, {'<', Vr},
     {'<', ":wr 2000 :rs 0 :rt 0 "}}, {{":wr", true}}, Span{2000, 2000}, true},
    {"a whole report nobody asked for before the fence's answer does not", {{'A'}, {'>', " R "}, {'>', "j2000 "},
     {'>', "V  R "}, {'<', Rot0}, {'<', Rot0}, {'<', Vr}}, {{":wr", false}}, Span{0, 2000}, std::nullopt, {}, 0},
    {"however late: the next query is still owed", {{'F'}, {'>', " R "}, {'~', "", 3}, {'>', " R "}, {'<', ":wr 7 :rs 0 :rt 0 "}},
     {{":wr", true}}, std::nullopt, false, {}, 1, 'R', 1},
    {"a reply 3.3 s late written before a move does not vouch after it", {{'A'}, {'>', " R "},
     {'~', "", 3}, {'>', "j7000 "}, {'>', " R ", 3}, {'<', Rot0}}, {{":wr", false}}, Span{0, 7000}, std::nullopt, {}, 3},
    {"nor one of many owed", {{'>', " R "}, {'>', "j2000 "}, {'>', " R ", 80}, {'<', Rot0}}, {{":wr", false}},
     std::nullopt, std::nullopt, {}, 80, 'R', 80},
    {"an answer spread over seconds is one", {{'>', " R "}, {'>', "j2000 "}, {'>', " R "}, {'<', ":wr 0 :rs 0 "}, {'~'},
     {'<', ":rt 0 "}}, {{":rt", false}}, std::nullopt},
    {"so is a fan answer", {{'>', " T "}, {'>', "n1 "}, {'>', " T "}, {'<', ":t1 6800 :fs 0 :sm 0 :ss 0 "}, {'~'},
     {'<', ":fm 1 "}}, {{":fm", false}}, std::nullopt},
    {"doubled blanks give no value", {{'>', " R "}, {'>', "j2000 "}, {'>', " R "}, {'<', ":wr  0 :rs 0 :rt 0 "}},
     {{":wr", false}, {":rs", false}}, std::nullopt, std::nullopt, {}, 1},
    {"nor does a cut after a code", {{'>', " R "}, {'>', "j2000 "}, {'>', " R "}, {'<', ":rs 0 :wr "}, {'<', " 0 :rt 0 "}},
     {{":wr", false}, {":rs", false}}, std::nullopt, std::nullopt, {}, 1},
    {"a whole turn under way is no standing", {{'A'}, {'>', "j72000 "}, {'F'}, {'>', " R "}, {'<', Rot0}},
     {{":wr", true}}, Span{0, 72000}, false},
    {"until the turn is done", {{'A'}, {'>', "j72000 "}, {'F'}, {'>', " R "}, {'<', Rot0}, {'>', " R "},
     {'<', ":wr 72000 :rs 0 :rt 0 "}}, {{":wr", true}}, Span{72000, 72000}, true},
    {"two turns told to go nowhere: it stands once it kept still between two answers apart",
     {{'F'}, {'>', " R "}, {'<', Rot0}, {'>', "j144000 "}, {'>', "j0 "}, {'F'}, {'>', " R "}, {'<', ":wr 72000 :rs 0 :rt 0 "},
      {'F'}, {'>', " R "}, {'<', ":wr 72000 :rs 0 :rt 0 "}}, {{":wr", true}}, Span{72000, 72000}, true},
    {"not on two answers asked together", {{'A'}, {'>', "j144000 "}, {'>', "j0 "}, {'>', "V "}, {'>', " R ", 2},
     {'<', Vr}, {'<', ":wr 72000 :rs 0 :rt 0 "}, {'<', ":wr 72000 :rs 0 :rt 0 "}}, {{":wr", true}}, Span{0, 144000}, false},
    {"more than two turns to go keep their end", {{'A'}, {'>', "j144000 "}, {'>', "q39138 "},
     {'F'}, {'>', " R "}, {'<', ":wr 9336 :rs 25234 :rt 67432 "}}, {{":wr", true}}, Span{9336, 183138}, false},
    {"a restart forgets", {{'>', " R "}, {'<', ":wr 0 :rs 0 :rt 0 :t1 6800 "}, {'!'}}, {{":wr", false}, {":t1", false}}, {}},
    {"so does a restart notice nobody asked for", {{'>', " R "}, {'<', Rot0}, {'<', ":! 0 "}}, {{":wr", false}}, {}},
    {"and one during a handshake", {{'>', " R "}, {'<', Rot0}, {'>', "! "}, {'<', ":! 0 "}}, {{":wr", false}}, {}},
    {"a bare one at its closing blank", {{'>', " R "}, {'<', Rot0}, {'<', ":! "}}, {{":wr", false}}, {}},
    {"a notice glued to a cut token forgets", {{'>', " R "}, {'<', Rot0}, {'<', ":rs 55:! "}}, {{":wr", false}}, {}},
    {"also after a cut between chunks", {{'>', " R "}, {'<', Rot0}, {'<', ":rs 55"}, {'<', ":! "}}, {{":wr", false}}, {}},
    {"the stepper set-up needs only the codes read", {{'>', "00 V 1 "}, {'<', Vr}, {'<', ":S2M 0 :S2C 45 :S3C 45 :S4C 45 :S5C 45 "
     ":S2SM 0 :S3SM 0 :S4SM 0 :S5SM 0 "}}, {{":S2M", true}, {":S5SM", true}}, std::nullopt, {}, {}, 0, '1', 0},
    {"a handshake costs one more query", {{'>', "! "}, {'<', ":! 0 "}, {'F'}, {'>', " R "}, {'<', Rot0}}, {{":wr", true}},
     std::nullopt, false},
    {"the codes after the key codes are the same answer's", {{'F'}, {'>', " R "}, {'<', ":wr 0 :rs 0 :rt 0 :rh 1 :rrp 0 "},
     {'F'}, {'>', " R "}, {'<', ":rs 0 :wr 0 :rt 0 :rh 1 "}}, {{":rh", true}}, Span{0, 0}, true, {}, 0, 'R', 0},
    {"so the next answer is its query's", {{'>', "b100 "}, {'F'}, {'>', " Q "}, {'<', ":s 100 :a 100 :h 1 "}, {'>', "b200 "},
     {'F'}, {'>', " Q "}, {'<', ":s 200 :a 150 :h 1 "}}, {{":a", true}}, std::nullopt, std::nullopt, false, 0, 'Q', 0},
    {"a code the answer had already begins the next", {{'F'}, {'>', " Q "}, {'<', ":h 1 :tc 0 :s 0 :a 0 "}, {'>', " +1 "},
     {'F'}, {'>', " Q "}, {'<', ":h 1 :tc 1 :s 0 :a 0 "}}, {{":tc", true}}, std::nullopt, std::nullopt, true, 0, 'Q', 0},
    {"a burst nobody asked for takes no answer's place", {{'>', "b100 "}, {'<', ":h 1 :s 1 "}, {'>', "V  Q "},
     {'<', Vr}, {'<', ":s 100 :a 100 "}}, {{":s", true}}, std::nullopt, std::nullopt, true, 0, 'Q', 0},
    {"owed queries are counted, not dropped", {{'<', ":wr 5 "}, {'>', " R ", 200}, {'>', " T ", 200}}, {}, {}, {}, {}, 200, 'R', 200},
    {"so are the unknown codes kept", {{'F'}, {'#', "", 100}}, {{":z0", false}, {":z99", true}}, std::nullopt},
    {"a reply still on its way is waited for", {{'>', " R "}, {'>', " R "}}, {}, std::nullopt, std::nullopt, {}, 2},
    {"an overdue one is not: ask again", {{'>', " R "}, {'~'}}, {}, std::nullopt, std::nullopt, {}, 0},
    {"the focuser stands on an answer after its move", {{'>', "b100 "}, {'F'}, {'>', " Q "}, {'<', ":s 100 :a 100 "}},
     {{":a", true}}, std::nullopt, std::nullopt, true},
    {"not at a target other than the one sent", {{'>', "b12000 "}, {'F'}, {'>', " Q "}, {'<', ":s 100 :a 100 "}},
     {{":a", true}}, std::nullopt, std::nullopt, false},
    {"homing moves it", {{'>', " Q "}, {'<', ":s 100 :a 100 "}, {'>', "h"}}, {{":a", false}}, std::nullopt, {}, {}},
};

// What each command makes stale, and a value it leaves standing.
struct CommandCase
{
    // The text handed to Sent after every query has been answered.
    const char *command;
    // The codes Holds must deny after the command. It may be empty, as for " d0 ".
    std::vector<const char *> stale;
    // One code the command must leave held, which proves it does not simply drop everything.
    const char *stays;
};

// Each entry runs against a record that holds every code of AllAnswers. Command text with leading
// or trailing blanks is passed exactly as written.
const CommandCase commands[] = {
    {"h", {":s", ":a", ":h"}, ":t1"}, {"00 ", {":S2M", ":S5M"}, ":S2C"}, {"945 ", {":S2C", ":S5C"}, ":S2M"},
    {"D19 ", {":S5SM", ":of1"}, ":S2M"}, {"A0.0010000 ", {":sl1"}, ":of1"}, {"B0.0010000 ", {":sl2"}, ":sl1"},
    {"C0.0010000 ", {":sl3"}, ":sl1"}, {"D0.0010000 ", {":of1"}, ":sl1"}, {"E0.0010000 ", {":of2"}, ":sl1"},
    {"F0.0010000 ", {":of3"}, ":sl1"}, {" F5 ", {":tcm"}, ":tcc"}, {" E1200 ", {":ims"}, ":a"}, {"@40 ", {":fo"}, ":fp"},
    {"z40 ", {":fp"}, ":fo"}, {" d0 ", {}, ":S4"}, {"d10 ", {":S4", ":SIM"}, ":S1"}, {"}255 ", {":ifa"}, ":ifs"},
    {"~50 ", {":sil"}, ":sl1"},
};

// Every query answered, in the order asked.
const char *const AllQueries = " Q T R l 1 G < 2 4 ";
// Sent and received as one chunk, prefixed with "V " and Vr respectively, so every code below
// holds before the command under test.
const char *const AllAnswers =
    ":s 0 :a 0 :h 1 :ims 0 :tc 0 :t1 6800 :fm 0 :fs 0 :sm 0 :ss 0 :wr 0 :rs 0 :rt 0 :sl1 50000 :of1 0 :tcc 0 "
    ":tcm 10 :sl2 1 :sl3 1 :of2 0 :of3 0 :sil 50 :S2M 0 :S3M 0 :S4M 0 :S5M 0 :S2C 45 :S3C 45 :S4C 45 :S5C 45 :S2SM 0 "
    ":S3SM 0 :S4SM 0 :S5SM 0 :fo 50 :fp 50 :ifo 1 :ifa 1 :ifs 10 :ifh 2 :S1 0 :S2 0 :S3 0 :S4 0 :SIM 0 ";

} // namespace

// Four tables run in turn: the replayed scenarios, the fence expected before an R query, what each
// command makes stale, and the device commands counted per send kind.
TEST(ControllerReports, VouchesOnlyForWhatNoLaterCommandChanged)
{
    TestClock clock;
    for (const ReportsCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record per case, so nothing from an earlier case can vouch for a later one.
        ControllerReports reports;
        for (const Step &step : c.steps) {
            for (int i = 0; i < step.times; ++i) {
                // The dispatch follows Step's letters. Only '#' uses the repeat index i, to make
                // each unknown code distinct.
                if (step.kind == '>')
                    reports.Sent(QString::fromLatin1(step.text));
                else if (step.kind == '<')
                    reports.Received(QString::fromLatin1(step.text));
                else if (step.kind == '|')
                    reports.PortChanged();
                else if (step.kind == '!')
                    reports.ControllerRestarted();
                else if (step.kind == '#')
                    reports.Received(QStringLiteral(":z%1 1 ").arg(i));
                else if (step.kind == 'F')
                    reports.Sent(QStringLiteral("V ")), reports.Received(QString::fromLatin1(Vr));
                else if (step.kind == 'A') {
                    // Two passes, each sending a fence followed by an R query, then receiving the
                    // fence's answer before the rotator's. The same text both times gives two
                    // answers at one position.
                    for (int answer = 0; answer < 2; ++answer) {
                        reports.Sent(QStringLiteral("V  R ")), reports.Received(QString::fromLatin1(Vr));
                        reports.Received(QString::fromLatin1(*step.text ? step.text : Rot0));
                    }
                }
                else
                    Wait::For(1100);
            }
        }
        // Only the listed codes are checked. The streamed code names the failing one inside the
        // case's trace.
        for (const auto &[code, holds] : c.holds)
            EXPECT_EQ(reports.Holds(QString::fromLatin1(code)), holds) << code;
        // Presence is checked first. Bounds are compared only when both sides have a span, so a
        // missing span fails once rather than dereferencing.
        const auto span = reports.RotatorWrapSpan();
        EXPECT_EQ(span.has_value(), c.span.has_value());
        if (span && c.span) {
            EXPECT_EQ(std::pair(span->low, span->high), std::pair(c.span->low, c.span->high));
        }
        // The optional comparison distinguishes "not standing" (false) from "no verdict"
        // (nullopt).
        EXPECT_EQ(reports.RotatorStanding(), c.rotatorStanding);
        EXPECT_EQ(reports.FocuserStanding(), c.focuserStanding);
        EXPECT_EQ(reports.Pending(QLatin1Char(c.of)), c.pending);
        // A negative `waiting` leaves Waiting unchecked for that case.
        if (c.waiting >= 0) {
            EXPECT_EQ(reports.Waiting(QLatin1Char(c.of)), c.waiting);
        }
    }
    // Fences before a query: where nothing vouches since the port changed or the last command
    // of the letter, or an answer may be lost, unless one written since is on its way; of the
    // other letter where the last one failed; none before a fence.
    const char *const R = " R ", *const V = "V ";
    // Each pair is steps and the expected FenceFor('R'). A fresh record needs "V ". After an
    // answered fence it needs none. A move needs "V " again, unless a "V " was sent with it and is
    // still due. Once that fence has been outstanding for over a second, or has been answered
    // while the R answer arrived, the expectation is " 3 ". A port change needs "V ".
    for (const auto &[steps, fences] : {std::pair(std::vector<Step>{}, "V "), {{{'F'}}, ""}, {{{'F'}, {'>', "j100 "}}, "V "},
                                        {{{'F'}, {'>', "j100 V "}}, ""}, {{{'F'}, {'>', "j100 V "}, {'~'}}, " 3 "},
                                        {{{'F'}, {'>', R}, {'~'}}, "V "}, {{{'F'}, {'|'}}, "V "},
                                        {{{'F'}, {'>', "j100 V R "}, {'<', Rot0}}, " 3 "}}) {
        ControllerReports reports;
        for (const Step &step : steps) {
            // The same dispatch as above, written as one expression. Every branch yields void, so
            // the conditional chain compiles. '~' lands in the final Wait::For.
            step.kind == '>'   ? reports.Sent(QString::fromLatin1(step.text))
            : step.kind == '<' ? reports.Received(QString::fromLatin1(step.text))
            : step.kind == 'F' ? (reports.Sent(QString::fromLatin1(V)), reports.Received(QString::fromLatin1(Vr)))
            : step.kind == '|' ? reports.PortChanged()
                               : Wait::For(1100);
        }
        // The step count identifies which pair failed, since these pairs carry no trace text.
        EXPECT_EQ(reports.FenceFor(u'R'), QString::fromLatin1(fences)) << steps.size();
        // Every pair expects no fence before a fence query itself.
        EXPECT_EQ(reports.FenceFor(u'V'), QString());
    }
    for (const CommandCase &c : commands) {
        SCOPED_TRACE(c.command);
        ControllerReports reports;
        // The fence and all queries go in one send, and their answers in one receive, so each code
        // in AllAnswers holds before the command is sent.
        reports.Sent(QStringLiteral("V ") + QLatin1String(AllQueries)), reports.Received(QLatin1String(Vr) + QLatin1String(AllAnswers));
        // The const char* command converts implicitly to the string type Sent takes.
        reports.Sent(c.command);
        for (const char *code : c.stale)
            EXPECT_FALSE(reports.Holds(QString::fromLatin1(code))) << code;
        EXPECT_TRUE(reports.Holds(QString::fromLatin1(c.stays))) << c.stays;
    }
    // The device commands: each counts once, also where its letter names another command too;
    // compensation on or off takes the focuser over. A setting is none of them, and leaves the
    // rotator's reach where it was.
    const auto Setting = SendKind::Setting, Command = SendKind::Command;
    // Each tuple holds a text, how it is sent, and the expected focuser and rotator command
    // counts. One Command send counts 5 focuser commands; another counts 6 rotator commands. "i5 j
    // 3 d0 H " counts neither. The Setting send counts none even though it contains " j100".
    for (const auto &[text, kind, focuser, rotator] : {std::tuple("S b100 m-5 +1 +0 ", Command, 5ul, 0ul), {"p5 j-10 q0 q7 i r ", Command, 0ul, 6ul},
                                                       {"i5 j 3 d0 H ", Command, 0ul, 0ul}, {"p12.5 d j100 i0.1 v98304 a16384 u", Setting, 0ul, 0ul}}) {
        ControllerReports reports;
        // Two fenced R answers at 0, which the first table shows is enough for a standing rotator
        // with span {0, 0}.
        for (int answer = 0; answer < 2; ++answer)
            reports.Sent(QStringLiteral("V  R ")), reports.Received(QLatin1String(Vr) + QLatin1String(Rot0));
        reports.Sent(QLatin1String(text), kind);
        const auto span = reports.RotatorWrapSpan();
        // :rs still holds and the span stays exactly {0, 0} precisely when the send counted no
        // rotator command, so a Setting leaves the reach untouched.
        EXPECT_EQ(reports.Holds(u":rs") && span && span->low == 0 && span->high == 0, rotator == 0) << text;
        // The counts are read after a port change, so the expectations require them to survive a
        // reopen, unlike the held codes.
        reports.PortChanged();
        EXPECT_EQ(std::pair(reports.DeviceCommands(MovedDevice::Focuser), reports.DeviceCommands(MovedDevice::Rotator)), std::pair(focuser, rotator)) << text;
    }
}
