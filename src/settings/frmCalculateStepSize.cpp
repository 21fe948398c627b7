/*
 * A dialog that turns a secondary magnification into a step size, using step size = (m² + 1) ×
 * 0.025, so magnification 2 gives 0.125. Form_Load runs the formula backwards from the stored step
 * size to fill the box. Each edit of the box recomputes the label, and OK stores whatever the
 * label shows. showModal runs the dialog and returns that value.
 */
#include "settings/frmCalculateStepSize.h"

#include "link/ModuleState.h"
#include "platform/Controls.h"
#include "platform/UserPrompts.h"
#include "platform/Vb.h"
#include "platform/VbError.h"
#include "settings/OptionRows.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

namespace {

// The range's top, √(1000 / 0.025 − 1) ≈ 199.997, is the magnification whose step size is exactly
// 1000.
constexpr double InchesPerUnitPower = 0.025; // step size at magnification 0
// The magnifications whose step size the step-size row takes (up to 1000).
const FieldRange Magnification{0, std::sqrt(1000 / InchesPerUnitPower - 1), false};

} // namespace

frmCalculateStepSize::frmCalculateStepSize(QWidget *parent) : OkCancelDialog(parent)
{
    setObjectName(QStringLiteral("frmCalculateStepSize"));
    setWindowTitle(QStringLiteral("Calculate Step Size"));
    Label1 = NewControl<QLabel>(this, "Label1", QStringLiteral("Secondary magnification"));
    txtMag = NewControl<QLineEdit>(this, "txtMag");
    Label2 = NewControl<QLabel>(this, "Label2", QStringLiteral("Step Size (0.001\")"));
    lblStepSize = NewControl<QLabel>(this, "lblStepSize");
    cmdOK->setDefault(true);

    auto *grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(txtMag, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(lblStepSize, 1, 1);
    grid->addLayout(buttonRow(), 2, 0, 1, 2);

    connect(txtMag, &QLineEdit::textChanged, this, &frmCalculateStepSize::txtMag_Change);
    Form_Load();
}

void frmCalculateStepSize::Form_Load()
{
    const float stepSize = Module().settings.StepSize;
    // A stored step size below 0.025, such as 0, makes the ratio negative, so the box opens on
    // 0.000.
    const double ratio = double(stepSize) / InchesPerUnitPower - 1;
    const double magnification = ratio >= 0 ? std::sqrt(ratio) : 0;
    try {
        txtMag->setText(vb::Format(magnification, QStringLiteral("0.000")));
        // Opens on the stored value itself, not the one recomputed from the rounded magnification.
        lblStepSize->setText(vb::Format(stepSize, QStringLiteral("0.000")));
    } catch (const VbError &) {
    }
}

// A magnification the box does not take (empty, a lone point, "1,5", "-5") gives no step size.
void frmCalculateStepSize::txtMag_Change()
{
    // Cleared first, so text the range refuses leaves the label empty for OK to read.
    lblStepSize->clear();
    const std::optional<double> m = Magnification.take(txtMag->text());
    try {
        if (m)
            lblStepSize->setText(vb::Format((*m * *m + 1) * InchesPerUnitPower, QStringLiteral("0.000")));
    } catch (const VbError &) {
    }
}

void frmCalculateStepSize::cmdOK_Click()
{
    // OK reads the label rather than the box, so the value stored is the one shown, rounded to
    // three places.
    const std::optional<float> size = OptionRows::stepSize(lblStepSize->text());
    if (!size) {
        MsgBox(Magnification.refusal(FieldRange::quoted(Label1->text())), vbconst::vbOKOnly);
        return;
    }
    m_chosen = size;
    accept();
}

std::optional<float> frmCalculateStepSize::showModal(QWidget *parent)
{
    // m_chosen is set only by OK, so a cancelled dialog returns what chosen() holds untouched.
    frmCalculateStepSize dialog(parent);
    dialog.exec();
    return dialog.chosen();
}
