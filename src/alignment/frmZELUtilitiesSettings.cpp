// The alignment tools window's settings: loading, storing and the option handlers.
#include "alignment/frmZELUtilities.h"

#include "link/DriverSettings.h"
#include "link/ModuleState.h"
#include "platform/Screen.h"
#include "platform/UserPrompts.h"
#include "platform/Vb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>

namespace {

// Registry value names under the driver key. Form_Load reads each of them, and Form_Unload writes
// each one back under the same name.
const QString ImageScaleName = QStringLiteral("ImageScale");
const QString MaxPosErrName = QStringLiteral("MaxPosErr");
const QString MaxRotErrName = QStringLiteral("MaxRotErr");
const QString MaxItterationsName = QStringLiteral("MaxItterations");
const QString ExposureTimeName = QStringLiteral("ExposureTime");
const QString ImagingProgramName = QStringLiteral("ImagingProgram");
const QString AstrometricEngineName = QStringLiteral("AstrometricEngine");
const QString CatalogPathName = QStringLiteral("CatalogPath");
const QString CatalogName = QStringLiteral("Catalog");
const QString SpiralSearchName = QStringLiteral("SpiralSearch");

// Reads one value; a missing one gets its default written. `read` takes the value read,
// `missing` the default; a value that exists but cannot be read is left alone.
void load(HKEY key, const QString &name, DWORD type, const QVariant &fallback,
          const std::function<void(const QVariant &)> &read, const std::function<void()> &missing)
{
    QVariant value;
    const LSTATUS status = QueryRegistryValue(key, name, value);
    if (status == ERROR_SUCCESS) {
        read(value);
    } else if (status == ERROR_FILE_NOT_FOUND) {
        // The default is written with the caller's registry type, so a later load finds it.
        // `missing` then puts the same default into the field.
        SetRegistryValue(key, name, int32_t(type), fallback);
        missing();
    }
}

// A Double setting kept in the registry as text, read through single precision.
void loadDouble(HKEY key, const QString &name, const QString &fallback, double &field, QLineEdit *box,
                const char *pattern)
{
    load(
        key, name, REG_SZ, fallback,
        [&](const QVariant &value) {
            float read = 0;
            // When the value cannot be had as a float, the field takes the parsed default instead.
            // For ImageScale that is vb::Val of "1.7". Either way the box shows the field through
            // `pattern`, so 1.7 appears as "1.700".
            field = AssignRegistryValue(read, value) ? double(read) : vb::Val(fallback);
            box->setText(vb::Format(field, QString::fromLatin1(pattern)));
        },
        [&] {
            // A missing value shows the default text exactly as given, so MaxPosErr shows "2", not
            // the "2.0" a read value would get.
            field = vb::Val(fallback);
            box->setText(fallback);
        });
}

// `box` is left null for settings that other controls show. Form_Load sets those controls after
// all reads are done.
void loadInteger(HKEY key, const QString &name, int16_t fallback, int16_t &field, QLineEdit *box = nullptr)
{
    load(
        key, name, REG_DWORD, int32_t(fallback),
        [&](const QVariant &value) {
            // A value that does not fit the field leaves field and box as they were.
            if (AssignRegistryValue(field, value) && box)
                box->setText(vb::CStr(int32_t(field)));
        },
        [&] {
            field = fallback;
            if (box)
                box->setText(vb::CStr(int32_t(fallback)));
        });
}

} // namespace

