/*
 * Strips a QSpinBox down to its arrows: its text is always empty, any text reads back as the
 * current value and every text validates, so the value moves only by stepping or from code. stepBy
 * first calls takeBuddyNumber, which either hands the buddy's text to the caller's take function
 * or parses it into the counter with signals blocked; when that fails, the step is dropped and
 * buddyRefused is emitted. The size hint is measured from the style's up-arrow rectangle.
 */
#include "platform/UpDown.h"

#include "platform/Vb.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <cmath>

UpDown::UpDown(QWidget *parent) : QSpinBox(parent)
{
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // Nothing may be typed into the hidden number; the keys still reach the arrows.
    lineEdit()->setReadOnly(true);
    lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
    setContextMenuPolicy(Qt::NoContextMenu);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void UpDown::setBuddy(QLineEdit *box, std::function<bool()> take)
{
    m_buddy = box;
    m_take = std::move(take);
}

bool UpDown::takeBuddyNumber()
{
    // With a take function the caller decides; if the buddy has been destroyed (the QPointer reads
    // null), the step goes ahead.
    if (m_take)
        return !m_buddy || m_take();
    if (!m_buddy || m_buddy->text().trimmed().isEmpty())
        return true;
    const std::optional<double> typed = vb::PlainDecimal(m_buddy->text());
    if (!typed || *typed != std::floor(*typed) || *typed < minimum() || *typed > maximum())
        return false;
    const QSignalBlocker quiet(this);
    setValue(int(*typed));
    return true;
}

void UpDown::stepBy(int steps)
{
    if (!takeBuddyNumber()) {
        emit buddyRefused();
        return;
    }
    QSpinBox::stepBy(steps);
}

QSize UpDown::sizeHint() const
{
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    opt.rect = QRect(0, 0, 200, QSpinBox::sizeHint().height());
    const QRect up = style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, this);
    // The arrows and the frame to their right, mirrored on the left.
    const int width = up.width() + 2 * (opt.rect.right() - up.right()) + 2;
    return {width, opt.rect.height()};
}

QSize UpDown::minimumSizeHint() const
{
    return sizeHint();
}

QString UpDown::textFromValue(int) const
{
    return {};
}

int UpDown::valueFromText(const QString &) const
{
    return value();
}

QValidator::State UpDown::validate(QString &, int &) const
{
    return QValidator::Acceptable;
}
