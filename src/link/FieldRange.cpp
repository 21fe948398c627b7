#include "link/FieldRange.h"

#include "platform/Vb.h"

#include <algorithm>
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

// A bound as a person writes it: whole, or with at most two decimals, rounded towards the
// inside of the range so that the number written is one the box takes.
QString written(double bound, bool whole, bool roundUp)
{
    if (whole)
        return QString::number(qint64(roundUp ? std::ceil(bound) : std::floor(bound)));
    const double hundredths = bound * 100;
    const double nearest = std::round(hundredths);
    // A bound given in hundredths comes back a hair off its whole number.
    const double inside = std::abs(hundredths - nearest) <= 1e-12 * std::max(1000.0, std::abs(hundredths))
                              ? nearest
                              : (roundUp ? std::ceil(hundredths) : std::floor(hundredths));
    QString text = QString::number(inside / 100, 'f', 2);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

} // namespace

QString FieldRange::refusal(const QString &box) const
{
    const QString kind = whole ? QStringLiteral("a whole number") : QStringLiteral("a number");
    const QString top = written(maximum, whole, false);
    // A positive field whose least value is finer than two decimals is written as above 0.
    if (aboveMinimum || (!whole && minimum > 0 && minimum < 0.01))
        return QStringLiteral("%1 must be %2 above %3, up to %4.").arg(box, kind, aboveMinimum ? written(minimum, whole, true) : QStringLiteral("0"), top);
    return QStringLiteral("%1 must be %2 from %3 to %4.").arg(box, kind, written(minimum, whole, true), top);
}

QString FieldRange::quoted(const QString &label, const QString &where)
{
    QString caption = label;
    if (caption.endsWith(u':'))
        caption.chop(1);
    const QString box = QLatin1Char('"') + caption + QLatin1Char('"');
    return where.isEmpty() ? box : box + QLatin1Char(' ') + where;
}
