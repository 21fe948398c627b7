#include "link/ControllerReports.h"

#include "link/RotatorSteps.h"
#include "platform/Clock.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The queries: a letter sent alone, answered by a burst of these codes. A burst is complete
// once its key codes (the first `keys` of the list) have all come, in whatever order.
struct QueryBurst
{
    char letter;
    int keys;
    std::initializer_list<const char *> codes;
};

const std::array<QueryBurst, 14> &queryBursts()
{
    static const std::array<QueryBurst, 14> table{{
        {'!', 1, {":!"}},
        {'Q', 2, {":s", ":a", ":h", ":ims", ":mc", ":mo", ":mb", ":tc", ":frp"}},
        {'T', 5, {":t1", ":fm", ":fs", ":sm", ":ss", ":t2", ":t3", ":t7", ":t4", ":t5", ":t6", ":fg", ":ft",
                  ":st", ":d1", ":d2"}},
        {'R', 3, {":wr", ":rs", ":rt", ":rh", ":rrp"}},
        {'V', 1, {":vr"}},
        // the settings read back: the compensation values are what decisions rest on
        {'l', 4, {":sl1", ":of1", ":tcc", ":tcm", ":p", ":r", ":g", ":i", ":l", ":v", ":c", ":ac", ":dbs", ":eh",
                  ":db", ":dbt", ":sl2", ":sl3", ":sl4", ":of2", ":of3", ":of4", ":skp", ":skd", ":ski", ":sdi",
                  ":sil"}},
        {'G', 2, {":fo", ":fp"}},
        {'<', 4, {":ifo", ":ifa", ":ifs", ":ifh"}},
        // the stepper set-up: the codes its readers take, ending with ":S5SM"; the other
        // channels' functions are read by nobody and may be left out
        {'1', 9, {":S2M", ":S2C", ":S3C", ":S4C", ":S5C", ":S2SM", ":S3SM", ":S4SM", ":S5SM", ":S3M", ":S4M",
                  ":S5M"}},
        {'2', 4, {":S1", ":S2", ":S3", ":S4"}},
        {'3', 1, {":SP"}},
        {'4', 1, {":SIM"}},
        {'6', 1, {":SW"}},
        {'8', 1, {":CS"}},
    }};
    return table;
}

// Codes the program reads that answer no query.
constexpr std::array<const char *, 5> UnaskedCodes{":e", ":tca", ":x", ":d", ":sg"};

struct CodeInfo
{
    QChar letter;     // null: answers no query
    int index = 0;    // its place in the letter's burst: its bit among the codes seen
    bool key = false;
};

const QHash<QString, CodeInfo> &codeInfo()
{
    static const QHash<QString, CodeInfo> table = [] {
        QHash<QString, CodeInfo> codes;
        for (const QueryBurst &burst : queryBursts()) {
            int index = 0;
            for (const char *code : burst.codes) {
                codes.insert(QString::fromLatin1(code), CodeInfo{QLatin1Char(burst.letter), index, index < burst.keys});
                ++index;
            }
        }
        for (const char *code : UnaskedCodes)
            codes.insert(QString::fromLatin1(code), CodeInfo{});
        return codes;
    }();
    return table;
}

const QueryBurst *burstOf(QChar letter)
{
    for (const QueryBurst &burst : queryBursts())
        if (QLatin1Char(burst.letter) == letter)
            return &burst;
    return nullptr;
}

int keyCount(QChar letter)
{
    const QueryBurst *burst = burstOf(letter);
    return burst ? burst->keys : 0;
}

bool isQueryLetter(QChar letter)
{
    return keyCount(letter) > 0;
}

// What each command makes stale, one row per command of the controller's vocabulary. A
// letter that names several commands (told apart by the controller from its argument, or
// not at all) has a row for each; every row that matches a command applies.
enum class Arg : uint8_t { Always, Bare, Given, NotZero, Zero };
// FocuserTakeOver: compensation on or off; the controller moves the focuser on its own, or stops.
enum Effect : uint8_t { NoEffect, FocuserMove, FocuserHalt, FocuserTakeOver, RotatorMove };

struct CommandRow
{
    char letter;
    Arg arg;
    Effect effect;
    std::initializer_list<const char *> codes;
};

