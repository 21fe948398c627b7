#pragma once

#include "link/DeviceHalts.h"
#include "link/ReplyState.h"
#include "link/ReportTable.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <utility>

// What the controller reported, kept once for the whole program, and what was sent since.
//
// The link feeds it every command that leaves the port, every received chunk and every port
// open and close. It frames the stream once and keeps each reported value with the moment it
// arrived. Every decision that rests on a reported value asks here whether that value still
// holds: the controller sent it after it took the last command that changes it (from any
// sender), and since the port opened and the controller last restarted.
//
// The controller answers its queries in order, one at a time, each with a burst of reports
// in any order, and may send a whole report nobody asked for, which by order alone cannot be
// told from an answer. So what a report vouches for rests on the fences, "V " and " 3 "
// (answered by ":vr" and ":SP", which never come unasked): a fence's answer shows the
// controller took every text written up to that fence, so every report after it was sent
// later (`Value::after`). A fence's answer is credited to the oldest fence of its letter
// still owed (a lost answer only makes it vouch for less) and settles every query written
// before it, the other fence's included; answers of other letters settle no fence. The
// asker writes the fence FenceFor names before its query. A fence letter never answered
// while FencesLostForSilent of its fences were settled by the other's answers is taken to be
// one the controller does not answer: then only the other is written, and its fences passed
// by later answers are settled by order (a report nobody asked for may then take the place
// of a lost answer). A controller that answers neither gives nothing to vouch after a
// command or a port change: its values are refused, and a fence is tried ever more rarely
// (after HeldBackAnswers answers, twice as many each time, up to MaxHeldBackAnswers).
//
// Each burst is also credited to the oldest query of its letter still owed, one its caller
// gave up on included, once its key codes have all come (one cut short before answers none):
// that credit tells askers when to go on. Where a burst ends is decided by its codes alone: a
// code it had already, a code of another letter, or (once its key codes have all come) a key
// code again. Owed queries are settled only by the answer to a query written after them: a
// port change or a restart stops no reply already on its way, so queries stay owed and
// numbered across them. No limit of time or count moves the crediting: a query not answered
// within LostAfterMs is given up (its caller may stop waiting) and still takes the next
// answer of its letter. Owed queries are counted in runs of one letter in the order written;
// beyond MaxOrderedRuns the oldest runs lose their order, which only keeps them owed longer.
// Every ":!" (a restart notice or a handshake's answer) forgets everything reported before,
// at its closing blank; the queries owed stay owed.
//
// Values are kept for the codes the program reads (the queries' codes and a few reported on
// their own); of any other code, only the MaxOtherCodes last distinct ones are kept.

// What a text sent is, as its sender knows it. Some letters name both a device's command and
// a setting ("p12.5 " is the focus servo's proportional gain, "p4000 " relabels the rotator);
// a Setting (the options window's rows) moves and takes over no device, whatever its letter.
enum class SendKind : uint8_t { Command, Setting };

class ControllerReports
{
public:
    static constexpr uint32_t LostAfterMs = 1000;
    static constexpr size_t MaxOrderedRuns = 64;
    static constexpr size_t MaxTimedQueries = 512;
    static constexpr int MaxOtherCodes = 16;

    // One reported value.
    struct Value
    {
        Report report{QStringView(), QStringView()};
        uint64_t serial = 0;  // increasing over every report received; 0 never
        uint32_t tick = 0;    // Clock::GetTickCount() of its arrival
        uint64_t answers = 0; // by order, its letter's query it answers (1, 2, ...); 0 none
        uint64_t burst = 0;   // the serial of the first report of its burst
        // The controller had taken every text token written up to this one (counted from 1
        // since the record began) when it sent this value: the last fence answered before it.
        uint64_t after = 0;
    };

    // The cable wrap range, in steps, that the rotator may be at or be headed for after every
    // move sent so far: low <= high.
    struct WrapSpan
    {
        int64_t low = 0;
        int64_t high = 0;
    };

    ControllerReports();

