#pragma once

#include <QString>
#include <optional>

// What a controller field takes of a number an operator types or a file brings. A value is
// sent only when it is a plain decimal (vb::PlainDecimal) inside the range; otherwise nothing
// is sent and the refusal names the box and the range.
struct FieldRange
{
    double minimum = 0;
    double maximum = 0;
    bool whole = true;          // only whole numbers
    bool aboveMinimum = false;  // the minimum itself is refused (a field that must be positive)

    // The number of `text` when the field takes it; nothing otherwise.
    std::optional<double> take(const QString &text) const;
    bool contains(double value) const;
    // "Focus position must be a whole number from 0 to 40000."
    QString refusal(const QString &box) const;
};