// An aggregate, so the rows' code lists live as long as the table.
using enum Arg;
const CommandRow CommandRows[] = {
    // focuser
    {'b', Always, FocuserMove, {":s", ":a"}},              // move to
    {'m', Always, FocuserMove, {":s", ":a"}},              // jog by
    {'S', Always, FocuserHalt, {":s", ":a"}},              // halt
    {'o', Always, FocuserMove, {":s", ":a", ":h", ":frp"}}, // goto: finds home first
    {'h', Always, FocuserMove, {":s", ":a", ":h", ":frp"}}, // home
    {'U', Always, NoEffect, {":mo", ":mb"}},               // motor forced off or on
    {'+', Always, FocuserTakeOver, {":tc"}},               // compensation mode
    {'=', Always, NoEffect, {":tcc"}},                     // compensation coefficient
    {'F', Always, NoEffect, {":tcm"}},                     // compensation movement threshold
    {'`', Always, NoEffect, {":frp"}},                     // recall at power-up
    {'f', Always, NoEffect, {":frp"}},                     // record the position
    {'E', Always, NoEffect, {":ims"}},                     // ideal mirror spacing here
    {':', Always, NoEffect, {}},                           // " :V " before the compensation dialog
    // rotator
    {'j', Given, RotatorMove, {}},                         // move by
    {'q', Given, RotatorMove, {}},                         // add to the move; q0 halts
    {'r', Always, RotatorMove, {":rh"}},                   // home
    {'p', Given, RotatorMove, {}},                         // relabel the position
    {'i', Bare, RotatorMove, {}},                          // zero the wrap
    {'v', Bare, NoEffect, {":rrp"}},                       // record the position
    {'/', Always, NoEffect, {":rrp"}},                     // recall at power-up
    {'H', Bare, NoEffect, {}},                             // sent after a link
    // steppers and the cover
    {'a', Given, NoEffect, {":S1", ":SIM"}},               // channel 1 by
    {'B', Given, NoEffect, {":S2", ":SIM"}},               // channel 2 by
    {'C', Given, NoEffect, {":S3", ":SIM"}},               // channel 3 by
    {'d', NotZero, NoEffect, {":S4", ":SIM"}},             // channel 4 by
    {'d', Zero, NoEffect, {}},                             // the rotator page's poll, or no steps
    {'3', Given, NoEffect, {":S1", ":S2", ":S3", ":S4", ":SIM"}}, // halt
    {'7', Always, NoEffect, {":CS", ":S1", ":SIM"}},       // cover: runs channel 1
    {'9', Always, NoEffect, {":S2C", ":S3C", ":S4C", ":S5C"}}, // current
    {'D', Always, NoEffect, {":S2SM", ":S3SM", ":S4SM", ":S5SM"}}, // microstep mode
    {'0', Always, NoEffect, {":S2M", ":S3M", ":S4M", ":S5M"}}, // functions
    // fans and heaters
    {'y', Always, NoEffect, {":fm", ":fs"}},               // fan manual at a speed
    {'n', Always, NoEffect, {":fm", ":fs"}},               // fan auto or off
    {'O', Always, NoEffect, {":ft"}},                      // fan threshold
    {'g', Always, NoEffect, {":fg"}},                      // fan gain
    {'w', Always, NoEffect, {":sm", ":ss"}},               // heater auto or off
    {'s', Always, NoEffect, {":sm", ":ss"}},               // heater manual at a power
    {'P', Always, NoEffect, {":st"}},                      // heater setpoint
    {'c', Always, NoEffect, {":d1"}},                      // dew heater 1
    {'k', Always, NoEffect, {":d2"}},                      // dew heater 2
    // settings
    {'{', Always, NoEffect, {":ifo", ":ifa"}},             // electronics fan off or on
    {'}', Always, NoEffect, {":ifo", ":ifa"}},             // electronics fan auto
    {'[', Always, NoEffect, {":ifs"}},                     // electronics fan set temperature
    {']', Always, NoEffect, {":ifh"}},                     // electronics fan hysteresis
    {'@', Always, NoEffect, {":fo"}},                      // telescope fan threshold
    {'z', Always, NoEffect, {":fp"}},                      // telescope fan pulse power
    {'p', Always, NoEffect, {":p"}},                       // servo proportionality
    {'d', NotZero, NoEffect, {":r"}},                      // servo derivative
    {'e', Always, NoEffect, {":g"}},                       // servo derivative interval
    {'i', Always, NoEffect, {":i"}},                       // servo integral
    {'j', Always, NoEffect, {":l"}},                       // servo integral limit
    {'v', Given, NoEffect, {":v"}},                        // servo velocity
    {'a', Always, NoEffect, {":c"}},                       // servo acceleration
    {'u', Always, NoEffect, {}},                           // servo coefficients take effect
    {'N', Always, NoEffect, {":ac"}},                      // motor off on overcurrent
    {'K', Always, NoEffect, {":eh"}},                      // errors on the hand controller
    {'X', Always, NoEffect, {":dbs"}},                     // motor off within the deadband
    {'Y', Always, NoEffect, {":db"}},                      // deadband
    {'W', Always, NoEffect, {":dbt"}},                     // deadband settling time
    {'L', Always, NoEffect, {":skp"}},                     // heater proportionality
    {'^', Always, NoEffect, {":skd"}},                     // heater derivative
    {'?', Always, NoEffect, {":sdi"}},                     // heater derivative interval
    {'#', Always, NoEffect, {":ski"}},                     // heater integral
    {'~', Always, NoEffect, {":sil"}},                     // heater integral limit
    // sensor calibration: slopes and intercepts
    {'A', Always, NoEffect, {":sl1"}},
    {'B', Always, NoEffect, {":sl2"}},
    {'C', Always, NoEffect, {":sl3"}},
    {'D', Always, NoEffect, {":of1"}},
    {'E', Always, NoEffect, {":of2"}},
    {'F', Always, NoEffect, {":of3"}},
};

// The rows of each letter, by its code.
const std::array<std::vector<const CommandRow *>, 128> &commandRowsByLetter()
{
    static const std::array<std::vector<const CommandRow *>, 128> index = [] {
        std::array<std::vector<const CommandRow *>, 128> rows;
        for (const CommandRow &row : CommandRows)
            rows[size_t(uint8_t(row.letter))].push_back(&row);
        return rows;
    }();
    return index;
}

bool matches(Arg arg, QStringView argument)
{
    switch (arg) {
    case Arg::Always: return true;
    case Arg::Bare: return argument.isEmpty();
    case Arg::Given: return !argument.isEmpty();
    case Arg::NotZero: return argument != u"0";
    case Arg::Zero: return argument == u"0";
    }
    return true;
}

ControllerReports::WrapSpan hull(ControllerReports::WrapSpan a, ControllerReports::WrapSpan b)
{
    return {std::min(a.low, b.low), std::max(a.high, b.high)};
}

ControllerReports::WrapSpan shifted(ControllerReports::WrapSpan span, int64_t by)
{
    return {span.low + by, span.high + by};
}

