// The record against random schedules: a model controller answers every query in order with
// its true state, but late by any amount, in pieces with any pause, codes in any order, blanks
// doubled, answers lost or cut by a restart, at the line's pace or not, reports nobody asked
// for (whole ones too) and restarts between them, fences some firmware never answers, while
// commands and queries go out and the port reopens (replies on their way still coming) or the
// program starts afresh at random. Whatever the schedule, no value is taken to come after a
// text the model had not taken when it made it (nor, without whole reports nobody asked for,
// credited to a later query than its own), nothing shown after a reopen came before it, the
// record vouches only for values the model produced after the last command that changed them,
// its rotator reach holds the true wrap, a device read standing stands, unanswered fences are
// not wanted without end, and once the model answers at once, polls as the program's (one
// query of a letter in flight, fenced) find all vouching and standing again, unless neither
// fence is ever answered (then nothing can vouch after a command) or one is not and more of
// the other's answers were lost than one write of fences covers. Where a fence goes
// unanswered, lost answers of the other may be settled by order: no whole report comes
// unasked there, as nothing could tell it from an answer.
#include "link/ControllerReports.h"
#include "platform/Clock.h"
#include "platform/Wait.h"
#include "support/Fuzz.h"
#include "support/TestClock.h"

#include <QHash>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int64_t Turn = 72000;

int64_t fold(int64_t steps)
{
    return ((steps % Turn) + Turn) % Turn;
}

// How badly one schedule's controller answers.
struct Manner
{
    int lateMs = 0;   // every answer at least this late
    int jitterMs = 0; // and up to this much more
    double lose = 0;
    double split = 0; // an answer in pieces
    int pauseMs = 0;  // between pieces, up to
    double doubleBlank = 0;
    double restart = 0; // per step
    double unasked = 0; // per step; then each letter's codes come in one order
    double wholeUnasked = 0; // per step: a whole report of R, Q or T, in an order of its own
    double inFlight = 0;     // per reopen: the replies on their way still come, the first one cut
    QString silent; // the fences never answered: "V", or both
    bool paced = false;       // replies leave at the line's 960 bytes a second
};

struct Answer
{
    uint64_t produced = 0; // the model's event count when it was produced
    QChar letter;          // of the query it answers; null when none
    uint64_t query = 0;    // the number of that query; unasked: of the last one taken before it
    uint64_t taken = 0;    // text tokens taken when it was produced
    std::vector<std::pair<QString, int64_t>> values;
    bool restart = false; // a restart notice: it takes effect at its closing blank
};

struct Chunk
{
    int64_t due = 0;
    QString text;
    size_t answer = 0;
    bool first = false;
    bool last = false;
};

const QStringList &checkedCodes()
{
    static const QStringList codes = {":wr", ":rs", ":rt", ":rh", ":rrp", ":s", ":a", ":h", ":tc",
                                      ":t1", ":fm", ":fs", ":sm", ":ss", ":t2", ":e", ":tca"};
    return codes;
}

const QStringList &keyCodes()
{
    static const QStringList codes = {":wr", ":rs", ":rt", ":s", ":a", ":t1", ":fm", ":fs", ":sm", ":ss"};
    return codes;
}

