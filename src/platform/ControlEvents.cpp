/*
 * Attaches event handlers to a control through a filter object parented to it, so each hook lives
 * as long as its control. The filter passes only the listed event types to the handler, and only
 * while the control is still of the class it had when hooked. The two helpers below classify
 * focus-out and key-press events for such handlers.
 */
#include "platform/ControlEvents.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QSet>

namespace {

class ControlEventHook final : public QObject
{
public:
    ControlEventHook(QWidget *control, std::initializer_list<QEvent::Type> types, std::function<bool(QEvent *)> handler)
        : QObject(control), m_class(control->metaObject()), m_types(types), m_handler(std::move(handler))
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A control being destroyed is no longer of its class (its own destructor has run),
        // and the focus it gives up then is no operator's: its handlers see nothing.
        if (watched->metaObject() != m_class)
            return false;
        // A handler that returns true keeps the event from reaching the control.
        return m_types.contains(event->type()) && m_handler(event);
    }

private:
    const QMetaObject *m_class;
    QSet<QEvent::Type> m_types;
    std::function<bool(QEvent *)> m_handler;
};

} // namespace

void OnControlEvent(QWidget *control, std::initializer_list<QEvent::Type> types, std::function<bool(QEvent *)> handler)
{
    new ControlEventHook(control, types, std::move(handler));
}

void OnControlEvent(QWidget *control, std::initializer_list<QEvent::Type> types, std::function<void()> handler)
{
    // Returning false lets the control still receive every event after the handler has run.
    OnControlEvent(control, types, [handler = std::move(handler)](QEvent *) {
        handler();
        return false;
    });
}

bool IsOperatorFocusLoss(const QEvent *event)
{
    if (event->type() != QEvent::FocusOut)
        return false;
    const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
    // Focus lost because another window became active, or because a popup opened, is not counted
    // as the operator's.
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

QChar TypedCharacter(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QChar();
    const auto *key = static_cast<const QKeyEvent *>(event);
    // Control and Meta combinations type nothing, even when the key carries text.
    if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier) || key->text().isEmpty())
        return QChar();
    const QChar c = key->text().front();
    if (c == QLatin1Char('\b'))
        return c;
    // Backspace is kept for editing; other control characters, such as Enter (0x0D), Tab (0x09) or
    // Delete (0x7F), give a null QChar.
    return (c.unicode() < 0x20 || c.unicode() == 0x7F) ? QChar() : c;
}