// Where a rotator anywhere within `span`, headed anywhere within it, may be and end once it
// took the command, or did not take it.
ControllerReports::WrapSpan takenOrNot(ControllerReports::WrapSpan span, QChar letter, std::optional<int64_t> number)
{
    using Span = ControllerReports::WrapSpan;
    Span taken = span;
    switch (letter.unicode()) {
    case 'j':
    case 'q':
        if (!number)
            taken = hull(shifted(span, -RotatorStepsPerTurn), shifted(span, RotatorStepsPerTurn));
        else
            taken = shifted(span, *number);
        break;
    case 'r': taken = {span.low - RotatorStepsPerHalfTurn, span.high + RotatorStepsPerHalfTurn}; break;
    case 'i': taken = {span.low - span.high, span.high - span.low}; break;
    default: break;
    }
    return hull(span, taken);
}

// Values no controller reports (a rotator position that is no whole number of steps within
// the Long range, a temperature outside what a sensor reads) are noise: they are not kept.
bool plausible(const Report &report)
{
    const QString &code = report.code;
    if (code == u":rs" || code == u":rt")
        return ReportValue::RotatorSteps(report).has_value();
    if (code == u":wr")
        return report.numeric && report.v == std::trunc(report.v) && report.v >= INT32_MIN && report.v <= INT32_MAX;
    if (code == u":t1" || code == u":t2" || code == u":t3" || code == u":t7")
        return ReportValue::Temperature(report).has_value();
    return true;
}

std::optional<int64_t> wholeNumber(QStringView text)
{
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    return ok ? std::optional<int64_t>(n) : std::nullopt;
}

bool overdue(uint32_t written, uint32_t ms)
{
    return Clock::TicksSince(written) > ms;
}

} // namespace

const QString ControllerReports::Fence = QStringLiteral("V ");
const QString ControllerReports::OtherFence = QStringLiteral(" 3 ");

ControllerReports::ControllerReports()
    : m_framing([this](QStringView code, QStringView value) { dispatch(code, value); })
{
    // A restart notice counts the moment it is complete: it takes no value.
    m_framing.setCodeHook([this](QStringView code) {
        if (code == u":!")
            restartNotice(code);
    });
}

void ControllerReports::PortChanged(bool otherDevice)
{
    if (otherDevice) {
        for (Letter &state : m_letters) {
            state.timed.clear();
            state.fences.clear();
            state.resolved = state.unordered = state.progress = state.sent;
        }
        m_owed.clear();
        fenceBelief();
    }
    portEpoch();
    m_framing.Carry.clear();
    m_framing.Code.clear();
    m_framing.Partial = false;
}

void ControllerReports::ControllerRestarted()
{
    // The stream goes on as it was framed: a restart notice comes in the middle of a walk.
    // Another firmware may answer fences otherwise.
    portEpoch();
    fenceBelief();
}

void ControllerReports::fenceBelief()
{
    m_fenceAnswered = {};
    m_fencesPassed = {};
    m_fencesLost = {};
    m_fencesHeldBack = false;
    m_heldBackFences = 0;
}

bool ControllerReports::fenceSilent(QChar letter) const
{
    const size_t i = letter == u'V' ? 0 : 1;
    return !m_fenceAnswered[i] && m_fencesLost[i] >= FencesLostForSilent;
}

void ControllerReports::portEpoch()
{
    // Replies to the queries owed may still come (the controller does not know the port
    // closed): they stay owed, in order, and what answers them is not given out.
    ++m_epoch;
    m_changeWritten = m_written;
    m_fencesLost = {};
    m_fencesPassed = {};
    forgetReported();
    for (Letter &state : m_letters) {
        state.floor = state.sent;
        state.burst = Burst::None;
        state.seenCodes = 0;
    }
    m_activeLetter = QChar();
    m_lastSent.clear();
    m_staleUntil.clear();
    m_rotatorMoveOwed = false;
    m_rotatorNow = m_rotatorEnd = {};
    m_rotatorUntaken.reset();
    m_rotatorCommandWritten = m_rotatorZeroedWritten = m_focuserCommandWritten = m_written;
    m_rotatorHalted = false;
    m_focuserHalted = false;
    m_focuserTargetSent.reset();
}

void ControllerReports::forgetReported()
{
    m_values.clear();
    m_otherCodes.clear();
    m_rotatorTracked = m_rotatorKnown = false;
    m_rotatorSeen.reset();
    m_rotatorStanding.reset();
    m_focuserHaltPosition.reset();
    m_focuserStanding.reset();
}

void ControllerReports::InputCleared()
{
    // Bytes thrown away may have held answers: their queries stay owed (what comes next is
    // credited no later than it should be), and a token may have been cut.
    if (!m_activeLetter.isNull()) {
        Letter &active = m_letters[m_activeLetter];
        if (active.burst == Burst::Open)
            endBurst(m_activeLetter, active, false);
        active.burst = Burst::None;
        m_activeLetter = QChar();
    }
    m_framing.Carry.clear();
    m_framing.Code.clear();
    m_framing.Partial = false;
}

// --- what was sent ---

void ControllerReports::Sent(const QString &text, SendKind kind)
{
    for (const QStringView token : QStringView(text).tokenize(u' ', Qt::SkipEmptyParts))
        command(token, kind);
}

void ControllerReports::markStale(std::initializer_list<const char *> codes)
{
    for (const char *name : codes) {
        const QString code = QString::fromLatin1(name);
        const auto info = codeInfo().constFind(code);
        // Only what the controller sent after it took the command tells; the next query of
        // the code's letter wants a fence written after it.
        m_staleUntil[code] = m_written;
        if (info != codeInfo().cend() && !info->letter.isNull())
            m_proofWanted.insert(info->letter, m_written);
        ++m_changes[code];
    }
}