    // --- fed by the link ---
    // Text that left the port (commands and queries, blank-separated).
    void Sent(const QString &text, SendKind kind = SendKind::Command);
    // A chunk received.
    void Received(const QString &chunk);
    // The port opened or closed: nothing reported before counts, nor any reply to a query
    // written before, though such replies may still come; with `otherDevice` (a port opened
    // on another device than the last) none will.
    void PortChanged(bool otherDevice = false);
    // The port's input was cleared on an open port: a reply may have been cut there.
    void InputCleared();
    // A firmware upload began or ended: as a port change, the stream's framing aside.
    void ControllerRestarted();

    // --- asked by the rules ---
    // The value last reported for `code` since the port opened (and the controller last
    // restarted), or null.
    const Value *Last(QStringView code) const;
    // Whether `code`'s last value holds: sent after the controller took the last command that
    // changes it, and since the port opened.
    bool Holds(QStringView code) const;
    // The serial of the last report received (0 before any); a sampler keeps it as its mark.
    uint64_t LastSerial() const { return m_serial; }
    // Whether `code` was reported since the port opened and after the report `mark`.
    bool ReportedSince(QStringView code, uint64_t mark) const;
    // How many commands sent so far (by any sender) changed `code`'s value; never goes back,
    // so a sampler that keeps it sees any change between its samples, one undone since too.
    uint64_t Changes(QStringView code) const { return m_changes.value(code.toString()); }
    // How many commands sent so far (by any sender) move, stop, relabel or take over
    // `device`: the focuser's and the rotator's rows of the command table (compensation on or
    // off among the focuser's; none of the steppers'), sent as commands. Never goes back, also
    // over port changes.
    uint64_t DeviceCommands(MovedDevice device) const { return m_deviceCommands[size_t(device)]; }
    // The last command of `letter` that left since the port opened and the controller last
    // restarted, without its blanks ("+1"); empty when none. A setting the controller does not
    // report back is decided on this.
    QString LastSent(QChar letter) const { return m_lastSent.value(letter); }

    // Queries of `letter` written since the port opened, and how many of them have been
    // dealt with: given up (LostAfterMs), settled, or written before an answer that completed
    // (the values it brought are the freshest there are; which query they vouch for is the
    // record's). A reader that writes a query reads QueriesSent after it and waits until
    // Answered reaches that number.
    uint64_t QueriesSent(QChar letter) const;
    uint64_t Answered(QChar letter) const;
    // Queries of `letter` still owed their answer and not yet overdue (LostAfterMs).
    int Pending(QChar letter) const;
    // Queries of `letter` still owed, given-up ones (which take the next answer) included.
    int Waiting(QChar letter) const;
    // How long until Answered(letter) counts one more query given up; nothing when none will.
    std::optional<uint32_t> NextGivenUpIn(QChar letter) const;

    // The rotator's reach: nothing until a complete rotator report sent after the controller
    // took the last command that zeroed its wrap, and since the port opened. A report the
    // moves sent cannot place (the first since the port opened, or one outside the reach
    // they gave) gives none until the rotator is seen standing.
    std::optional<WrapSpan> RotatorWrapSpan() const;
    // Whether the rotator was reported standing in a report sent after the controller took the
    // last rotator command: target equal to position at a wrap the moves sent can end at and
    // no whole turn away from another such wrap; or by two reports at the same wrap and
    // position, the second sent after a fence written once the first had come (after a halt,
    // two in a row, whatever the target).
    std::optional<bool> RotatorStanding() const;
    // Whether the focuser was reported standing in a report sent after the controller took the
    // last focuser command, at the target last sent; nothing without such a report.
    std::optional<bool> FocuserStanding() const;
    // The target of the last focuser move sent ("b"), when the last focuser command named one.
    std::optional<int64_t> FocuserTargetSent() const { return m_focuserTargetSent; }

