#include "link/FieldRange.h"

#include "platform/Vb.h"

#include <QLocale>
#include <cmath>

std::optional<double> FieldRange::take(const QString &text) const
{
    const std::optional<double> value = vb::PlainDecimal(text);
    if (!value || !contains(*value))
        return std::nullopt;
    return value;
}

bool FieldRange::contains(double value) const
{
    if (!std::isfinite(value) || value > maximum || value < minimum)
        return false;
    if (aboveMinimum && value == minimum)
        return false;
    return !whole || value == std::floor(value);
}

namespace {

// A bound as the box takes it: plain decimals, never an exponent.
QString plain(double value)
{
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

} // namespace

QString FieldRange::refusal(const QString &box) const
{
    const QString kind = whole ? QStringLiteral("a whole number") : QStringLiteral("a number");
    if (aboveMinimum)
        return QStringLiteral("%1 must be %2 above %3, up to %4.").arg(box, kind, plain(minimum), plain(maximum));
    return QStringLiteral("%1 must be %2 from %3 to %4.").arg(box, kind, plain(minimum), plain(maximum));
}
