#pragma once

#include <QString>
#include <functional>

class Serial;

// How a caller writes a query and serves events while it waits: a driver member's send raises
// its class's error and its wait stops the call when its client has gone; a window's sends
// through the link and serves events.
struct Asking
{
    // False when the text did not leave.
    std::function<bool(const QString &text)> send;
    std::function<void(int timeoutMs, const std::function<bool()> &done)> wait;

    // Through the link as it is, serving events; with `mayAsk` false nothing is written.
    static Asking Plain(Serial &link, bool mayAsk = true);

    // The one way to ask the controller and wait for its answer. Until `done` holds (checked
    // first) or `waitMs` have passed: waits for the answer to a query of `query`'s letter
    // already on its way, else writes `query` (the fence first where the record wants one)
    // and waits for its answer; asks again while answers come and `done` does not hold.
    // No query goes out while one of its letter is on its way, so the program never asks
    // faster than the line answers. False when `done` does not hold at the end, a text did
    // not leave, or the port or the controller changed meanwhile.
    bool Until(Serial &link, const QString &query, int waitMs, const std::function<bool()> &done) const;

    // A window's timed poll: writes `query` unless one of its letter is on its way, whose
    // answer serves as well.
    static void Poll(Serial &link, const QString &query);

    // Writes `query`, the fence first where the record wants one for its answer to vouch.
    static void Write(Serial &link, const QString &query);

    // The number of the query whose answer an ask from now on waits for: the one on its way,
    // else the next one written.
    static uint64_t NextAnswer(const Serial &link, QChar letter);
};
