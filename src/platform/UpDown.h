#pragma once

#include <QPointer>
#include <QSpinBox>
#include <functional>

class QLineEdit;

// An up-down control: a pair of arrows beside the box or label that shows its value. The
// arrows, the keyboard's arrow keys and the wheel step its value (an internal counter
// read by its handlers); the number itself is never shown. Setting the value from code
// emits valueChanged, as the Change event ran in VB.
class UpDown : public QSpinBox
{
    Q_OBJECT
public:
    explicit UpDown(QWidget *parent = nullptr);

    // A box whose number the arrows step: before each step the counter takes the box's
    // number, so a typed value is stepped from, not overwritten. A box holding anything else
    // than a whole number within the range is not stepped: buddyRefused is emitted instead,
    // and the box keeps its text. With `take`, the box's number is one the counter does not
    // count (the change handlers step a setting of their own from it): `take` takes the box's
    // text into that setting, or answers false to refuse it.
    void setBuddy(QLineEdit *box, std::function<bool()> take = {});
    // The counter (or `take`) takes the box's number whole, without a change event: false, and
    // the counter as it was, when the box holds text other than a whole number within the range
    // (an empty box leaves the counter as it is).
    bool takeBuddyNumber();

    void stepBy(int steps) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void buddyRefused();

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString &text) const override;
    QValidator::State validate(QString &text, int &pos) const override;

private:
    QPointer<QLineEdit> m_buddy;
    std::function<bool()> m_take;
};