void ControllerReports::command(QStringView token, SendKind kind)
{
    const QChar letter = token.front();
    const QStringView argument = token.sliced(1);
    ++m_written;
    if (argument.isEmpty() && isQueryLetter(letter)) {
        query(letter);
        return;
    }
    m_lastSent.insert(letter, token.toString());
    if (letter.unicode() >= 128)
        return;
    const std::optional<int64_t> number = wholeNumber(argument);
    std::array<bool, 4> device{}; // a command counts once for each device it commands
    for (const CommandRow *row : commandRowsByLetter()[letter.unicode()]) {
        // A setting is none of the devices' commands its letter also names.
        if (!matches(row->arg, argument) || (kind == SendKind::Setting && row->effect != NoEffect))
            continue;
        markStale(row->codes);
        applyRow(letter, row->effect, number);
        if (row->effect != NoEffect)
            device[size_t(row->effect == RotatorMove ? MovedDevice::Rotator : MovedDevice::Focuser)] = true;
    }
    for (size_t i = 0; i < device.size(); ++i)
        m_deviceCommands[i] += device[i];
}

void ControllerReports::applyRow(QChar letter, int effect, std::optional<int64_t> number)
{
    switch (effect) {
    case FocuserMove: focuserCommand(false, letter == u'b' ? number : std::nullopt); return;
    case FocuserHalt: focuserCommand(true, std::nullopt); return;
    case RotatorMove:
        if (letter == u'i')
            markStale({":wr"});
        rotatorCommand(letter, number);
        return;
    default: return;
    }
}

void ControllerReports::query(QChar letter)
{
    Letter &state = m_letters[letter];
    // A burst nobody asked for ends here: what comes next answers this.
    if (state.burst == Burst::Open && !state.asked)
        endBurst(letter, state, false);
    else if (!state.asked)
        state.burst = Burst::None;
    ++state.sent;
    // Only the queries not yet given up need their time; the cap only gives up sooner.
    auto &timed = state.timed;
    while (!timed.empty() && (timed.front().first <= state.resolved || overdue(timed.front().second, LostAfterMs)))
        timed.pop_front();
    timed.emplace_back(state.sent, Clock::GetTickCount());
    if (timed.size() > MaxTimedQueries)
        timed.pop_front();
    if (IsFence(letter)) {
        if (m_fencesHeldBack) {
            m_heldBackAt = m_answers;
            ++m_heldBackFences;
        }
        // Beyond the cap the oldest one's answer vouches for nothing.
        state.fences.push_back(Letter::OwedFence{state.sent, m_written, Clock::GetTickCount(), false});
        if (state.fences.size() > MaxTimedQueries)
            state.fences.pop_front();
    }
    if (!m_owed.empty() && m_owed.back().letter == letter && m_owed.back().last + 1 == state.sent) {
        ++m_owed.back().last;
        ++m_owed.back().count;
        m_owed.back().written = m_written;
        return;
    }
    m_owed.push_back(Run{letter, state.sent, 1, m_written});
    if (m_owed.size() > MaxOrderedRuns) {
        // Its queries stay owed; only which of the others they came before is lost.
        Letter &oldest = m_letters[m_owed.front().letter];
        oldest.unordered = std::max(oldest.unordered, m_owed.front().last);
        m_owed.pop_front();
    }
}

void ControllerReports::focuserCommand(bool halt, std::optional<int64_t> target)
{
    m_focuserCommandWritten = m_written;
    m_focuserTargetSent = target;
    m_focuserHalted = halt;
    m_focuserHaltPosition.reset();
    m_focuserStanding.reset();
}

void ControllerReports::rotatorCommand(QChar letter, std::optional<int64_t> number)
{
    markStale({":rs", ":rt", ":wr"});
    m_rotatorCommandWritten = m_written;
    m_rotatorStanding.reset();
    m_rotatorSeen.reset();
    // A relabel or a zeroing moves nothing, and a halt only ends what was under way.
    const bool moves = letter != u'p' && letter != u'i' && !(letter == u'q' && number == 0);
    if (moves) {
        m_rotatorMoveOwed = true;
        m_rotatorHalted = false;
    }
    // Wherever the rotator is when the controller takes the command, it is between where it
    // was last known to be and where it was headed.
    const WrapSpan between = hull(m_rotatorNow, m_rotatorEnd);
    m_rotatorUntaken = takenOrNot(hull(between, m_rotatorUntaken.value_or(between)), letter, number);
    switch (letter.unicode()) {
    case 'j': // a new move replaces what was still to go
        m_rotatorNow = between;
        m_rotatorEnd = number ? shifted(between, *number)
                              : hull(shifted(between, -RotatorStepsPerTurn), shifted(between, RotatorStepsPerTurn));
        return;
    case 'q': // adds to what is still to go; q0 stops
        if (number && *number == 0) {
            m_rotatorNow = m_rotatorEnd = between;
            m_rotatorHalted = true;
            return;
        }
        m_rotatorNow = between;
        m_rotatorEnd = number ? shifted(m_rotatorEnd, *number) : hull(shifted(m_rotatorEnd, -RotatorStepsPerTurn),
                                                                      shifted(m_rotatorEnd, RotatorStepsPerTurn));
        return;
    case 'r': // home: the short way to 0, at most half a turn
        m_rotatorNow = between;
        m_rotatorEnd = {between.low - RotatorStepsPerHalfTurn, between.high + RotatorStepsPerHalfTurn};
        return;
    case 'p': // relabels the position; the wrap stays
        m_rotatorNow = m_rotatorEnd = between;
        return;
    case 'i': // the wrap counter restarts at 0 wherever the rotator is then: given out once reported
        m_rotatorNow = {between.low - between.high, between.high - between.low};
        m_rotatorEnd = {m_rotatorEnd.low - between.high, m_rotatorEnd.high - between.low};
        m_rotatorKnown = false;
        m_rotatorZeroedWritten = m_written;
        return;
    default: return;
    }
}

// --- what came back ---

void ControllerReports::Received(const QString &chunk)
{
    m_framing.Handle_Received(chunk);
}