class Schedule
{
public:
    explicit Schedule(Fuzz::Gen &gen) : m_gen(gen), m_start(Clock::Now())
    {
        m_manner.lateMs = gen.pick(QList<int>{0, 0, 300, 900, 1100, 2000, 3300, 5000});
        m_manner.jitterMs = gen.pick(QList<int>{0, 200, 1500, 4000});
        m_manner.lose = gen.pick(QList<double>{0, 0, 0.1, 0.3});
        m_manner.split = gen.pick(QList<double>{0, 0.3, 0.8});
        m_manner.pauseMs = gen.pick(QList<int>{20, 400, 1500, 3000});
        m_manner.doubleBlank = gen.pick(QList<double>{0, 0, 0.05, 0.2});
        m_manner.restart = gen.pick(QList<double>{0, 0, 0.01, 0.04});
        m_manner.unasked = gen.pick(QList<double>{0, 0.03, 0.1});
        m_manner.silent = gen.pick(QList<QString>{QString(), QString(), QString(), QStringLiteral("V"), QStringLiteral("V3")});
        m_manner.wholeUnasked = m_manner.silent.isEmpty() ? gen.pick(QList<double>{0, 0, 0.01, 0.04}) : 0;
        m_manner.inFlight = gen.pick(QList<double>{0, 0.5, 1});
        m_manner.paced = gen.chance(0.3);
        m_rotatorSpeed = gen.between(5, 60);
        m_focuserSpeed = gen.between(1, 20);
        m_position = gen.between(0, int(Turn) - 1);
        m_wrap = gen.between(-300000, 300000);
        m_focuser = m_focuserTarget = gen.between(0, 20000);
        m_drawn = m_manner;
        m_motionAt = m_start;
        for (const QString &code : checkedCodes())
            m_changedAt.insert(code, 0);
        for (const QChar letter : m_manner.unasked > 0 ? QStringView(u"RQT") : QStringView())
            m_order.insert(letter, shuffled(m_keys.value(letter) + m_others.value(letter)));
        for (const QChar letter : m_manner.wholeUnasked > 0 ? QStringView(u"RQT") : QStringView()) {
            do
                m_wholeOrder[letter] = shuffled(m_keys.value(letter) + m_others.value(letter));
            while (m_wholeOrder[letter] == m_order.value(letter));
        }
        // The record knows nothing of what came before the port opened.
        m_reports.PortChanged();
    }

    void Run()
    {
        // Some long enough to pass the bounds on queries owed.
        const int steps = m_gen.chance(0.05) ? m_gen.between(600, 1500) : m_gen.between(20, 300);
        for (int step = 0; step < steps && ok(); ++step) {
            const int kind = m_gen.between(0, 99);
            if (kind < 45)
                send(m_gen.chance(0.8) ? fenced(randomText()) : randomText());
            else if (m_gen.chance(m_manner.restart * 2))
                restart();
            else if (m_gen.chance(m_manner.unasked * 2))
                unasked();
            else if (m_gen.chance(m_manner.wholeUnasked * 2))
                unaskedWhole();
            else if (kind == 99)
                portChanged();
            else
                advance(m_gen.chance(0.8) ? m_gen.between(0, 300) : m_gen.between(300, 6000));
        }
        // Where one fence goes unanswered, nothing settles the other's lost answers: the record
        // recovers once it can cover them with one write.
        if (ok() && m_manner.silent.size() < 2
            && (m_manner.silent.isEmpty() || m_lost.value(u'3') <= ControllerReports::MaxOwedFences))
            recover();
    }

private:
    bool ok() const { return !::testing::Test::HasFailure(); }

    int64_t now() const { return Clock::Now() - m_start; }

    void log(const QString &what) { m_log << QStringLiteral("%1 ms %2").arg(now()).arg(what); }

    void fail(const QString &what)
    {
        const Manner &m = m_drawn;
        ADD_FAILURE() << what.toStdString() << "\nthe schedule (answers late by " << m.lateMs << "+" << m.jitterMs
                      << " ms, lost " << m.lose << ", in pieces " << m.split << " up to " << m.pauseMs
                      << " ms apart, blanks doubled " << m.doubleBlank << ", restarts " << m.restart << ", unasked "
                      << m.unasked << " and whole " << m.wholeUnasked << ", replies kept over a reopen " << m.inFlight
                      << (m.silent.isEmpty() ? "" : ", fences never answered: ") << m.silent.toStdString()
                      << (m.paced ? ", paced" : "") << "):\n"
                      << m_log.mid(std::max<qsizetype>(0, m_log.size() - 120)).join(u'\n').toStdString();
    }

    // --- the model controller ---

