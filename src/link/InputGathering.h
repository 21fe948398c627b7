#pragma once

#include "platform/ClockTimer.h"

#include <QObject>
#include <functional>
#include <limits>
#include <memory>

class QSocketNotifier;

// Watches the line's input and lets the bytes of a steady trickle gather in the system's
// input queue. A line at 9600 baud may bring them one at a time, a millisecond apart, and a
// wakeup for each costs far more than the byte. After three small chunks in a row, each close
// behind the one before, the input is left unwatched and looked at every `holdMs` instead,
// until two looks in a row find nothing; then it is watched again. A chunk on a quiet line
// still comes at once, and no byte waits longer than `holdMs` more.
//
// The input is a descriptor of the link's own, so only this watches it. While it is
// unwatched the look timer always runs: nothing can be left unread. Blocking waits on the
// port look at the device themselves.
class InputGathering : public QObject
{
public:
    // `arrived` runs when input comes while watched; `look` reads what the device holds and
    // hands it out, and answers whether anything came.
    InputGathering(int holdMs, std::function<void()> arrived, std::function<bool()> look);
    ~InputGathering() override;

    // The device opened: its input `descriptor` is watched from now.
    void start(int descriptor);
    // The device is about to close: nothing watches or looks at it any more.
    void stop();

    // A chunk of `size` bytes was read on an arrival.
    void chunkRead(qsizetype size);

private:
    bool holding() const { return m_timer.isActive(); }
    void onTimer();
    void watch();
    void endHold();

    const int m_holdMs;
    std::function<void()> m_arrived;
    std::function<bool()> m_look;
    ClockTimer m_timer;
    std::unique_ptr<QSocketNotifier> m_notifier;
    int64_t m_lastChunk = std::numeric_limits<int64_t>::min() / 2;
    int m_closeChunks = 0; // small chunks in a row, each close behind the one before
    int m_emptyLooks = 0;  // looks in a row that found nothing
    int m_arriving = 0;    // arrivals being served (a receiver may serve events inside one)
};
