#include "platform/TypedSpinBox.h"

#include "platform/Vb.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <cmath>

TypedSpinBox::TypedSpinBox(QWidget *parent) : QSpinBox(parent)
{
    setKeyboardTracking(false); // a typed value counts once it is entered, not at every digit
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    // A new value (a report, a step) shows as its number from then on.
    connect(this, &QSpinBox::valueChanged, this, [this](int now) {
        if (m_held && m_held->value != now)
            m_held.reset();
    });
}

std::optional<int> TypedSpinBox::taken(const QString &text) const
{
    const std::optional<double> number = vb::PlainDecimal(text);
    if (!number || *number != std::floor(*number) || *number < minimum() || *number > maximum())
        return std::nullopt;
    return int(*number);
}

// Every keystroke stays: what is not yet a number of the range is only unfinished.
QValidator::State TypedSpinBox::validate(QString &text, int &) const
{
    return taken(text) ? QValidator::Acceptable : QValidator::Intermediate;
}

void TypedSpinBox::fixup(QString &) const
{
}

int TypedSpinBox::valueFromText(const QString &text) const
{
    return taken(text).value_or(value());
}

QString TypedSpinBox::textFromValue(int value) const
{
    if (m_held && m_held->value == value && value == this->value())
        return m_held->text;
    return QString::number(value);
}

bool TypedSpinBox::typing() const
{
    return lineEdit()->displayText() != QString::number(value());
}

bool TypedSpinBox::enters()
{
    const QString text = lineEdit()->displayText();
    const std::optional<int> number = taken(text);
    if (number || text == QString::number(value())) {
        m_held.reset();
        if (number && *number != value())
            emit entering();
        return true;
    }
    const bool same = m_held && m_held->text == text && m_held->value == value();
    m_held = Held{text, value(), same && m_held->refused};
    return false;
}

void TypedSpinBox::refuse()
{
    if (m_held)
        m_held->refused = true;
    emit refused();
}

void TypedSpinBox::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool entered = !enter || enters();
    QSpinBox::keyPressEvent(event);
    if (!entered)
        refuse();
}

void TypedSpinBox::focusOutEvent(QFocusEvent *event)
{
    const bool entered = enters();
    QSpinBox::focusOutEvent(event);
    // A box that opens, or another window taken up, only holds the text; a text refused
    // once is not refused again for leaving it.
    const bool byOperator = event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
    if (!entered && byOperator && !m_held->refused)
        refuse();
}

void TypedSpinBox::stepBy(int steps)
{
    if (!enters()) {
        refuse();
        return;
    }
    QSpinBox::stepBy(steps);
}