    void move()
    {
        const int64_t t = Clock::Now();
        const int64_t elapsed = t - m_motionAt;
        m_motionAt = t;
        const auto toward = [elapsed](int64_t toGo, int64_t speed) {
            const int64_t step = std::min<int64_t>(std::llabs(toGo), elapsed * speed);
            return toGo < 0 ? -step : step;
        };
        const int64_t step = toward(m_toGo, m_rotatorSpeed);
        m_position = fold(m_position + step);
        m_wrap += step;
        m_toGo -= step;
        m_focuser += toward(m_focuserTarget - m_focuser, m_focuserSpeed);
    }

    void changed(std::initializer_list<const char *> codes)
    {
        ++m_events;
        for (const char *code : codes)
            m_changedAt[QString::fromLatin1(code)] = m_events;
    }

    void changedAll(uint64_t at)
    {
        for (uint64_t &when : m_changedAt)
            when = std::max(when, at);
    }

    // The controller takes what was sent at once, one token after another.
    void take(QStringView token)
    {
        const QChar letter = token.front();
        const QStringView argument = token.sliced(1);
        const bool query = argument.isEmpty() && QStringView(u"RQT!V3").contains(letter);
        ++m_taken;
        if (query)
            ++m_queries[letter];
        if (m_rebooting) {
            if (query)
                ++m_lost[letter];
            return;
        }
        move();
        const int64_t number = argument.toLongLong();
        if (query) {
            answer(letter);
            return;
        }
        switch (letter.unicode()) {
        case 'j': m_toGo = number; break;
        case 'q': m_toGo = number == 0 ? 0 : m_toGo + number; break;
        case 'p': m_position = fold(number), m_toGo = 0; break;
        case 'i': m_wrap = 0; break;
        case 'b': m_focuserTarget = number; changed({":s", ":a"}); return;
        case 'S': m_focuserTarget = m_focuser; changed({":s", ":a"}); return;
        case 'y': m_fanMode = 0, m_fanSpeed = number; changed({":fm", ":fs"}); return;
        case 'n': m_fanMode = number, m_fanSpeed = number == 2 ? 0 : m_gen.between(1, 100); changed({":fm", ":fs"}); return;
        default: return;
        }
        changed({":wr", ":rs", ":rt"});
    }

    // The model's true state as `letter`'s answer reports it, tagged with the query it answers.
    Answer produce(QChar letter, const QStringList *order = nullptr)
    {
        ++m_events;
        Answer a;
        a.produced = m_events;
        a.letter = letter;
        a.query = m_queries.value(letter);
        a.taken = m_taken;
        const QHash<QString, int64_t> values = {
            {":wr", m_wrap}, {":rs", fold(m_position + m_toGo)}, {":rt", m_position}, {":rh", 1}, {":rrp", 0},
            {":s", m_focuserTarget}, {":a", m_focuser}, {":h", 1}, {":tc", 0}, {":t1", m_gen.between(5000, 9000)},
            {":fm", m_fanMode}, {":fs", m_fanSpeed}, {":sm", 0}, {":ss", 0}, {":t2", m_gen.between(5000, 9000)},
            {":vr", 210}, {":SP", 170}, {":!", 1}};
        for (const QString &code : order                    ? *order
                                   : m_order.contains(letter) ? m_order.value(letter)
                                                              : shuffled(m_keys.value(letter) + m_others.value(letter)))
            a.values.emplace_back(code, values.value(code));
        return a;
    }

    void answer(QChar letter)
    {
        if (m_manner.silent.contains(letter))
            return;
        Answer a = produce(letter);
        if (m_gen.chance(m_manner.lose)) {
            ++m_lost[letter];
            log(QStringLiteral("(the answer to \"%1\" is lost)").arg(letter));
            return;
        }
        queue(std::move(a), m_manner.lateMs + m_gen.between(0, m_manner.jitterMs));
    }

    QStringList shuffled(QStringList codes)
    {
        for (qsizetype i = codes.size(); i > 1; --i)
            codes.swapItemsAt(i - 1, m_gen.between(0, int(i) - 1));
        return codes;
    }

