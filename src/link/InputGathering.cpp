#include "link/InputGathering.h"

#include "platform/Clock.h"

#include <QScopedValueRollback>
#include <QSocketNotifier>

namespace {

// A chunk this small is a trickle's; whole answers come larger and start no hold.
constexpr qsizetype SmallChunk = 4;

} // namespace

InputGathering::InputGathering(int holdMs, std::function<void()> arrived, std::function<bool()> look)
    : m_holdMs(holdMs)
    , m_arrived(std::move(arrived))
    , m_look(std::move(look))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &ClockTimer::timeout, this, &InputGathering::onTimer);
}

InputGathering::~InputGathering() = default;

void InputGathering::start(int descriptor)
{
    stop();
    m_notifier = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        const QScopedValueRollback serving(m_arriving, m_arriving + 1);
        m_arrived();
    });
}

void InputGathering::stop()
{
    endHold();
    if (!m_notifier)
        return;
    m_notifier->setEnabled(false);
    // An arrival being served may be this notifier's own: it goes once that has returned.
    if (m_arriving > 0)
        m_notifier.release()->deleteLater();
    else
        m_notifier.reset();
}

void InputGathering::chunkRead(qsizetype size)
{
    const int64_t now = Clock::Now();
    m_closeChunks = size <= SmallChunk && now - m_lastChunk < 2 * m_holdMs ? m_closeChunks + 1 : 0;
    m_lastChunk = now;
    if (m_closeChunks < 2 || holding() || !m_notifier)
        return;
    m_emptyLooks = 0;
    m_timer.start(m_holdMs);
    m_notifier->setEnabled(false);
}

void InputGathering::onTimer()
{
    // Rearmed before looking: a receiver of what comes may serve events meanwhile, and the
    // device must be looked at then too.
    m_timer.start(m_holdMs);
    const bool came = m_look();
    if (!m_notifier) {
        endHold(); // closed meanwhile
        return;
    }
    // A single empty look is a pause in the trickle, not its end.
    m_emptyLooks = came ? 0 : m_emptyLooks + 1;
    if (m_emptyLooks >= 2)
        watch();
}

void InputGathering::watch()
{
    // Watching first: the timer stops only once the notifier looks.
    if (m_notifier)
        m_notifier->setEnabled(true);
    endHold();
}

void InputGathering::endHold()
{
    m_timer.stop();
    m_closeChunks = 0;
}
