/*
 * Builds the ways a caller asks the controller through the link and its record of reports. Every
 * path checks the record for a query of the same letter already on its way before writing. A fence
 * is written first where the record names one. Until loops: it asks when nothing is in flight,
 * then waits for the answer or the give-up time, ends false on any change of the record's epoch or
 * the connection, and asks again while time is left.
 */
#include "link/Asking.h"

#include "link/ControllerReports.h"
#include "link/Serial.h"
#include "platform/Clock.h"
#include "platform/Wait.h"

Asking Asking::Plain(Serial &link, bool mayAsk)
{
    // With mayAsk false, send reports failure without writing, so Until returns false once it
    // would have to ask.
    return {[&link, mayAsk](const QString &text) { return mayAsk && link.Transmit(text) == Serial::SendResult::Sent; },
            [](int ms, const std::function<bool()> &done) { Wait::Until(ms, done); }};
}

void Asking::Poll(Serial &link, const QString &query)
{
    if (!link.Reports().InFlight(query.trimmed().front()))
        Write(link, query);
}

void Asking::Write(Serial &link, const QString &query)
{
    const QString fence = link.Reports().FenceFor(query.trimmed().front());
    // The query is not written when its fence failed to leave.
    if (fence.isEmpty() || link.Transmit(fence) == Serial::SendResult::Sent)
        link.Transmit(query);
}

uint64_t Asking::NextAnswer(const Serial &link, QChar letter)
{
    const ControllerReports &reports = link.Reports();
    // For example, with 5 queries sent and none in flight, the next answer is number 6. With one
    // in flight, it is number 5.
    return reports.QueriesSent(letter) + (reports.InFlight(letter) ? 0 : 1);
}

bool Asking::Until(Serial &link, const QString &query, int waitMs, const std::function<bool()> &done) const
{
    const ControllerReports &reports = link.Reports();
    const QChar letter = query.trimmed().front();
    const uint64_t epoch = reports.Epoch();
    const auto changed = [&] { return reports.Epoch() != epoch || !link.Connected(); };
    const int64_t deadline = Clock::Now() + waitMs;
    for (;;) {
        if (changed())
            return false;
        if (done())
            return true;
        const int64_t left = deadline - Clock::Now();
        if (left <= 0)
            return false;
        if (!reports.InFlight(letter)) {
            if (const QString fence = reports.FenceFor(letter); !fence.isEmpty() && !send(fence))
                return false;
            const uint64_t before = reports.QueriesSent(letter);
            if (!send(query))
                return false;
            // When the record did not count the query, there is no in-flight answer to follow. The
            // loop waits once, to the deadline, for done.
            if (reports.QueriesSent(letter) == before) { // a query the record does not follow
                wait(int(left), [&] { return changed() || done(); });
                return !changed() && done();
            }
        }
        // Its answer, or LostAfterMs without one; a wait that sleeps until something happens
        // wakes when the query is given up.
        const int64_t givenUp = reports.NextGivenUpIn(letter).value_or(uint32_t(left));
        // Once the query is answered or given up and done still fails, the loop asks again while
        // time remains.
        wait(int(std::min(left, givenUp)), [&] { return changed() || done() || !reports.InFlight(letter); });
    }
}