    // Appends an answer's text (unless given: its values, blanks doubled anywhere) after everything queued, in pieces.
    void queue(Answer a, int lateMs, QString text = {})
    {
        const auto blank = [&] { return m_gen.chance(m_manner.doubleBlank) ? QStringLiteral("  ") : QStringLiteral(" "); };
        for (const auto &[code, value] : text.isEmpty() ? a.values : decltype(a.values)()) {
            const QString after = blank();
            // (a doubled blank after a code leaves it no value: a fence's answer is then lost)
            if (after.size() == 2 && (a.letter == u'V' || a.letter == u'3'))
                ++m_lost[a.letter];
            text += code + after + QString::number(value) + blank();
        }
        m_answers.push_back(std::move(a));
        // The line carries about a byte a millisecond: no answer is there the instant it is made.
        int64_t due = std::max(m_queue.empty() ? 0 : m_queue.back().due, Clock::Now() + std::max(lateMs, 1));
        std::vector<qsizetype> cuts{0, text.size()};
        if (m_gen.chance(m_manner.split)) {
            for (int n = m_gen.between(1, 4); n > 0; --n)
                cuts.push_back(m_gen.between(1, int(text.size()) - 1));
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        for (size_t i = 0; i + 1 < cuts.size(); ++i) {
            if (i > 0)
                due += m_gen.between(0, m_manner.pauseMs);
            const QString piece = text.mid(cuts[i], cuts[i + 1] - cuts[i]);
            // Paced: a byte a millisecond after the chunk before has left.
            if (m_manner.paced)
                due = std::max<int64_t>(due, m_lineFree + piece.size());
            m_lineFree = due;
            m_queue.push_back(Chunk{due, piece, m_answers.size() - 1, i == 0, i + 2 == cuts.size()});
        }
    }

    // The controller starts afresh: it stops, forgets its modes, drops what it had still to
    // send (but the answer under way) and hears nothing until it has said so.
    void restart()
    {
        // Often while a handshake waits for its answer.
        if (m_gen.chance(0.5))
            send(QStringLiteral("! "));
        move();
        m_toGo = 0;
        m_focuserTarget = m_focuser;
        m_fanMode = m_fanSpeed = 0;
        ++m_events;
        m_rebooting = true;
        const bool underWay = !m_queue.empty() && !m_queue.front().first;
        while (!m_queue.empty() && !(underWay && m_queue.back().answer == m_queue.front().answer))
            dropLast();
        const QString notice = m_gen.chance(0.5) ? QStringLiteral(":! ") : QStringLiteral(":! 0 ");
        int noticeMs = m_gen.between(0, 1500);
        // Or it stops anywhere in that answer, inside a token too, and the notice follows the cut.
        if (underWay && m_gen.chance(0.5)) {
            const Chunk front = m_queue.front();
            QString rest;
            for (const Chunk &chunk : m_queue)
                rest += chunk.text;
            const int at = m_gen.between(0, int(rest.size()));
            m_queue.clear();
            if (at < rest.size() && !m_answers[front.answer].letter.isNull())
                ++m_lost[m_answers[front.answer].letter];
            if (at > 0)
                m_queue.push_back(Chunk{front.due, rest.first(at), front.answer, false, true});
            log(QStringLiteral("the answer under way stops after \"%1\"").arg(rest.first(at)));
            noticeMs = 0;
        }
        Answer a;
        a.restart = true;
        a.produced = m_events;
        log(QStringLiteral("the controller restarts; it will say \"%1\"").arg(notice));
        queue(std::move(a), noticeMs, notice);
    }

    void dropLast()
    {
        const Chunk &chunk = m_queue.back();
        if (chunk.last && !m_answers[chunk.answer].letter.isNull())
            ++m_lost[m_answers[chunk.answer].letter];
        m_queue.pop_back();
    }

    // A report nobody asked for: one the program does not read, or the first codes of an
    // answer of any letter, short of its last key code.
    void unasked()
    {
        if (m_order.isEmpty() || m_gen.chance(0.3)) {
            const std::pair<QString, int64_t> report = m_gen.pick(QList<std::pair<QString, int64_t>>{
                {QStringLiteral(":e"), 3}, {QStringLiteral(":tca"), 1}, {QStringLiteral(":zq"), 7}});
            queue(Answer{++m_events, QChar(), 0, m_taken, {report}, false}, m_gen.between(0, 500));
            return;
        }
        Answer a = produce(m_gen.pick(QList<QChar>{u'R', u'Q', u'T'}));
        const auto lastKey = std::find_if(a.values.rbegin(), a.values.rend(), [&](const auto &v) { return m_keys[a.letter].contains(v.first); });
        a.values.resize(size_t(m_gen.between(1, int(a.values.rend() - lastKey) - 1)));
        log(QStringLiteral("an unasked report of \"%1\" follows").arg(a.letter));
        queue(std::move(a), m_gen.between(0, 500));
    }

    // A whole report nobody asked for, in its letter's order for such reports.
    void unaskedWhole()
    {
        const QChar letter = m_gen.pick(QList<QChar>{u'R', u'Q', u'T'});
        log(QStringLiteral("a whole unasked report of \"%1\" follows").arg(letter));
        queue(produce(letter, &m_wholeOrder[letter]), m_gen.between(0, 500));
    }

    // --- the program's side ---

    // Like the program's movers, a rotator move goes only while the record knows the reach.
    QString randomText()
    {
        const bool reach = m_reports.RotatorWrapSpan().has_value();
        QStringList tokens;
        for (int n = m_gen.chance(0.8) ? 1 : 2; n > 0; --n) {
            const int kind = m_gen.between(0, 99);
            if (kind < 22) tokens << QStringLiteral("R");
            else if (kind < 32) tokens << QStringLiteral("Q");
            else if (kind < 42) tokens << QStringLiteral("T");
            else if (kind < 45) tokens << QStringLiteral("!");
            else if (kind < 46) tokens << QStringLiteral("V");
            else if (kind < 58 && reach) tokens << QStringLiteral("j%1").arg(m_gen.between(-80000, 80000));
            else if (kind < 64 && reach) tokens << QStringLiteral("j%1").arg(m_gen.pick(QList<int>{72000, -72000, 144000, 0}));
            else if (kind < 68) tokens << QStringLiteral("q0");
            else if (kind < 71 && reach) tokens << QStringLiteral("q%1").arg(m_gen.between(-40000, 40000));
            else if (kind < 73) tokens << QStringLiteral("p%1").arg(m_gen.between(0, int(Turn) - 1));
            else if (kind < 74) tokens << QStringLiteral("i");
            else if (kind < 82) tokens << QStringLiteral("b%1").arg(m_gen.between(0, 20000));
            else if (kind < 85) tokens << QStringLiteral("S");
            else if (kind < 93) tokens << QStringLiteral("y%1").arg(m_gen.between(0, 100));
            else tokens << QStringLiteral("n%1").arg(m_gen.between(0, 2));
        }
        return (m_gen.chance(0.5) ? QStringLiteral(" ") : QString()) + tokens.join(u' ') + u' ';
    }

    void send(const QString &text)
    {
        log(QStringLiteral("> \"%1\"").arg(text));
        m_reports.Sent(text);
        for (const QStringView token : QStringView(text).tokenize(u' ', Qt::SkipEmptyParts))
            take(token);
        check();
    }

    // As a program's reader: what the record wants first when a query in `text` wants it (a
    // fence, or another letter's query where fences go unanswered). A fence never answered is
    // wanted ever more rarely: each waits for twice as many answers as the last, up to one per
    // 256 queries.
    QString fenced(const QString &text)
    {
        for (const QStringView token : QStringView(text).tokenize(u' ', Qt::SkipEmptyParts)) {
            if (token.size() == 1 && QStringView(u"RQT").contains(token.front()))
                ++m_asked;
        }
        for (const QStringView token : QStringView(text).tokenize(u' ', Qt::SkipEmptyParts)) {
            const QString first = token.size() == 1 && QStringView(u"RQT").contains(token.front()) ? m_reports.FenceFor(token.front()) : QString();
            if (first.isEmpty())
                continue;
            // Where no fence is answered: a few fences (up to three at a time) until the record
            // takes the controller not to answer them, again after the program starts afresh,
            // and then none; meanwhile at most three for each second given up on one.
            m_fences += int(first.count(ControllerReports::Fence) + first.count(ControllerReports::OtherFence));
            const int bound = 3 * (2 * ControllerReports::FencesPassedForSilent + 1) * (1 + m_afresh) + 3 * int(now() / 1000);
            if (m_fences > bound && m_drawn.silent.size() == 2)
                fail(QStringLiteral("%1 fences wanted, none answered, over %2 queries, %3 s and %4 starts afresh")
                         .arg(m_fences).arg(m_asked).arg(now() / 1000).arg(m_afresh));
            return first + text;
        }
        return text;
    }

    // The port reopens, the device is lost and found again, or the program starts afresh:
    // at any moment, an answer cut short, the rotator going on with what it was told. Over a
    // reopen the replies on their way may still come, the bytes on the line at the close lost.
    void portChanged()
    {
        const bool afresh = m_gen.chance(0.3);
        const bool carry = !afresh && !m_queue.empty() && m_gen.chance(m_manner.inFlight);
        log(afresh ? QStringLiteral("the program starts afresh") : QStringLiteral("the port reopens"));
        if (afresh) {
            ++m_afresh;
            m_taken = 0;
            std::destroy_at(&m_reports), std::construct_at(&m_reports);
            m_queue.clear();
            m_lost.clear();
            m_queries.clear();
            m_credited.clear();
        } else if (carry) {
            Chunk &front = m_queue.front();
            const int cut = m_gen.between(0, int(front.text.size()) - 1);
            if ((cut > 0 || !front.first) && !m_answers[front.answer].letter.isNull())
                ++m_lost[m_answers[front.answer].letter];
            if (cut > 0 && m_answers[front.answer].restart)
                m_rebooting = false; // it had begun to say so
            front.text.remove(0, cut);
            log(QStringLiteral("%1 chunks still on their way, the first cut to \"%2\"").arg(m_queue.size()).arg(front.text));
        }
        while (!carry && !m_queue.empty())
            dropLast();
        m_reports.PortChanged();
        m_rebooting = m_rebooting && carry; // its notice is still to come
        ++m_events;
        m_portChangedAt = m_events;
        changedAll(m_events);
        check();
    }

    void waitUntil(int64_t t)
    {
        if (const int64_t gap = t - Clock::Now(); gap > 0)
            Wait::For(int(gap));
    }

    // Time passes; what is due arrives.
    void advance(int ms)
    {
        const int64_t until = Clock::Now() + ms;
        while (ok() && !m_queue.empty() && m_queue.front().due <= until) {
            const Chunk chunk = m_queue.front();
            m_queue.pop_front();
            waitUntil(chunk.due);
            const Answer &a = m_answers[chunk.answer];
            if (chunk.first) {
                for (const auto &[code, value] : a.values) {
                    uint64_t &at = m_produced[code][value];
                    at = std::max(at, a.produced);
                }
            }
            log(QStringLiteral("< \"%1\"").arg(chunk.text));
            m_reports.Received(chunk.text);
            // Which answer each value came in, by the serial the record gave it.
            for (const auto &[code, value] : a.values) {
                const ControllerReports::Value *kept = m_reports.Last(code);
                if (kept && kept->serial > m_credited.value(code).serial)
                    m_credited.insert(code, Credit{kept->serial, a.query, a.produced, a.taken});
            }
            // Once it has begun to say so, it hears again.
            if (chunk.first && a.restart)
                m_rebooting = false;
            // Once its closing blank came (a notice cut by the next restart has none).
            if (chunk.last && a.restart && chunk.text.endsWith(u' '))
                changedAll(a.produced);
            check();
        }
        waitUntil(until);
    }

    // --- what must hold ---

    void check()
    {
        if (!ok())
            return;
        move();
        for (const QString &code : checkedCodes()) {
            const ControllerReports::Value *kept = m_reports.Last(code);
            const auto source = m_credited.constFind(code);
            const bool traced = kept && source != m_credited.cend() && source->serial == kept->serial;
            if (traced && kept->after > source->taken) {
                fail(QStringLiteral("%1 %2 is taken to come after text %3 but came after text %4 only")
                         .arg(code, kept->report.text).arg(kept->after).arg(source->taken));
                return;
            }
            if (traced && kept->answers > source->query && m_drawn.wholeUnasked == 0) {
                fail(QStringLiteral("%1 %2 is credited to query %3 of its letter but came after query %4 only")
                         .arg(code, kept->report.text).arg(kept->answers).arg(source->query));
                return;
            }
            if (traced && source->produced < m_portChangedAt) {
                fail(QStringLiteral("%1 %2 shows, but came in a reply produced before the last port change (after "
                                    "query %3 of its letter, credited to %4)")
                         .arg(code, kept->report.text).arg(source->query).arg(kept->answers));
                return;
            }
            if (!m_reports.Holds(code))
                continue;
            const ControllerReports::Value *value = m_reports.Last(code);
            if (!value || !value->report.numeric) {
                fail(QStringLiteral("%1 holds without a value").arg(code));
                return;
            }
            const auto &produced = m_produced[code];
            const auto it = produced.find(int64_t(value->report.v));
            if (it == produced.end() || it->second <= m_changedAt.value(code)) {
                fail(QStringLiteral("%1 holds at %2, a value the controller gave only before the last change")
                         .arg(code, value->report.text));
                return;
            }
        }
        if (const auto span = m_reports.RotatorWrapSpan(); span && (m_wrap < span->low || m_wrap > span->high)) {
            fail(QStringLiteral("the rotator's reach %1..%2 misses its wrap %3").arg(span->low).arg(span->high).arg(m_wrap));
            return;
        }
        if (m_reports.RotatorStanding() == true && m_toGo != 0)
            fail(QStringLiteral("the rotator reads standing with %1 steps to go").arg(m_toGo));
        if (m_reports.FocuserStanding() == true && m_focuser != m_focuserTarget)
            fail(QStringLiteral("the focuser reads standing at %1 on its way to %2").arg(m_focuser).arg(m_focuserTarget));
    }

    // The controller now answers at once and in order: once what was under way has come and
    // both devices got where they were going, polls a few times a second, fenced as the
    // program's, find every value vouching and both devices standing within two seconds and a
    // poll more for each answer lost (a fence owed settles nothing until other letters' answers do).
    void recover()
    {
        m_manner = Manner{};
        m_manner.silent = m_drawn.silent;
        log(QStringLiteral("from here on every answer comes at once (lost before: R %1, Q %2, T %3)")
                .arg(m_lost.value(u'R')).arg(m_lost.value(u'Q')).arg(m_lost.value(u'T')));
        advance(int(m_queue.empty() ? 0 : std::max<int64_t>(0, m_queue.back().due - Clock::Now())));
        move();
        advance(int(std::max(std::llabs(m_toGo) / m_rotatorSpeed, std::llabs(m_focuserTarget - m_focuser) / m_focuserSpeed) + 1));
        const auto recovered = [&] {
            return std::all_of(keyCodes().cbegin(), keyCodes().cend(), [&](const QString &c) { return m_reports.Holds(c); })
                   && m_reports.RotatorWrapSpan() && m_reports.RotatorStanding() == true && m_reports.FocuserStanding() == true;
        };
        // Without a fence answered (silent, or lost and so taken for silent) a lost answer waits
        // for answers of other letters; where each letter lost one, each answer takes the query
        // before its own for as long as all are asked. So T is asked alone first, until its
        // answers reach its queries written after all the others'. Polls are counted as written:
        // a query in flight holds its letter back for up to LostAfterMs.
        int alone = m_lost.value(u'T') + 2;
        // Each fence answer lost is owed for good until an answer of the other fence passes it.
        const int polls = 8 + std::max({m_lost.value(u'R'), m_lost.value(u'Q'), m_lost.value(u'T')}) + m_lost.value(u'V') + m_lost.value(u'3');
        for (int poll = 0; poll < polls && ok() && !recovered();) {
            // A letter is asked again only once its query in flight is dealt with.
            QString text;
            for (const QChar letter : alone > 0 ? QStringView(u"T") : QStringView(u"RQT")) {
                if (m_reports.Answered(letter) >= m_reports.QueriesSent(letter))
                    text += QStringLiteral(" %1 ").arg(letter);
            }
            if (!text.isEmpty()) {
                if (alone > 0)
                    --alone;
                else
                    ++poll;
                send(fenced(text));
            }
            advance(250);
        }
        for (const QString &code : keyCodes()) {
            if (ok() && !m_reports.Holds(code))
                fail(QStringLiteral("%1 does not hold again after answers at once").arg(code));
        }
        if (ok() && !m_reports.RotatorWrapSpan())
            fail(QStringLiteral("the rotator's reach is not known again after answers at once"));
        if (ok() && m_reports.RotatorStanding() != true)
            fail(QStringLiteral("the rotator does not read standing within %1 polls of its stop").arg(polls));
        if (ok() && m_reports.FocuserStanding() != true)
            fail(QStringLiteral("the focuser does not read standing within %1 polls of its stop").arg(polls));
    }

    Fuzz::Gen &m_gen;
    const int64_t m_start;
    Manner m_manner;
    Manner m_drawn; // the schedule's, kept while the recovery runs
    ControllerReports m_reports;
    QStringList m_log;
    // Each letter's answer: its key codes and the others.
    const QHash<QChar, QStringList> m_keys = {{u'R', {":wr", ":rs", ":rt"}}, {u'Q', {":s", ":a"}},
                                              {u'T', {":t1", ":fm", ":fs", ":sm", ":ss"}}, {u'V', {":vr"}}, {u'3', {":SP"}},
                                              {u'!', {":!"}}};
    const QHash<QChar, QStringList> m_others = {{u'R', {":rh", ":rrp"}}, {u'Q', {":h", ":tc"}}, {u'T', {":t2"}}};
    QHash<QChar, QStringList> m_order; // each letter's one order, where reports come unasked
    QHash<QChar, QStringList> m_wholeOrder; // each letter's order in whole unasked reports

    // The model's true state.
    int64_t m_position = 0, m_wrap = 0, m_toGo = 0, m_rotatorSpeed = 0; // steps, steps per ms
    int64_t m_focuser = 0, m_focuserTarget = 0, m_focuserSpeed = 0;
    int64_t m_fanMode = 0, m_fanSpeed = 0;
    int64_t m_motionAt = 0;
    bool m_rebooting = false;

    // What it said and when: events counted over commands taken, answers produced, restarts.
    uint64_t m_events = 0;
    QHash<QString, uint64_t> m_changedAt;                  // the last event that changed a code
    QHash<QString, std::map<int64_t, uint64_t>> m_produced; // a code's value: the last answer that gave it
    std::vector<Answer> m_answers;
    std::deque<Chunk> m_queue;
    int64_t m_lineFree = 0; // when the last chunk queued is due
    // Since the program started: numbering goes on over reopens, and owed queries stay owed.
    QHash<QChar, int> m_lost;         // answers of each letter never sent
    QHash<QChar, uint64_t> m_queries; // queries of each letter taken
    struct Credit
    {
        uint64_t serial = 0, query = 0, produced = 0, taken = 0;
    };
    QHash<QString, Credit> m_credited; // a code's last value: its serial, its answer's query and when it was made
    uint64_t m_portChangedAt = 0;               // the event of the last port change
    uint64_t m_taken = 0;                       // text tokens taken since the program started
    int m_fences = 0;                           // fences written because the record wanted them
    uint64_t m_asked = 0;                       // the program's queries of R, Q and T
    int m_afresh = 0;
};

} // namespace

TEST(ControllerReportsFuzz, VouchesOnlyForAnswersProducedAfterTheLastChange)
{
    TestClock clock;
    Fuzz::Run(3000, [](Fuzz::Gen &gen) { Schedule(gen).Run(); });
}