void ControllerReports::keep(const QString &code, const Value &value, bool known)
{
    if (!plausible(value.report))
        return;
    // Of the codes the program does not read, only the last few distinct ones are kept.
    if (!known && !m_values.contains(code)) {
        if (m_otherCodes.size() >= size_t(MaxOtherCodes)) {
            m_values.remove(m_otherCodes.front());
            m_otherCodes.pop_front();
        }
        m_otherCodes.push_back(code);
    }
    m_values.insert(code, value);
}

void ControllerReports::restartNotice(QStringView code)
{
    // A restart or a handshake's answer: either way nothing reported before is known to hold.
    // Which it is cannot be told, so no query is settled by it: the answers that follow go
    // to the oldest still owed, which may only credit them too early. The notice itself is
    // kept: it tells a handshake. The rotator may have stopped anywhere on its way (a
    // restart) or go on (an answer): its reach is followed on, given out once reported.
    const bool tracked = m_rotatorTracked;
    forgetReported();
    // What a fence's silence showed may have been the restart's doing.
    m_noticeWritten = m_written;
    m_fencesLost = {};
    m_fencesPassed = {};
    m_rotatorTracked = tracked;
    m_rotatorNow = m_rotatorEnd = hull(hull(m_rotatorNow, m_rotatorEnd), m_rotatorUntaken.value_or(m_rotatorNow));
    m_rotatorUntaken.reset();
    // A restarted focuser stops where it is: the target sent may be gone.
    m_focuserTargetSent.reset();
    Value value;
    value.report = Report(code, QStringView());
    value.serial = value.burst = ++m_serial;
    value.tick = Clock::GetTickCount();
    value.after = m_takenUpTo;
    m_values.insert(code.toString(), value);
}

void ControllerReports::dispatch(QStringView codeView, QStringView valueView)
{
    const QString code = codeView.toString();
    const auto info = codeInfo().constFind(code);
    const QChar letter = info == codeInfo().cend() ? QChar() : info->letter;

    Value value;
    value.report = Report(codeView, valueView);
    value.serial = value.burst = ++m_serial;
    value.tick = Clock::GetTickCount();
    value.after = m_takenUpTo;
    // The restart notice was acted on at its code; its value (if any) changes nothing.
    if (letter.isNull() || letter == u'!') {
        keep(code, value, info != codeInfo().cend());
        return;
    }
    // The controller answers one query at a time: a code of another letter ends the burst
    // under way.
    if (m_activeLetter != letter) {
        if (!m_activeLetter.isNull()) {
            Letter &active = m_letters[m_activeLetter];
            if (active.burst == Burst::Open)
                endBurst(m_activeLetter, active, false);
            active.burst = Burst::None;
        }
        m_activeLetter = letter;
    }
    Letter &state = m_letters[letter];
    const bool key = info->key;
    const uint32_t bit = 1u << info->index;
    // An answer has each code once: one that came already in this burst begins the next.
    const bool again = (state.seenCodes & bit) != 0;
    if (state.burst == Burst::Open && again)
        endBurst(letter, state, false);
    // After a complete burst, the codes that follow are the rest of its answer until a key
    // code begins the next.
    if (state.burst == Burst::Trailing && (key || again))
        state.burst = Burst::None;
    if (state.burst == Burst::None)
        beginBurst(state);
    value.answers = state.burstAnswers;
    value.burst = state.burstSerial;
    keep(code, value, true);
    state.seenCodes |= bit;
    const uint32_t keys = (1u << keyCount(letter)) - 1;
    if (state.burst == Burst::Open && key && (state.seenCodes & keys) == keys)
        completeBurst(letter, state);
}

void ControllerReports::beginBurst(Letter &state)
{
    state.burst = Burst::Open;
    state.seenCodes = 0;
    state.burstNewest = state.sent;
    state.burstSerial = m_serial;
    state.burstAfter = m_takenUpTo;
    state.asked = state.resolved < state.sent;
    // Until its key codes have all come it may be a report nobody asked for (which would
    // take an owed query's place and credit every later answer a query late): whatever it
    // is, it came after the last answer.
    state.burstAnswers = state.lastAnswered;
}

void ControllerReports::completeBurst(QChar letter, Letter &state)
{
    if (state.asked) {
        // A whole answer: the oldest query still owed is the one it answers.
        const uint64_t answers = state.resolved + 1;
        state.burstAnswers = state.lastAnswered = answers;
        ++m_answers;
        if (IsFence(letter))
            fenceAnswered(letter, answers);
        else
            settleBefore(letter, answers);
        int index = 0;
        for (const char *name : burstOf(letter)->codes) {
            if (state.seenCodes & (1u << index++)) {
                const auto it = m_values.find(QString::fromLatin1(name));
                if (it != m_values.end() && it->serial >= state.burstSerial) {
                    it->answers = answers;
                    // A fence's own answer came after the controller took the fence.
                    if (IsFence(letter))
                        it->after = std::max(it->after, m_takenUpTo);
                }
            }
        }
    }
    endBurst(letter, state, true);
}

void ControllerReports::settleBefore(QChar letter, uint64_t number)
{
    // Every query written before the one being answered has had its reply, or never will.
    // Where that query's place among the others is lost, they stay owed.
    if (number <= m_letters[letter].unordered)
        return;
    for (auto it = m_letters.begin(); it != m_letters.end(); ++it) {
        if (it.key() != letter && !IsFence(it.key()))
            it->resolved = std::max(it->resolved, it->unordered);
    }
    while (!m_owed.empty()) {
        Run &run = m_owed.front();
        if (run.letter == letter) { // its oldest is the one answered
            if (--run.count == 0)
                m_owed.pop_front();
            return;
        }
        // This burst may be a report nobody asked for: only a fence's own answer settles it.
        if (IsFence(run.letter))
            fencePassed(run.letter, run.last);
        else
            m_letters[run.letter].resolved = std::max(m_letters[run.letter].resolved, run.last);
        m_owed.pop_front();
    }
}

