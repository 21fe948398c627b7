#pragma once

#include <QSpinBox>
#include <optional>

// A spinner whose number may also be typed. What is typed stays as typed until it is entered
// (Enter, or the operator leaving the box): a whole number within the range is then taken as
// the value (valueChanged, as from a step); any other text is refused: `refused` is emitted,
// the value stays as it was and the box keeps the text. The arrows step from the value the
// box shows or takes, and are refused while it holds anything else. No keystroke is dropped.
class TypedSpinBox : public QSpinBox
{
    Q_OBJECT
public:
    explicit TypedSpinBox(QWidget *parent = nullptr);

    void stepBy(int steps) override;
    // Whether the box shows text the operator typed rather than its value: not yet entered,
    // or refused and kept.
    bool typing() const;

signals:
    void refused();
    // A typed number is about to be taken as the value (its valueChanged follows).
    void entering();

protected:
    QValidator::State validate(QString &text, int &pos) const override;
    void fixup(QString &text) const override;
    int valueFromText(const QString &text) const override;
    QString textFromValue(int value) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    std::optional<int> taken(const QString &text) const;
    // Whether the box's text may be entered (a number taken, or the value as shown); any
    // other text is held in the box.
    bool enters();
    void refuse();

    struct Held
    {
        QString text;
        int value;     // the value it stands beside; another value shows as a number again
        bool refused;  // refused once already
    };
    std::optional<Held> m_held;
};