void frmZELUtilities::Form_Load()
{
    Module().thesky.UtilitiesFormOpen = true;
    // While IsLoading is set, cmbImager_Click leaves ImagingProgram as it was read, so filling the
    // combo cannot overwrite the stored choice.
    IsLoading = true;
    HKEY key = 0;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, DriverKeyPath, 0, SettingsKeyAccess, &key) != ERROR_SUCCESS)
        return;
    AlignmentSettings &s = Settings;
    loadDouble(key, ImageScaleName, QStringLiteral("1.7"), s.ImageScale, txtImageScale, "0.000");
    loadDouble(key, MaxPosErrName, QStringLiteral("2"), s.MaxPosErr, txtPositionErr, "0.0");
    loadDouble(key, MaxRotErrName, QStringLiteral("1"), s.MaxRotErr, txtRotErr, "0.00");
    loadInteger(key, MaxItterationsName, 5, s.MaxItterations, txtItterations);
    loadInteger(key, ExposureTimeName, 10, s.ExposureTime, txtExposureTime);
    loadInteger(key, ImagingProgramName, 0, s.ImagingProgram);
    loadInteger(key, AstrometricEngineName, 0, s.AstrometricEngine);
    load(
        key, CatalogPathName, REG_SZ, QString(), [&](const QVariant &v) { AssignRegistryValue(s.CatalogPath, v); },
        [&] { s.CatalogPath.clear(); });
    loadInteger(key, CatalogName, 3, s.Catalog);
    loadInteger(key, SpiralSearchName, 1, s.SpiralSearch);
    RegCloseKey(key);

    // 2 is the grayed state, shown and kept.
    chkSpiralSearch->setCheckState(s.SpiralSearch == 2 ? Qt::PartiallyChecked
                                   : s.SpiralSearch == 1 ? Qt::Checked
                                                         : Qt::Unchecked);
    // Derives SpiralSearch back from the check state. Only 0, 1 and 2 survive this step: a stored
    // 3 shows unchecked and becomes 0.
    chkSpiralSearch_Click();
    cmbImager->addItems({QStringLiteral("CCDSoft"), QStringLiteral("MaxIm DL")});
    // Only 0 and 1 have entries. A stored 5 shows no selection (index -1) but stays in the field,
    // because cmbImager_Click below still sees IsLoading and stores nothing.
    cmbImager->setCurrentIndex(s.ImagingProgram >= 0 && s.ImagingProgram < 2 ? s.ImagingProgram : -1);
    cmbImager_Click();
    IsLoading = false;
    // Only 0 and 1 have buttons. For any other stored value, this step checks no button.
    if (s.AstrometricEngine == 0 || s.AstrometricEngine == 1)
        optAstro[s.AstrometricEngine]->setChecked(true);
    txtCatalogPath->setText(s.CatalogPath);
    cmbCatalog->addItems({QStringLiteral("GSC V1.1"), QStringLiteral("USNO SA2.0"), QStringLiteral("n/a"),
                          QStringLiteral("Corrected GSC"), QStringLiteral("ESP Tycho-2"), QStringLiteral("USNO A2.0"),
                          QStringLiteral("USNO UCAC2")});
    // Valid indices run from 0 to count()-1, which is 0..6 here. The default 3 selects the fourth
    // entry.
    const int16_t catalog = s.Catalog;
    cmbCatalog->setCurrentIndex(catalog >= 0 && catalog < cmbCatalog->count() ? catalog : -1);
    // A stored number outside the list stays in the field.
    if (cmbCatalog->currentIndex() >= 0)
        cmbCatalog_Click();
    // The offset table always comes from the built-in AlignmentSettings::SpiralOffsets and is
    // never read from the registry.
    s.SpiralOffsetTable = AlignmentSettings::SpiralOffsets;
}

void frmZELUtilities::Form_Unload()
{
    m_unloaded = true;
    HKEY key = 0;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, DriverKeyPath, 0, SettingsKeyAccess, &key) == ERROR_SUCCESS) {
        const AlignmentSettings &s = Settings;
        const auto dword = [&](const QString &name, int32_t value) { SetRegistryValue(key, name, REG_DWORD, value); };
        // A box its field does not take is not stored: the stored value stays.
        const QString *names[] = {&ImageScaleName, &MaxPosErrName, &MaxRotErrName, &MaxItterationsName, &ExposureTimeName};
        // The names array and typedSettings() must list the five settings in the same order,
        // because entry i of each is paired with the other.
        const std::array<TypedSetting, 5> typed = typedSettings();
        for (size_t i = 0; i < typed.size(); ++i) {
            // Each box's text is parsed against its range. A whole range is stored as a DWORD (for
            // example txtItterations "7" becomes 7). Any other range stores the text as typed, as
            // REG_SZ, which is what loadDouble reads back.
            const std::optional<double> value = typed[i].range.take(typed[i].box->text());
            if (value && typed[i].range.whole)
                dword(*names[i], int32_t(*value));
            else if (value)
                SetRegistryValue(key, *names[i], REG_SZ, typed[i].box->text());
        }
        // These fields are kept current by the click and change handlers, so the controls
        // themselves are not read here.
        dword(ImagingProgramName, s.ImagingProgram);
        dword(AstrometricEngineName, s.AstrometricEngine);
        SetRegistryValue(key, CatalogPathName, REG_SZ, s.CatalogPath);
        dword(CatalogName, s.Catalog);
        dword(SpiralSearchName, s.SpiralSearch);
        RegCloseKey(key);
    }
    // Cleared whether or not the key opened, mirroring Form_Load, which sets it before trying the
    // key.
    Module().thesky.UtilitiesFormOpen = false;
}

void frmZELUtilities::optAstro_Click()
{
    // Any state other than button 0 being checked stores 1.
    Settings.AstrometricEngine = optAstro[0]->isChecked() ? 0 : 1;
}

void frmZELUtilities::txtCatalogPath_Change()
{
    Settings.CatalogPath = txtCatalogPath->text();
}

