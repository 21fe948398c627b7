/*
 * Queues message boxes and shows them one at a time from the event loop, rather than at the point
 * of posting. Each queue registers itself in a process-wide list, and a global count of Holds
 * keeps every queue waiting. When the last Hold ends, each queue with pending boxes is scheduled
 * again. Waiting reports whether any queue has a box up or pending.
 */
#include "platform/PostedBoxes.h"

#include "platform/UserPrompts.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

int holds = 0;
std::vector<PostedBoxes *> &queues()
{
    static std::vector<PostedBoxes *> all;
    return all;
}

} // namespace

PostedBoxes::PostedBoxes(QObject *owner) : QObject(owner)
{
    queues().push_back(this);
}

PostedBoxes::~PostedBoxes()
{
    std::erase(queues(), this);
}

PostedBoxes::Hold::Hold()
{
    ++holds;
}

PostedBoxes::Hold::~Hold()
{
    // Nested holds only count down, and the queues resume when the outermost one ends.
    if (--holds > 0)
        return;
    for (PostedBoxes *queue : queues()) {
        if (!queue->m_pending.empty())
            queue->schedule();
    }
}

bool PostedBoxes::Held()
{
    return holds > 0;
}

bool PostedBoxes::Waiting()
{
    return std::any_of(queues().begin(), queues().end(),
                       [](const PostedBoxes *queue) { return queue->m_showing || !queue->m_pending.empty(); });
}

PostedBoxes &PostedBoxes::Application()
{
    static QPointer<PostedBoxes> boxes;
    // The QPointer notices when the application-owned instance has been deleted, and a new one is
    // made on the next use.
    if (!boxes)
        boxes = new PostedBoxes(QCoreApplication::instance());
    return *boxes;
}

void PostedBoxes::post(const QString &prompt, int buttons, const QString &title)
{
    m_pending.push_back({prompt, buttons, title});
    schedule();
}

void PostedBoxes::schedule()
{
    // A box posted while one is up opens after it, from the same loop below; one posted
    // under a hold waits for its end.
    if (m_scheduled || m_showing || Held())
        return;
    m_scheduled = true;
    // m_scheduled keeps at most one queued showPending per queue, however many boxes are posted
    // before it runs.
    QMetaObject::invokeMethod(this, &PostedBoxes::showPending, Qt::QueuedConnection);
}

void PostedBoxes::postOnce(const QString &prompt, int buttons, const QString &title)
{
    const Box box{prompt, buttons, title};
    // A box equal to the one up, or to one already pending, is dropped.
    if (m_up == box || std::find(m_pending.begin(), m_pending.end(), box) != m_pending.end())
        return;
    post(prompt, buttons, title);
}

void PostedBoxes::showPending()
{
    m_scheduled = false;
    m_showing = true;
    // This object may be deleted while MsgBox has a box up; the QPointer tells the loop not to
    // touch it after that.
    const QPointer<PostedBoxes> self(this);
    // A hold taken while a box is up stops the loop after that box, and the rest wait until the
    // hold ends and schedules them again.
    while (!m_pending.empty() && !Held()) {
        const Box box = m_pending.front();
        m_pending.erase(m_pending.begin());
        m_up = box;
        MsgBox(box.prompt, box.buttons, box.title);
        if (!self)
            return; // the owner went while the box was up
        m_up.reset();
    }
    m_showing = false;
}
