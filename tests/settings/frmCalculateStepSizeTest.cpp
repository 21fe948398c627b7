/*
 * Tests the step-size dialog, which turns a secondary magnification in txtMag into a step size
 * shown in lblStepSize to three decimals. The cases fit step = 0.025 × (m² + 1), so 4 gives 17 ×
 * 0.025 = 0.425. OK accepts a valid magnification and offers the shown value through chosen(). A
 * bad magnification raises a prompt and leaves the dialog open, and Cancel leaves chosen() empty.
 */
#include "link/ModuleState.h"
#include "settings/frmCalculateStepSize.h"
#include "support/RecordingPrompts.h"
#include "support/WidgetInput.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace WidgetInput;

namespace {

class CalculateStepSize : public ::testing::Test
{
protected:
    // Every test starts from 0.25, which opens on magnification 3.000, since 0.025 × (9 + 1) =
    // 0.25.
    void SetUp() override { Module().settings.StepSize = 0.25f; }
};

} // namespace

TEST_F(CalculateStepSize, OpensOnTheStoredStepSizeAndOkKeepsIt)
{
    struct Case { float stored; const char *magnification; const char *shown; };
    // Opening inverts the formula: 0.2505 gives √(0.2505/0.025 − 1) ≈ 3.003. The formula maps that
    // back to about 0.25045, which would show as 0.250, but the label shows the stored value
    // rounded, 0.251.
    const Case cases[] = {
        {0.25f, "3.000", "0.250"},
        {0.01f, "0.000", "0.010"}, // below 0.025: no magnification gives it
        {0.2505f, "3.003", "0.251"}, // not the 0.250 that the rounded magnification gives
        {0.0251f, "0.063", "0.025"},
    };
    for (const Case &c : cases) {
        Module().settings.StepSize = c.stored;
        frmCalculateStepSize dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Calculate Step Size"));
        EXPECT_EQ(dialog.txtMag->text(), QString::fromLatin1(c.magnification)) << c.stored;
        EXPECT_EQ(dialog.lblStepSize->text(), QString::fromLatin1(c.shown)) << c.stored;
        dialog.cmdOK->click();
        // OK hands back the shown value, so the chosen step is the rounded figure, not the stored
        // one.
        EXPECT_FLOAT_EQ(dialog.chosen().value_or(0), QString::fromLatin1(c.shown).toFloat()) << c.stored;
        EXPECT_FLOAT_EQ(Module().settings.StepSize, c.stored); // taken over by the caller's OK only
    }
}

TEST_F(CalculateStepSize, MagnificationGivesTheStepSizeRoundedAsShown)
{
    // A magnification that is no number shows no step size, and OK refuses it and stays.
    struct Case { const char *magnification; const char *shown; float stored; };
    // An expected 0 marks a refused entry, since chosen() is then empty and value_or gives 0.
    const Case cases[] = {
        {"4", "0.425", 0.425f}, {"1.23456", "0.063", 0.063f}, {"", "", 0},
        {".", "", 0},           {"0", "0.025", 0.025f},       {"2", "0.125", 0.125f},
        {"5", "0.650", 0.65f},  {"12abc", "", 0},             // pasted, not a number
        // Taken exactly as typed or refused: nothing dropped from it.
        {"1,5", "", 0},         {"-5", "", 0},                {"1e3", "", 0},
        {"150", "562.525", 562.525f}, {"199.997", "999.995", 999.995f}, {"200", "", 0},
    };
    for (const Case &c : cases) {
        // The recorder catches the refusal prompt, so each case checks the exact message or its
        // absence.
        RecordingPrompts prompts;
        frmCalculateStepSize dialog;
        dialog.txtMag->setText(QString::fromLatin1(c.magnification));
        EXPECT_EQ(dialog.lblStepSize->text(), QString::fromLatin1(c.shown)) << c.magnification;
        dialog.cmdOK->click();
        EXPECT_FLOAT_EQ(dialog.chosen().value_or(0), c.stored) << c.magnification;
        EXPECT_EQ(dialog.result(), c.stored != 0 ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(prompts.takePrompts(), c.stored != 0 ? QStringList() : QStringList{"\"Secondary magnification\" must be a number from 0 to 199.99."});
    }
}

TEST_F(CalculateStepSize, CancelAfterEditingChangesNothing)
{
    frmCalculateStepSize dialog;
    dialog.txtMag->setText(QStringLiteral("4"));
    dialog.cmdCancel->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.chosen());
    EXPECT_FLOAT_EQ(Module().settings.StepSize, 0.25f);
}

// What is typed stays as typed: a magnification the box does not take shows no step size.
TEST_F(CalculateStepSize, TypedMagnificationStaysAsTyped)
{
    struct Case { const char *typed; const char *text; const char *shown; };
    const Case cases[] = {
        {"4", "4", "0.425"}, {"1.2.5", "1.2.5", ""}, {"-3a,x 7", "-3a,x 7", ""}, {"12\b5", "15", "5.650"},
        {"1,5", "1,5", ""},  {"1e3", "1e3", ""},     {"-5", "-5", ""},
    };
    for (const Case &c : cases) {
        frmCalculateStepSize dialog;
        dialog.txtMag->clear();
        // Keys go in one by one, so the backspace in "12\b5" removes the 2, leaving 15: 0.025 ×
        // 226 = 5.650.
        type(dialog.txtMag, QString::fromLatin1(c.typed));
        EXPECT_EQ(dialog.txtMag->text(), QString::fromLatin1(c.text)) << c.typed;
        EXPECT_EQ(dialog.lblStepSize->text(), QString::fromLatin1(c.shown)) << c.typed;
    }
}

TEST_F(CalculateStepSize, ShownModallyItReturnsWhenClosed)
{
    // The callback runs once the dialog is up modally. It enters 2 and presses OK, so showModal
    // returns 0.125 while StepSize stays 0.25.
    whenModal([](QWidget *w) {
        EXPECT_EQ(w->objectName(), QStringLiteral("frmCalculateStepSize"));
        w->findChild<QLineEdit *>(QStringLiteral("txtMag"))->setText(QStringLiteral("2"));
        click(w, "cmdOK");
    });
    EXPECT_FLOAT_EQ(frmCalculateStepSize::showModal().value_or(0), 0.125f);
    EXPECT_FLOAT_EQ(Module().settings.StepSize, 0.25f);
}