void ControllerReports::fencePassed(QChar letter, uint64_t upTo)
{
    Letter &state = m_letters[letter];
    int &passed = m_fencesPassed[letter == u'V' ? 0 : 1];
    for (Letter::OwedFence &fence : state.fences) {
        if (fence.number > upTo)
            break;
        if (!fence.passed)
            passed = std::min(passed + 1, FencesPassedForSilent);
        fence.passed = true;
    }
    if (!m_fenceAnswered[0] && !m_fenceAnswered[1] && std::min(m_fencesPassed[0], m_fencesPassed[1]) >= FencesPassedForSilent
        && !m_fencesHeldBack) {
        m_fencesHeldBack = true;
        m_heldBackAt = m_answers;
    }
    // Where the other letter goes unanswered, nothing but order settles this one's lost
    // answers (so a report nobody asked for may then take the place of one).
    if (fenceSilent(letter == u'V' ? u'3' : u'V')) {
        while (!state.fences.empty() && state.fences.front().passed) {
            state.resolved = std::max(state.resolved, state.fences.front().number);
            state.fences.pop_front();
        }
    }
}

void ControllerReports::fenceAnswered(QChar letter, uint64_t answers)
{
    Letter &state = m_letters[letter];
    uint64_t written = 0; // 0: its fence is past the cap
    while (!state.fences.empty() && state.fences.front().number <= answers) {
        if (state.fences.front().number == answers)
            written = state.fences.front().written;
        state.fences.pop_front();
    }
    m_fenceAnswered[letter == u'V' ? 0 : 1] = true;
    m_fencesHeldBack = false;
    m_heldBackFences = 0;
    m_takenUpTo = std::max(m_takenUpTo, written);
    // Every query written before it has had its turn: the other fence's, and the others'. (No
    // letter is added here: the caller holds one.)
    if (const auto it = m_letters.find(letter == u'V' ? u'3' : u'V'); it != m_letters.end()) {
        Letter &other = it.value();
        int &lost = m_fencesLost[letter == u'V' ? 1 : 0];
        while (!other.fences.empty() && other.fences.front().written < written) {
            // (a restart or a port change may have dropped it)
            if (other.fences.front().written > std::max(m_changeWritten, m_noticeWritten))
                lost = std::min(lost + 1, FencesLostForSilent);
            other.resolved = std::max(other.resolved, other.fences.front().number);
            other.fences.pop_front();
        }
    }
    while (!m_owed.empty()) {
        Run &run = m_owed.front();
        Letter &owed = m_letters[run.letter];
        if (run.letter == letter && run.last - run.count + 1 == answers) {
            if (--run.count == 0)
                m_owed.pop_front();
            break;
        }
        if (run.written >= written && run.last > owed.resolved)
            break;
        if (!IsFence(run.letter))
            owed.resolved = std::max(owed.resolved, run.last);
        m_owed.pop_front();
    }
    // Every answer before this one answered a query written before the fence, all of them
    // settled now: one that began after a later query was written was not its.
    for (Letter &each : m_letters)
        each.progress = std::min(each.progress, each.resolved);
}

void ControllerReports::endBurst(QChar letter, Letter &state, bool trail)
{
    const uint64_t answers = state.burstAnswers;
    state.burst = trail ? Burst::Trailing : Burst::None;
    // A burst cut short before its key codes all came answers nothing: its query stays owed.
    if (!trail) {
        state.asked = false;
        return;
    }
    if (state.asked) {
        state.resolved = std::max(state.resolved, answers);
        // Its caller and everyone who asked before this answer began may go on.
        state.progress = std::max(state.progress, state.burstNewest);
    }
    // A report sent before the port changed tells nothing of now.
    if (state.burstAfter <= m_changeWritten)
        return;
    if (letter == u'R')
        rotatorBurst(state);
    else if (letter == u'Q')
        focuserBurst(state);
}

bool ControllerReports::sameBurst(std::initializer_list<const char *> codes, uint64_t serial, int64_t *values) const
{
    int i = 0;
    for (const char *name : codes) {
        const auto it = m_values.constFind(QString::fromLatin1(name));
        if (it == m_values.cend() || it->burst != serial || !it->report.numeric)
            return false;
        values[i++] = int64_t(it->report.v);
    }
    return true;
}