    // The fences: queries that change nothing, whose answers never come unasked.
    static const QString Fence;      // the firmware version
    static const QString OtherFence; // the steppers' presence
    static bool IsFence(QChar letter) { return letter == u'V' || letter == u'3'; }
    // What the asker writes before a query of `letter`: a fence, where the values it will
    // bring cannot vouch without one (none answered since the last command that changes them,
    // since the port changed, or since a rotator report at its target that a second must
    // confirm), or an answer of its letter may have been lost, and no fence written after that
    // is on its way (owed, not given up, not passed by a later answer). Of the letter with
    // fewer owed ones that would take its answer's credit, one more for each (up to
    // MaxOwedFences). Where neither fence is answered and fences are held back, a query of
    // another letter (" Q " before " R ", else " R ") with none of its own owed, whose answer
    // settles what was written before it.
    QString FenceFor(QChar letter) const;
    static constexpr int MaxOwedFences = 8;
    static constexpr int FencesPassedForSilent = 8;
    static constexpr int FencesLostForSilent = 8;
    static constexpr uint64_t HeldBackAnswers = 16;
    static constexpr uint64_t MaxHeldBackAnswers = 256;
    // Whether the last query of `letter`, written since the port last changed, is on its way:
    // owed, not given up (LostAfterMs), and no answer that began after it was written has
    // come (unless a fence is on its way too). An asker then waits for its answer rather than
    // write another, so the line is never asked more than it carries.
    bool InFlight(QChar letter) const;

    // Counts the port's openings and closings and the controller's restarts.
    uint64_t Epoch() const { return m_epoch; }

private:
    enum class Burst : uint8_t { None, Open, Trailing };
    struct Letter
    {
        uint64_t sent = 0;
        uint64_t floor = 0;     // queries up to this number were written before the last port change
        uint64_t resolved = 0;  // every query up to this number answered or settled
        uint64_t unordered = 0; // owed queries up to this number are older than every run kept
        uint64_t progress = 0;  // every query up to this number written before an answer completed
        std::deque<std::pair<uint64_t, uint32_t>> timed; // recent queries: number, when written
        Burst burst = Burst::None;
        uint32_t seenCodes = 0;    // bits of the codes the open or trailing burst has had
        uint64_t burstAnswers = 0; // the query the open or trailing burst answers; 0 none
        bool asked = false;        // a query was owed when the open burst began: it answers it once complete
        uint64_t lastAnswered = 0; // the last query whose answer began
        uint64_t burstNewest = 0;  // queries of the letter written when the open burst began
        uint64_t burstSerial = 0;  // the serial of the open burst's first report
        uint64_t burstAfter = 0;   // m_takenUpTo when the open burst began
        // A fence letter's owed queries, oldest first: number, token index, when written, and
        // whether an answer to a later query came first (its answer was likely lost).
        struct OwedFence
        {
            uint64_t number = 0;
            uint64_t written = 0;
            uint32_t tick = 0;
            bool passed = false;
        };
        std::deque<OwedFence> fences;
    };
    // Owed queries of one letter written one after another: numbers last - count + 1 .. last.
    struct Run
    {
        QChar letter;
        uint64_t last = 0;
        uint64_t count = 0;
        uint64_t written = 0; // the token index of its last query
    };

    void portEpoch();
    bool answerMayBeLost(QChar letter) const;
    uint64_t proofMark(QChar letter) const;
    bool fenceOnItsWay(uint64_t since) const;
    void fenceAnswered(QChar letter, uint64_t answers);
    void fencePassed(QChar letter, uint64_t upTo);
    void fenceBelief();
    bool fenceSilent(QChar letter) const;
    QString fence(bool forOwed) const;
    void forgetReported();
    bool shown(const QString &code, const Value &value) const;
    void restartNotice(QStringView code);
    void dispatch(QStringView code, QStringView value);
    void keep(const QString &code, const Value &value, bool known);
    void command(QStringView token, SendKind kind);
    void query(QChar letter);
    void rotatorCommand(QChar letter, std::optional<int64_t> number);
    void focuserCommand(bool halt, std::optional<int64_t> target);
    void beginBurst(Letter &state);
    void completeBurst(QChar letter, Letter &state);
    void endBurst(QChar letter, Letter &state, bool trail);
    void settleBefore(QChar letter, uint64_t number);
    void rotatorBurst(const Letter &state);
    void focuserBurst(const Letter &state);
    void applyRow(QChar letter, int effect, std::optional<int64_t> number);
    // The numbers `codes` carry when all of them came in the burst that began at `serial`.
    bool sameBurst(std::initializer_list<const char *> codes, uint64_t serial, int64_t *values) const;
    void markStale(std::initializer_list<const char *> codes);

