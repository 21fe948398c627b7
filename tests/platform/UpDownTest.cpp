#include "platform/UpDown.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

TEST(UpDown, EachArrowPressStepsItsPartnersOwnValueByOneAndShowsNoNumber)
{
    QLineEdit box(QStringLiteral("30"));
    UpDown arrows;
    arrows.setRange(1, 3600);
    arrows.setValue(30);
    arrows.setBuddy(&box);
    int changes = 0;
    QObject::connect(&arrows, &QSpinBox::valueChanged, [&](int v) { box.setText(QString::number(v)), ++changes; });
    arrows.show();
    const auto press = [&arrows](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&arrows, &event);
    };
    int refused = 0;
    QObject::connect(&arrows, &UpDown::buddyRefused, [&] { ++refused; });
    // A typed whole number of the range is stepped from; anything else is refused and stays as
    // typed (no rounding, clamping or prefix); an empty box steps the counter.
    const std::tuple<const char *, Qt::Key, const char *, int> steps[] = {{"45", Qt::Key_Up, "46", 0}, {"46", Qt::Key_Down, "45", 0},
        {"45", Qt::Key_PageUp, "55", 0}, {"2.6", Qt::Key_Up, "2.6", 1}, {"9000", Qt::Key_Down, "9000", 1}, {"abc", Qt::Key_Up, "abc", 1},
        {"1,000", Qt::Key_Up, "1,000", 1}, {"-5", Qt::Key_Up, "-5", 1}, {"150", Qt::Key_Up, "151", 0}, {"1e3", Qt::Key_Up, "1e3", 1},
        {" 3599 ", Qt::Key_Up, "3600", 0}, {"", Qt::Key_Down, "3599", 0}};
    for (const auto &[typed, key, shown, refusals] : steps) {
        box.setText(QLatin1String(typed)), refused = 0;
        press(key);
        EXPECT_EQ(box.text() + QString::number(refused), QLatin1String(shown) + QString::number(refusals)) << typed;
    }
    press(Qt::Key_Return);
    EXPECT_EQ(arrows.value(), 3599);
    EXPECT_EQ(arrows.findChild<QLineEdit *>()->text(), QString());
    EXPECT_LE(arrows.width(), arrows.fontMetrics().horizontalAdvance(QStringLiteral("0000")));
    changes = 0;
    arrows.setValue(5); // from code, once, as the Change event ran
    arrows.setValue(5);
    EXPECT_EQ(changes, 1);
}
