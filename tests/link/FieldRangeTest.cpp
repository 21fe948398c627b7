/*
 * Checks which typed texts a FieldRange accepts as a value and how its refusal message words the
 * bounds. A range has a least and a greatest value, and two further flags. The first flag, when
 * false, lets fractions through. The second, when true, leaves the least value itself out.
 */
#include "link/FieldRange.h"

#include <gtest/gtest.h>

TEST(FieldRange, TakesOnlyPlainDecimalsInsideTheRange)
{
    const FieldRange focus{0, 40000};
    // The least value 0 is left out here, so "0" is refused while "0.5" and ".5" are taken.
    const FieldRange velocity{0, 32767.99998474121, false, true};
    const struct { const FieldRange &range; QString text; std::optional<double> taken; } cases[] = {
        {focus, "12000", 12000}, {focus, " 0 ", 0}, {focus, "40000", 40000}, {focus, "40001", {}}, {focus, "-500", {}},
        {focus, "1e3", {}}, {focus, "12.5", {}}, {focus, "99999999999999", {}}, {focus, QString(300, u'1'), {}}, {focus, "", {}},
        {focus, "abc", {}}, {focus, "+5", {}}, {focus, "1,000", {}}, {focus, "&H10", {}}, {focus, "5 5", {}},
        {velocity, "0.5", 0.5}, {velocity, ".5", 0.5}, {velocity, "0", {}}, {velocity, "-5", {}}, {velocity, "32768", {}},
        {velocity, "1e3", {}},
    };
    for (const auto &c : cases) {
        // The trace is cut to 20 characters so the 300-digit case stays readable in failure
        // output.
        SCOPED_TRACE(c.text.left(20).toStdString());
        EXPECT_EQ(c.range.take(c.text), c.taken);
    }
}

TEST(FieldRange, RefusalNamesTheBoxAndTheRange)
{
    EXPECT_EQ(FieldRange({0, 40000}).refusal("Focus position").toStdString(), "Focus position must be a whole number from 0 to 40000.");
    EXPECT_EQ(FieldRange({0, 100, false, true}).refusal("Velocity").toStdString(), "Velocity must be a number above 0, up to 100.");
    // Bounds as a person writes them, rounded to the inside: whole, or two decimals at most, never
    // an exponent; a least value finer than that is "above 0".
    const struct { FieldRange range; const char *refusal; } bounds[] = {
        {{1.0 / 65536, 2147483647.0 / 65536, false}, "\"Velocity\" on the Focus tab must be a number above 0, up to 32767.99."},
        {{-32768, 2147483647.0 / 65536, false}, "\"Velocity\" on the Focus tab must be a number from -32768 to 32767.99."},
        {{0, 21474836.47, false}, "\"Velocity\" on the Focus tab must be a number from 0 to 21474836.47."},
        {{0.125, 199.997, false}, "\"Velocity\" on the Focus tab must be a number from 0.13 to 199.99."},
        {{-2147483648.0, 2147483647.0}, "\"Velocity\" on the Focus tab must be a whole number from -2147483648 to 2147483647."},
    };
    // quoted drops the trailing colon. Bounds round inward: 2147483647/65536 is about 32767.99998
    // and shows as 32767.99, while 0.125 shows as 0.13.
    for (const auto &b : bounds)
        EXPECT_EQ(b.range.refusal(FieldRange::quoted("Velocity:", "on the Focus tab")).toStdString(), b.refusal);
}