void ControllerReports::rotatorBurst(const Letter &state)
{
    int64_t v[3];
    // Only a report the controller sent after it took the last rotator command tells where
    // the moves sent have got to.
    if (state.burstAfter <= m_rotatorCommandWritten || !sameBurst({":wr", ":rs", ":rt"}, state.burstSerial, v))
        return;
    // Its query was taken, so was every command before it: one dropped would have been
    // followed by the restart notice first.
    m_rotatorUntaken.reset();
    const int64_t wrap = v[0], target = v[1], actual = v[2];
    // The moves sent explain only a wrap within the reach they gave.
    const WrapSpan reach = hull(m_rotatorNow, m_rotatorEnd);
    const bool inReach = m_rotatorTracked && wrap >= reach.low && wrap <= reach.high;
    // Two answers in a row at one place: it stands, whatever it was told. Where the second
    // was asked only after the first had come, they are two instants a line's turn apart,
    // and a rotator with any way to go would have moved between them.
    const std::pair<int64_t, int64_t> seen{wrap, actual};
    const bool again = m_rotatorSeen == seen;
    const bool apart = again && state.burstAfter > m_rotatorSeenWritten;
    m_rotatorSeen = seen;
    m_rotatorSeenWritten = m_written;
    const bool zeroedBefore = state.burstAfter > m_rotatorZeroedWritten;

    // The target is known within a turn only: the ends the moves sent can have brought it
    // to are those a whole number of turns from it.
    const int64_t toGo = (target - actual) % RotatorStepsPerTurn;
    std::optional<int64_t> end;
    int64_t candidates = 0;
    if (inReach) {
        // However many turns the moves sent may span.
        const int64_t base = wrap + toGo;
        const auto floorTurns = [](int64_t steps) {
            return steps >= 0 ? steps / RotatorStepsPerTurn : -((-steps + RotatorStepsPerTurn - 1) / RotatorStepsPerTurn);
        };
        const int64_t first = -floorTurns(base - m_rotatorEnd.low); // the least turns reaching the low end
        const int64_t last = floorTurns(m_rotatorEnd.high - base);
        candidates = std::max<int64_t>(0, last - first + 1);
        if (candidates == 1)
            end = base + first * RotatorStepsPerTurn;
    }
    // The moves sent place it: at a wrap they can have brought it to, headed for an end they
    // can have given it.
    const bool placed = candidates > 0;
    // At its target within a turn, it stands only where no whole turn may be left to go, or
    // where it did not move between two instants apart (two answers asked together may come
    // at one instant). A report the moves sent cannot place (the first since the port opened,
    // one outside their reach, one whose target is no end they can give) shows no standing:
    // a move of whole turns is at its target all the way.
    bool standing = false;
    if (target != actual)
        standing = m_rotatorHalted && again;
    else if (m_rotatorHalted || apart)
        standing = true;
    else if (placed)
        standing = !m_rotatorMoveOwed || (candidates == 1 && *end == wrap);
    m_rotatorStanding = standing;
    // At its target, it shows it stands once a report sent after a fence written now agrees.
    if (!standing && target == actual)
        m_proofWanted.insert(u'R', m_written);
    if (standing) {
        // It ends where it is: the reach starts again from here.
        m_rotatorMoveOwed = false;
        m_rotatorTracked = true;
        m_rotatorNow = m_rotatorEnd = {wrap, wrap};
        if (zeroedBefore)
            m_rotatorKnown = true;
        return;
    }
    if (!placed) {
        // Where the moves sent cannot place it: no reach from this. Within their reach they
        // still tell where it may be; outside it, nothing does until it is seen standing.
        if (!inReach)
            m_rotatorTracked = m_rotatorKnown = false;
        return;
    }
    m_rotatorNow = {wrap, wrap};
    if (zeroedBefore)
        m_rotatorKnown = true;
    // Told to stop: it ends where it is.
    if (m_rotatorHalted)
        m_rotatorEnd = m_rotatorNow;
    else if (candidates == 1)
        m_rotatorEnd = {*end, *end};
    else // several ends possible: as far as the moves sent go
        m_rotatorEnd = hull(m_rotatorEnd, m_rotatorNow);
}

void ControllerReports::focuserBurst(const Letter &state)
{
    int64_t v[2];
    if (state.burstAfter <= m_focuserCommandWritten || !sameBurst({":s", ":a"}, state.burstSerial, v))
        return;
    // At its target, and that target the one last sent: an answer from before the move shows
    // the target before it.
    bool standing = v[0] == v[1] && (!m_focuserTargetSent || *m_focuserTargetSent == v[0]);
    if (!standing && m_focuserHalted) {
        standing = m_focuserHaltPosition && *m_focuserHaltPosition == v[1];
        m_focuserHaltPosition = v[1];
    }
    m_focuserStanding = standing;
}

// --- what the rules ask ---

bool ControllerReports::shown(const QString &code, const Value &value) const
{
    // The restart notice tells a handshake whenever it comes; anything else only once sent
    // after the controller took a fence written since the port changed.
    return code == u":!" || value.after > m_changeWritten;
}

const ControllerReports::Value *ControllerReports::Last(QStringView code) const
{
    const QString key = code.toString();
    const auto it = m_values.constFind(key);
    return it == m_values.cend() || !shown(key, it.value()) ? nullptr : &it.value();
}

bool ControllerReports::Holds(QStringView codeView) const
{
    const QString code = codeView.toString();
    const auto it = m_values.constFind(code);
    if (it == m_values.cend() || !shown(code, it.value()))
        return false;
    const auto stale = m_staleUntil.constFind(code);
    return stale == m_staleUntil.cend() || it->after > *stale;
}

bool ControllerReports::ReportedSince(QStringView code, uint64_t mark) const
{
    const Value *value = Last(code);
    return value && value->serial > mark;
}

uint64_t ControllerReports::QueriesSent(QChar letter) const
{
    const auto it = m_letters.constFind(letter);
    return it == m_letters.cend() ? 0 : it->sent;
}

uint64_t ControllerReports::Answered(QChar letter) const
{
    const auto it = m_letters.constFind(letter);
    if (it == m_letters.cend())
        return 0;
    // Every owed query is given up but the recent ones not yet overdue.
    uint64_t done = it->sent;
    for (const auto &[number, written] : it->timed) {
        if (number > it->resolved && !overdue(written, LostAfterMs)) {
            done = number - 1;
            break;
        }
    }
    return std::max(done, it->progress);
}

bool ControllerReports::InFlight(QChar letter) const
{
    // The newest query decides: one written before it has had its turn on the line.
    const auto it = m_letters.constFind(letter);
    if (it == m_letters.cend() || it->timed.empty() || it->sent <= std::max(it->resolved, it->floor)
        || it->timed.back().first != it->sent || overdue(it->timed.back().second, LostAfterMs))
        return false;
    // An answer that began after it was written may have been its own, credited to an earlier
    // query whose answer was lost: then it is asked again, unless a fence on its way will tell.
    return it->progress < it->sent || (!IsFence(letter) && fenceOnItsWay(0));
}

std::optional<uint32_t> ControllerReports::NextGivenUpIn(QChar letter) const
{
    const auto it = m_letters.constFind(letter);
    if (it == m_letters.cend())
        return std::nullopt;
    for (const auto &[number, written] : it->timed) {
        if (number > it->resolved && !overdue(written, LostAfterMs))
            return LostAfterMs + 1 - Clock::TicksSince(written);
    }
    return std::nullopt;
}

