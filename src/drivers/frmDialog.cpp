/*
 * A setup window for the focuser's step sizes. The constructor lays out a step-size row with a
 * Calculate button and a group holding the small and large step counts. It then reads the link
 * settings and the three step settings, and fills the boxes from the module's settings. OK checks
 * every box before it writes anything. It stores the link settings first, then each value. A value
 * is taken into the module's settings only when its own store succeeded, and the window closes
 * only when every write did.
 */
#include "drivers/frmDialog.h"

#include "link/ModuleState.h"
#include "platform/Controls.h"
#include "platform/UserPrompts.h"
#include "platform/Vb.h"
#include "platform/VbError.h"
#include "settings/OptionRows.h"
#include "settings/frmCalculateStepSize.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

namespace {

// A step count typed into the box beside `label`: a whole number from `least` to a 16-bit
// setting's top; otherwise nothing, after the box that names it.
std::optional<int16_t> stepCount(const QLabel *label, const QLineEdit *box, int16_t least)
{
    // The top is the largest 16-bit value, so the int16_t cast below always fits. For example,
    // least 1 accepts "1" to "32767".
    const FieldRange counts{double(least), 32767};
    const std::optional<double> value = counts.take(box->text());
    if (!value)
        MsgBox(counts.refusal(FieldRange::quoted(label->text())), vbconst::vbOKOnly);
    // The refusal message box has already been shown by this point, so callers just return.
    return value ? std::optional<int16_t>(int16_t(*value)) : std::nullopt;
}

} // namespace

frmDialog::frmDialog(QWidget *parent)
    : DriverSetupDialog(QStringLiteral("frmDialog"), QStringLiteral("Setup ORVA VKM Focuser"),
                        QStringLiteral("ORVA VKM Focus Control 1.0"), parent)
{
    Label4 = NewControl<QLabel>(this, "Label4", QStringLiteral("Focuser step size (0.001\")"));
    txtStepSize = NewControl<QLineEdit>(this, "txtStepSize");
    cmdCalc = NewControl<QPushButton>(this, "cmdCalc", QStringLiteral("Calculate"));
    auto *stepRow = new QHBoxLayout;
    stepRow->addWidget(Label4);
    stepRow->addWidget(txtStepSize);
    stepRow->addWidget(cmdCalc);
    body()->addLayout(stepRow);

    Frame1 = NewControl<QGroupBox>(this, "Frame1");
    Label5 = NewControl<QLabel>(Frame1, "Label5", QStringLiteral("CCDSoft @Focus:"));
    Label6 = NewControl<QLabel>(Frame1, "Label6", QStringLiteral("Small Step Size:"));
    txtSmallStepSize = NewControl<QLineEdit>(Frame1, "txtSmallStepSize");
    Label7 = NewControl<QLabel>(Frame1, "Label7", QStringLiteral("Large Step Size:"));
    txtLargeStepSize = NewControl<QLineEdit>(Frame1, "txtLargeStepSize");
    auto *frame = new QGridLayout(Frame1);
    frame->addWidget(Label5, 0, 0, 1, 2);
    frame->addWidget(Label6, 1, 0);
    frame->addWidget(txtSmallStepSize, 1, 1);
    frame->addWidget(Label7, 2, 0);
    frame->addWidget(txtLargeStepSize, 2, 1);
    body()->addWidget(Frame1);

    connect(cmdCalc, &QPushButton::clicked, this, &frmDialog::cmdCalc_Click);

    // The boxes below show s only after the reads above, so they show what was just read rather
    // than what was held before.
    ModuleState::Settings &s = Module().settings;
    openKeyAndReadLinkSettings();
    readSetting(QStringLiteral("StepSize"));
    readSetting(QStringLiteral("LargeStepSize"));
    readSetting(QStringLiteral("SmallStepSize"));
    showLinkSettings();
    txtStepSize->setText(vb::CStr(s.StepSize));
    // The counts are shown as whole numbers through the int32_t cast.
    txtLargeStepSize->setText(vb::CStr(int32_t(s.LargeStepSize)));
    txtSmallStepSize->setText(vb::CStr(int32_t(s.SmallStepSize)));
}

void frmDialog::cmdOK_Click()
{
    // Every field is checked before anything is taken over: a refusal changes nothing.
    const std::optional<float> stepSize = OptionRows::stepSize(txtStepSize->text());
    if (!stepSize) {
        const OptionRow &row = *OptionRows::byKey(QStringLiteral("StepSize"));
        MsgBox(row.range.refusal(FieldRange::quoted(Label4->text())), vbconst::vbOKOnly);
        return;
    }
    const std::optional<int16_t> small = stepCount(Label6, txtSmallStepSize, 1);
    if (!small)
        return;
    // The small count is the least for the large one. For example, small 20 with large 10 is
    // refused, and nothing is written.
    const std::optional<int16_t> large = stepCount(Label7, txtLargeStepSize, *small);
    if (!large)
        return;
    // Each value is taken into use once it is on the disk.
    ModuleState::Settings &s = Module().settings;
    SettingsWrite write(key());
    // When the link settings cannot be written, none of the three values is stored or taken over.
    if (!storeLinkSettings(write))
        return;
    // Stores are independent. If one fails, the others may still be stored and taken into use.
    if (store(write, QStringLiteral("StepSize"), REG_SZ, vb::CStr(*stepSize)))
        s.StepSize = *stepSize;
    if (store(write, QStringLiteral("LargeStepSize"), REG_DWORD, *large))
        s.LargeStepSize = *large;
    if (store(write, QStringLiteral("SmallStepSize"), REG_DWORD, *small))
        s.SmallStepSize = *small;
    // The window stays open unless every write succeeded.
    if (allSaved(write))
        accept();
}

// The calculator's value goes into the box only, to be taken over with OK.
void frmDialog::cmdCalc_Click()
{
    // A cancelled calculator returns nothing and leaves the box unchanged.
    if (const std::optional<float> size = frmCalculateStepSize::showModal(this))
        txtStepSize->setText(vb::CStr(*size));
}

void frmDialog::showModal()
{
    showFresh<frmDialog>();
}
