#pragma once

#include <QString>
#include <optional>

// What a controller field takes of a number an operator types or a file brings. A value is
// sent only when it is a plain decimal (vb::PlainDecimal) inside the range; otherwise nothing
// is sent and the refusal names the box by its label and gives the range as a person writes
// it (whole, or with two decimals rounded to the inside: "above 0, up to 32767.99").
struct FieldRange
{
    double minimum = 0;
    double maximum = 0;
    bool whole = true;          // only whole numbers
    bool aboveMinimum = false;  // the minimum itself is refused (a field that must be positive)

    // The number of `text` when the field takes it; nothing otherwise.
    std::optional<double> take(const QString &text) const;
    bool contains(double value) const;
    // "\"Zone 1\" (Dew Heaters) must be a whole number from 0 to 100."
    QString refusal(const QString &box) const;
    // A box for `refusal`: its label in quotes (without a closing colon), then where it is
    // ("(Dew Heaters)"), if given.
    static QString quoted(const QString &label, const QString &where = {});
};