    ReplyState m_framing;
    QHash<QString, Value> m_values;
    QHash<QChar, Letter> m_letters;
    std::deque<Run> m_owed; // the owed queries whose order is known, oldest first
    QChar m_activeLetter;   // the letter of the burst open or trailing; null when none
    std::deque<QString> m_otherCodes; // the codes outside the program's reading kept, oldest first
    QHash<QString, uint64_t> m_staleUntil; // by code: the token index of the last command making it stale
    QHash<QString, uint64_t> m_changes;
    QHash<QChar, QString> m_lastSent;
    std::array<uint64_t, 4> m_deviceCommands{}; // by MovedDevice
    uint64_t m_serial = 0;
    uint64_t m_epoch = 0;
    // Text tokens written so far, and at the last port change or restart; the last fence
    // answered shows the controller took every token up to m_takenUpTo.
    uint64_t m_written = 0;
    uint64_t m_changeWritten = 0;
    uint64_t m_takenUpTo = 0;
    QHash<QChar, uint64_t> m_proofWanted; // by letter: the token index of the last command making its codes stale
    // Of each fence letter ("V", "3"): whether one was answered since the device or its
    // firmware changed; and, while none was, since the port changed and the controller last
    // restarted, how many were passed by later answers, and how many settled by the other's.
    std::array<bool, 2> m_fenceAnswered{};
    std::array<int, 2> m_fencesPassed{};
    std::array<int, 2> m_fencesLost{};
    uint64_t m_noticeWritten = 0; // tokens written when the last restart notice came
    bool m_fencesHeldBack = false; // neither fence is answered
    uint64_t m_answers = 0;        // answers completed, of every letter
    uint64_t m_heldBackAt = 0;     // m_answers when a fence was last tried while held back
    int m_heldBackFences = 0;      // fences tried so

    // The rotator: where it may be now and where it may end, as of the moves sent. Tracked:
    // the spans follow every move since a report (a zeroing shifts them); known: reported
    // since the last zeroing, so the reach is given out.
    bool m_rotatorTracked = false;
    bool m_rotatorKnown = false;
    bool m_rotatorMoveOwed = false; // a move was sent since it was last reported standing
    WrapSpan m_rotatorNow;
    WrapSpan m_rotatorEnd;
    // A controller restarting drops what it is sent until it says so, and no answer comes
    // meanwhile: where the rotator may be if a move sent since the last answer after it was
    // not taken. Given out with the reach; an answer to a later query shows they were taken.
    std::optional<WrapSpan> m_rotatorUntaken;
    uint64_t m_rotatorCommandWritten = 0; // the token index of the last rotator command
    uint64_t m_rotatorZeroedWritten = 0;  // and of the last zeroing of the wrap
    bool m_rotatorHalted = false;    // the last rotator command was a halt
    std::optional<std::pair<int64_t, int64_t>> m_rotatorSeen; // wrap, position of the last answer since it
    uint64_t m_rotatorSeenWritten = 0; // tokens written when that answer had come
    std::optional<bool> m_rotatorStanding;
    uint64_t m_focuserCommandWritten = 0;
    bool m_focuserHalted = false;
    std::optional<int64_t> m_focuserTargetSent; // the target of the last focuser move, when it named one
    std::optional<int64_t> m_focuserHaltPosition;
    std::optional<bool> m_focuserStanding;
};
