/*
 * Keeps the table of option rows, which ties each settings key and its control to a kind, the
 * controller's report codes, a display format, a scale and a range, and answers lookups over it by
 * entry, key or control name. readBack takes a controller reply by its code, finds the row that
 * reports it and, depending on the row's kind, passes a text, a number, a check state or an option
 * choice to the ControlSink. The remaining functions convert between shown numbers and the
 * controller's counts (16.16 fixed point or hundredths) and check typed text against a row's range
 * or StrictNumber.
 */
#include "settings/OptionRows.h"

#include "platform/NamedControls.h"
#include "platform/Vb.h"
#include "platform/VbError.h"

#include <cmath>

namespace OptionRows {

namespace {

using K = RowKind;

// A Long of 16.16 fixed point (the controller's value / 65536): at least one count where the
// field must be positive.
constexpr double FixedPointTop = 2147483647.0 / 65536;
// FixedPointTop is the largest Long count divided by 65536, just under 32768; the lower bound of
// PositiveFixedPoint is one count.
const FieldRange PositiveFixedPoint{1.0 / 65536, FixedPointTop, false};
const FieldRange GainFixedPoint{0, FixedPointTop, false};
// A heater gain goes out in hundredths, a Long.
const FieldRange HeaterGain{0, 21474836.47, false};
// A derivative interval counts servo periods: at least one.
const FieldRange Interval{1, 32767};
const FieldRange WholeLong{0, 2147483647};

const std::vector<OptionRow> rows = {
    {12, "TAmbS", "txtAmbSlope", nullptr, K::Coefficient, nullptr, nullptr, "0.00000", 1, "ambient slope", {}, "Ambient: Slope", "General"},
    {13, "TAmbI", "txtAmbIntercept", nullptr, K::Coefficient, nullptr, nullptr, "0.00000", 1, "ambient intercept", {}, "Ambient: Intercept", "General"},
    {14, "TPrimS", "txtPrimSlope", nullptr, K::Coefficient, nullptr, ":sl2", "0.00000", 1, "primary slope", {}, "Primary: Slope", "General"},
    {15, "TPrimI", "txtPrimIntercept", nullptr, K::Coefficient, nullptr, ":of2", "0.00000", 1, "primary intercept", {}, "Primary: Intercept", "General"},
    {16, "TSecS", "txtSecSlope", nullptr, K::Coefficient, nullptr, ":sl3", "0.00000", 1, "secondary slope", {}, "Secondary: Slope", "General"},
    {17, "TSecI", "txtSecIntercept", nullptr, K::Coefficient, nullptr, ":of3", "0.00000", 1, "secondary intercept", {}, "Secondary: Intercept", "General"},
    {18, "TElectS", "txtElectSlope", nullptr, K::Coefficient, nullptr, ":sl4", "0.00000", 1, "electronics slope", {}, "Electronics: Slope", "General"},
    {19, "TElectI", "txtElectIntercept", nullptr, K::Coefficient, nullptr, ":of4", "0.00000", 1, "electronics intercept", {}, "Electronics: Intercept", "General"},
    {0, "IFMode", "optIntFan", nullptr, K::FanMode, "", ":ifo :ifa", nullptr, 1, "cooling-fan mode", {}, "Electonics cooling fan", "General"},
    {1, "IFSet", "udIntFanSet", "txtIntFanSet", K::Spinner, "[", ":ifs", nullptr, 1, "fan set point", {0, 30}, "Set Temp (Ambient +)", "General"},
    {2, "IFHyst", "udIntFanHyst", "txtintfanhyst", K::Spinner, "]", ":ifh", nullptr, 1, "fan hysteresis", {0, 30}, "Hysteresis", "General"},
    {3, "CFThreshold", "UpDown1", "txtFanThreshold", K::Spinner, "@", ":fo", nullptr, 1, "fan threshold", {0, 100}, "Fan Threshold (%)", "General"},
    {4, "CFPulse", "UpDown2", "txtFanPulsePower", K::Spinner, "z", ":fp", nullptr, 1, "fan pulse power", {0, 100}, "Fan Pulse Power (%)", "General"},
    {5, "Kp", "txtKP", nullptr, K::ServoText, "p", ":p", nullptr, 1, "servo proportional", PositiveFixedPoint, "Proportionality", "Focus"},
    {6, "Kd", "txtKd", nullptr, K::ServoText, "d", ":r", nullptr, 1, "servo derivative", GainFixedPoint, "Derivative", "Focus"},
    {7, "Deriv", "txtDeriv", nullptr, K::ServoText, "e", ":g", nullptr, 1, "servo derivative interval", Interval, "Deriv. Interval", "Focus"},
    {8, "Ki", "txtki", nullptr, K::ServoText, "i", ":i", nullptr, 1, "servo integral", GainFixedPoint, "Integral", "Focus"},
    {9, "il", "txtil", nullptr, K::ServoText, "j", ":l", nullptr, 1, "servo integral limit", WholeLong, "Integral Limit", "Focus"},
    {10, "Velocity", "txtVelocity", nullptr, K::FixedPoint, "v", ":v", nullptr, 65536, "velocity", PositiveFixedPoint, "Velocity", "Focus"},
    {11, "Acc", "txtAcc", nullptr, K::FixedPoint, "a", ":c", "0.0000", 65536, "acceleration", PositiveFixedPoint, "Acceleration", "Focus"},
    {20, "OverCurrent", "chkAutoCurrent", nullptr, K::Flag, "N", ":ac", nullptr, 1, "overcurrent shut-off", {}, "Shut off motor for overcurrent", "Focus"},
    {22, "StopDeadband", "chkDeadband", nullptr, K::Flag, "X", ":dbs", nullptr, 1, "motor off within deadband", {}, "Turn off motor when within deadband", "Focus"},
    {23, "Deadband", "udDeadband", "txtDeadband", K::Deadband, "Y", ":db", nullptr, 1, "deadband", {0, 5}, "Deadband (+/- counts from target)", "Focus"},
    {24, "DeadbandTime", "udDBSettle", nullptr, K::Spinner, "W", ":dbt", nullptr, 1, "deadband settling time", {0, 100}, "Deadband settling time (secs)", "Focus"},
    {-1, "ErrorComputer", "chkErrorComputer", nullptr, K::CheckBox, nullptr, nullptr, nullptr, 1, "error messages on computer", {}, "Display position error messages on computer", "Focus"},
    {21, "errorVKM", "chkErrorHandheld", nullptr, K::Flag, "K", ":eh", nullptr, 1, "error messages on hand controller", {}, "Display position error messages on hand controller", "Focus"},
    {25, "sKp", "txtSKp", nullptr, K::Hundredths, "L", ":skp", nullptr, 100, "heater proportional", HeaterGain, "Proportionality", "Sec. Heater/Rotator"},
    {26, "sKd", "txtSKd", nullptr, K::Hundredths, "^", ":skd", nullptr, 100, "heater derivative", HeaterGain, "Derivative", "Sec. Heater/Rotator"},
    {28, "sKi", "txtSKi", nullptr, K::Hundredths, "#", ":ski", nullptr, 100, "heater integral", HeaterGain, "Integral", "Sec. Heater/Rotator"},
    {27, "sdi", "txtSDI", nullptr, K::HeaterText, "?", ":sdi", nullptr, 1, "heater derivative interval", Interval, "Deriv. Interval", "Sec. Heater/Rotator"},
    {29, "sil", "txtSecKi", nullptr, K::HeaterText, "~", ":sil", nullptr, 1, "heater integral limit", WholeLong, "Integral Limit", "Sec. Heater/Rotator"},
    {33, "CheckTelescope", "chkTeleEastWest", nullptr, K::StoredOption, nullptr, nullptr, nullptr, 1, "check telescope East/West", {}, "Check telescope East/West position", "Sec. Heater/Rotator"},
    {34, "PromptTheSky", "chkPromptTheSky", nullptr, K::Option, nullptr, nullptr, nullptr, 1, "prompt for TheSky rotation", {}, "Prompt for TheSky induced ZEL rotation.", "Sec. Heater/Rotator"},
    {30, "StepSize", "txtStepSize", nullptr, K::StepSize, nullptr, nullptr, nullptr, 1, "focuser step size", {0, 1000, false, true}, "Focuser step size (0.001\"):", "Focus"},
};

bool reportsOf(const OptionRow &row, const QString &code)
{
    // Codes are split at spaces and compared whole, so ":db" matches neither ":dbs" nor ":dbt"; a
    // row without codes matches nothing.
    return row.reports && QString::fromLatin1(row.reports).split(u' ').contains(code);
}

// The number shown for the controller's value: CStr, or the row's format.
QString shown(const OptionRow &row, double value)
{
    // The format fixes the decimals, so "0.00000" writes 0.5 as "0.50000"; without a format, CStr
    // gives up to 15 significant digits.
    return row.format ? vb::Format(value, QString::fromLatin1(row.format)) : vb::CStr(value);
}

} // namespace

const std::vector<OptionRow> &all()
{
    return rows;
}

const OptionRow *byEntry(int entry)
{
    for (const OptionRow &row : rows)
        if (row.entry == entry)
            return &row;
    return nullptr;
}

const OptionRow *byKey(const QString &key)
{
    for (const OptionRow &row : rows)
        if (key == QLatin1String(row.key))
            return &row;
    return nullptr;
}

const OptionRow *byControl(const QString &name)
{
    for (const OptionRow &row : rows) {
        const QLatin1String control(row.control);
        // A row is found by its control, by its box, or, for the fan mode, by any option button
        // named as the control plus '_' and a suffix, the way readBack names them.
        if (name == control || (row.box && name == QLatin1String(row.box))
            || (row.kind == K::FanMode && name.startsWith(control + QLatin1Char('_'))))
            return &row;
    }
    return nullptr;
}

bool readBack(const QString &code, const QString &text, ControlSink &sink)
{
    const OptionRow *found = nullptr;
    // The last row reporting the code wins; with unique codes, that is the only one.
    for (const OptionRow &row : rows)
        if (reportsOf(row, code))
            found = &row;
    if (!found)
        return false;
    const OptionRow &row = *found;
    const QString control = QString::fromLatin1(row.control);
    if (row.kind == K::ServoText) { // as received, whatever it is
        sink.setText(control, text);
        return true;
    }
    // Every other kind needs a numeric reply; otherwise nothing is set and false is returned.
    if (!vb::IsNumeric(text))
        return false;
    const double value = vb::Val(text);
    switch (row.kind) {
    case K::FanMode:
        // A ":ifo" reply selects option _1 when non-zero and _0 when zero. The row's other code
        // selects _2 only when non-zero and leaves the choice alone on zero.
        if (code == QLatin1String(":ifo"))
            sink.selectOption(control + (value != 0 ? QStringLiteral("_1") : QStringLiteral("_0")));
        else if (value != 0)
            sink.selectOption(control + QStringLiteral("_2"));
        return true;
    case K::Spinner:
    case K::Deadband:
        // Negative numbers are refused; CLng rounds halves to even, so a reply of 2.5 sets 2.
        if (value < 0)
            return false;
        sink.setValue(control, vb::CLng(value)); // beyond the spinner's range throws
        return true;
    case K::Flag:
        sink.setChecked(control, value != 0);
        return true;
    case K::FixedPoint:
        // Both the shown number and the reply as received go to the sink.
        sink.setShownValue(control, shownFixedPoint(row, value), text);
        return true;
    case K::Hundredths:
    case K::Coefficient:
        // The value is divided by the row's scale: a heater reply of 150 (scale 100, no format)
        // shows "1.5", while a coefficient has scale 1 and its five-decimal format.
        sink.setText(control, shown(row, value / row.scale));
        return true;
    case K::HeaterText:
        sink.setText(control, text);
        return true;
    default:
        return false;
    }
}

QString shownFixedPoint(const OptionRow &row, double count)
{
    // Velocity (scale 65536, CStr) shows 98304 as "1.5"; acceleration's "0.0000" format shows it
    // as "1.5000".
    return shown(row, count / row.scale);
}

int32_t fixedPoint(double value)
{
    // The shown text has 15 digits: its product lands a hair off the controller's whole number.
    const int32_t nearest = vb::CLng(value);
    // A product within a millionth of a whole number takes that number; any other is floored, so
    // 80908.6 gives 80908. CLng(value) runs first either way and throws beyond a Long.
    return std::abs(value - nearest) <= 1e-6 ? nearest : vb::CLng(vb::Int(value));
}

int32_t hundredths(double value)
{
    // CLng rounds halves to even: 0.125 gives 12.5 and then 12.
    return vb::CLng(value * 100);
}

QString exactFixedPoint(int32_t count)
{
    // count / 65536 has at most 16 decimals, all of which 'f' writes exactly.
    QString text = QString::number(double(count) / 65536, 'f', 16);
    // Trailing zeros and then a bare point are stripped: 32768 gives "0.5", and 65536 gives "1".
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

bool ranged(const OptionRow &row)
{
    // Kinds listed here have their typed text taken by the row's range; the rest only need
    // StrictNumber's syntax.
    switch (row.kind) {
    case K::Spinner:
    case K::Deadband:
    case K::ServoText:
    case K::FixedPoint:
    case K::Hundredths:
    case K::HeaterText:
    case K::StepSize:
        return true;
    default:
        return false;
    }
}

std::optional<double> number(const OptionRow &row, const QString &text)
{
    return ranged(row) ? row.range.take(text) : vb::StrictNumber(text);
}

QString box(const OptionRow &row)
{
    // Names the field by its label and tab; refusal passes this name to the row's range.
    return FieldRange::quoted(QString::fromLatin1(row.label), QStringLiteral("on the %1 tab").arg(QLatin1String(row.tab)));
}

QString refusal(const OptionRow &row)
{
    return row.range.refusal(box(row));
}

std::optional<float> stepSize(const QString &text)
{
    // The StepSize row is in the table, so byKey does not return null here. A number the range
    // takes is still refused unless its float is above zero, so one whose float is 0 is refused
    // too.
    const std::optional<double> number = byKey(QStringLiteral("StepSize"))->range.take(text);
    if (number && float(*number) > 0)
        return float(*number);
    return std::nullopt;
}

} // namespace OptionRows