int ControllerReports::Pending(QChar letter) const
{
    const auto it = m_letters.constFind(letter);
    if (it == m_letters.cend())
        return 0;
    const uint64_t resolved = it->resolved;
    return int(std::count_if(it->timed.cbegin(), it->timed.cend(), [resolved](const auto &q) {
        return q.first > resolved && !overdue(q.second, LostAfterMs);
    }));
}

int ControllerReports::Waiting(QChar letter) const
{
    const auto it = m_letters.constFind(letter);
    return it == m_letters.cend() ? 0 : int(std::min<uint64_t>(it->sent - it->resolved, INT32_MAX));
}

std::optional<ControllerReports::WrapSpan> ControllerReports::RotatorWrapSpan() const
{
    if (!m_rotatorKnown)
        return std::nullopt;
    const WrapSpan reach = hull(m_rotatorNow, m_rotatorEnd);
    return hull(reach, m_rotatorUntaken.value_or(reach));
}

std::optional<bool> ControllerReports::RotatorStanding() const
{
    return m_rotatorStanding;
}

std::optional<bool> ControllerReports::FocuserStanding() const
{
    return m_focuserStanding;
}

bool ControllerReports::answerMayBeLost(QChar letter) const
{
    // Owed past its time, from before the port changed, or written before the last answer
    // began and still owed.
    const auto it = m_letters.constFind(letter);
    return it != m_letters.cend()
           && (Waiting(letter) > Pending(letter) || it->resolved < it->floor || it->progress > it->resolved);
}

uint64_t ControllerReports::proofMark(QChar letter) const
{
    return std::max(m_changeWritten, m_proofWanted.value(letter));
}

bool ControllerReports::fenceOnItsWay(uint64_t since) const
{
    for (const QChar letter : {QChar(u'V'), QChar(u'3')}) {
        const auto it = m_letters.constFind(letter);
        if (it == m_letters.cend())
            continue;
        for (const Letter::OwedFence &fence : it->fences) {
            if (fence.written > since && fence.number > it->resolved && !fence.passed && !overdue(fence.tick, LostAfterMs))
                return true;
        }
    }
    return false;
}

QString ControllerReports::FenceFor(QChar letter) const
{
    if (IsFence(letter))
        return {};
    if (m_fencesHeldBack) {
        // Now and then a fence again; meanwhile a query of another letter settles as a
        // fence's answer would.
        if (m_answers - m_heldBackAt >= std::min(HeldBackAnswers << std::min(m_heldBackFences, 8), MaxHeldBackAnswers))
            return fence(false);
        const QChar other = letter == u'R' ? u'Q' : u'R';
        return answerMayBeLost(letter) && Waiting(other) == 0 ? QStringLiteral(" %1 ").arg(other) : QString();
    }
    // Nothing vouches since the mark without a fence written after it.
    const uint64_t mark = proofMark(letter);
    const bool unvouched = m_takenUpTo <= mark;
    if ((!unvouched && !answerMayBeLost(letter)) || fenceOnItsWay(unvouched ? mark : 0))
        return {};
    // One more for each of its letter still owed (up to MaxOwedFences): an answer lost, or
    // still to come from before a port change, would take the new one's credit.
    return fence(true);
}

QString ControllerReports::fence(bool forOwed) const
{
    // Of each letter, the owed fences whose answers would take a new one's credit: passed by a
    // later answer, written before the port changed, or the newest past LostAfterMs.
    const auto stale = [this](QChar letter) {
        std::vector<uint64_t> written;
        const auto it = m_letters.constFind(letter);
        if (it == m_letters.cend())
            return written;
        for (const Letter::OwedFence &fence : it->fences) {
            if (fence.number > it->resolved
                && (fence.passed || fence.written <= m_changeWritten
                    || (&fence == &it->fences.back() && overdue(fence.tick, LostAfterMs))))
                written.push_back(fence.written);
        }
        return written;
    };
    const std::vector<uint64_t> v = stale(u'V'), other = stale(u'3');
    // The letter the controller answers (the only one answered yet, where both were tried);
    // else the one with fewer such, or whose oldest such came last: its answers go through its
    // own and then settle the other's written before.
    const uint64_t none = std::numeric_limits<uint64_t>::max();
    bool useOther = other.size() != v.size() ? other.size() < v.size()
                                             : (other.empty() ? none : other.front()) > (v.empty() ? none : v.front());
    if (fenceSilent(u'V') || fenceSilent(u'3'))
        useOther = fenceSilent(u'V');
    else if (m_fenceAnswered[0] != m_fenceAnswered[1] && QueriesSent(m_fenceAnswered[0] ? u'3' : u'V') > 0)
        useOther = m_fenceAnswered[1];
    // One more for each of its own, up to MaxOwedFences (of a letter never answered yet, only
    // for those from before the port changed, up to two).
    const size_t i = useOther ? 1 : 0;
    const std::vector<uint64_t> &own = useOther ? other : v;
    const int owed = !forOwed ? 0
                     : m_fenceAnswered[i]
                         ? std::min(int(own.size()), MaxOwedFences)
                         : std::min(int(std::count_if(own.cbegin(), own.cend(), [this](uint64_t w) { return w <= m_changeWritten; })), 2);
    QString text = (useOther ? OtherFence : Fence).repeated(1 + owed);
    // The other, tried and never answered, once more after it: this one's answer settles it,
    // which shows whether the controller answers it (tried on where this one's own are more
    // than a write covers: nothing else would settle them).
    if (forOwed && m_fenceAnswered[i] && !m_fenceAnswered[1 - i] && QueriesSent(useOther ? u'V' : u'3') > 0
        && (!fenceSilent(useOther ? u'V' : u'3') || int(own.size()) > MaxOwedFences))
        text += useOther ? Fence : OtherFence;
    return text;
}