// Built fresh on each call. Each setter captures a reference to a live field of Settings, so
// calling `take` writes straight into the settings. UpDown1..3 use entries 0..2 by position.
std::array<frmZELUtilities::TypedSetting, 5> frmZELUtilities::typedSettings()
{
    AlignmentSettings &s = Settings;
    const auto count = [](int16_t &field) { return [&field](double value) { field = int16_t(value); }; };
    const auto real = [](double &field) { return [&field](double value) { field = value; }; };
    return {{
        {txtImageScale, label1[0], {0, 3600, false}, real(s.ImageScale)},
        {txtPositionErr, label1[1], {0, 3600, false}, real(s.MaxPosErr)},
        {txtRotErr, label1[2], {0, 360, false}, real(s.MaxRotErr)},
        {txtItterations, label1[3], {1, 32767}, count(s.MaxItterations)},
        {txtExposureTime, label1[4], {1, 32767}, count(s.ExposureTime)},
    }};
}

bool frmZELUtilities::taken(const TypedSetting &setting)
{
    // A box the user has not edited counts as accepted without being parsed.
    if (!setting.box->isModified())
        return true;
    const std::optional<double> value = setting.range.take(setting.box->text());
    if (!value)
        return false;
    // On acceptance the field is written and the modified flag is cleared, so the next check skips
    // the box until it is edited again. A refusal leaves both the field and the flag as they were.
    setting.take(*value);
    setting.box->setModified(false);
    return true;
}

void frmZELUtilities::refuse(const TypedSetting &setting)
{
    // The refusal text names the setting by its label's caption, quoted.
    MsgBox(setting.range.refusal(FieldRange::quoted(setting.label->text())), vbconst::vbExclamation, QStringLiteral("VKM"));
}

// Only checks: it stores nothing. The first edited box whose text fails its range gets the
// message, and the function stops there with true.
bool frmZELUtilities::closeRefused()
{
    for (const TypedSetting &setting : typedSettings()) {
        if (setting.box->isModified() && !setting.range.take(setting.box->text())) {
            refuse(setting);
            return true;
        }
    }
    return false;
}

void frmZELUtilities::chkSpiralSearch_Click()
{
    // The box's value as stored: 0 off, 1 on, 2 grayed.
    const Qt::CheckState state = chkSpiralSearch->checkState();
    Settings.SpiralSearch = state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
}

void frmZELUtilities::cmbCatalog_Click()
{
    Settings.Catalog = int16_t(cmbCatalog->currentIndex());
}

void frmZELUtilities::cmbImager_Click()
{
    if (!IsLoading)
        Settings.ImagingProgram = int16_t(cmbImager->currentIndex());
}

void frmZELUtilities::stepSetting(QSpinBox *spinner, int16_t &last, int16_t &repeat, double &setting,
                                  const TypedSetting &typed, const char *pattern, const double (&steps)[3])
{
    const double top = typed.range.maximum;
    const int v = spinner->value();
    const int p = last;
    // A jump of more than one is the spinner wrapping from its top to its bottom.
    const int direction = ((v > p && v - p == 1) || (v < p && p - v > 1)) ? 1 : -1;
    last = int16_t(v);
    // `repeat` is never reset here. Calls 1–10 use steps[0], calls 11–20 use steps[1], and every
    // later call uses steps[2].
    ++repeat;
    const double step = repeat <= 10 ? steps[0] : repeat <= 20 ? steps[1] : steps[2];
    setting += direction * step;
    // Only the top bound comes from the range; the bottom is always 0. An overshoot is clamped and
    // beeps, so 0.0005 minus 0.001 becomes 0.
    if (setting < 0 || setting > top) {
        setting = std::clamp(setting, 0.0, top);
        Screen::Beep();
    }
    // QLineEdit::setText clears the modified flag, so taken() and closeRefused() pass over a value
    // set here. The field already holds it.
    typed.box->setText(vb::Format(setting, QString::fromLatin1(pattern)));
}

void frmZELUtilities::UpDown1_Change()
{
    // Image scale moves by 0.001, then 0.01, then 0.1 per step, capped at its range's 3600.
    static const double steps[3] = {0.001, 0.01, 0.1};
    stepSetting(UpDown1, LastUpDown1, ImageScaleRepeat, Settings.ImageScale, typedSettings()[0], "0.000", steps);
}

void frmZELUtilities::UpDown2_Change()
{
    // Position error moves by 0.1 for the first ten repeats, then by 1.
    static const double steps[3] = {0.1, 1, 1};
    stepSetting(UpDown2, LastUpDown2, PositionErrRepeat, Settings.MaxPosErr, typedSettings()[1], "0.0", steps);
}

void frmZELUtilities::UpDown3_Change()
{
    // Rotation error moves by 0.01, then by 0.1, capped at 360.
    static const double steps[3] = {0.01, 0.1, 0.1};
    stepSetting(UpDown3, LastUpDown3, RotErrRepeat, Settings.MaxRotErr, typedSettings()[2], "0.00", steps);
}
