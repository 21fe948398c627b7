/*
 * Converts numbers to text and back by VB's rules, along two paths. Number to text goes through
 * Decimal: decimalOf writes the exact binary value with to_chars, then trims and rounds it to the
 * significant digits. From there cstr lays it out plainly or in E form, while format applies a
 * parsed Pattern, shifting the point for thousands scaling and rounding again at the pattern's
 * last decimal. Text to number works on a Latin-1 copy: readRadix reads &H/&O numbers and
 * readDecimal the decimal syntax; Val takes whatever prefix they read, while parseNumeric demands
 * that one of them covers the whole trimmed text. Errors are thrown as VbError, which NumericValue
 * turns into an empty result.
 */
#include "Vb.h"

#include "VbError.h"

#include <QRegularExpression>

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace vb {

namespace {

// A non-negative decimal number: 0.DIGITS x 10^point. No leading or trailing zeros in
// digits; zero has no digits.
struct Decimal
{
    std::string digits;
    // Where the point sits relative to the first digit: 1.5 is digits "15" with point 1, 0.015 is
    // "15" with point -1, and 1200 is "12" with point 4.
    int point = 0;

    bool isZero() const { return digits.empty(); }
    char digitAt(int index) const
    {
        // Positions before the first or past the last stored digit read as '0', so the integer
        // places of 1200 and the leading decimal places of 0.015 come out without bounds checks.
        return index >= 0 && index < int(digits.size()) ? digits[size_t(index)] : '0';
    }
};

void trimZeros(Decimal &d)
{
    // Each leading zero dropped lowers the point by one, so the value holds: "0012" with point 4
    // becomes "12" with point 2. Trailing zeros go without touching the point, and an all-zero
    // string becomes the canonical zero with point 0.
    const size_t first = d.digits.find_first_not_of('0');
    if (first == std::string::npos) {
        d.digits.clear();
        d.point = 0;
        return;
    }
    d.digits.erase(0, first);
    d.point -= int(first);
    d.digits.erase(d.digits.find_last_not_of('0') + 1);
}

// Keeps the first `keep` digits, rounding the rest half away from zero.
void roundAt(Decimal &d, int keep)
{
    if (keep >= int(d.digits.size()))
        return;
    // A negative count means the rounding place lies left of the first digit, so the value is
    // below half a unit there and becomes zero.
    if (keep < 0) {
        d = Decimal();
        return;
    }
    // Only the first dropped digit decides. For example, "996" with point 1 (9.96) kept to 2
    // digits rounds up: the 9s turn to 0s, and the carry out of the front inserts a '1' and raises
    // the point, giving "100" with point 2, that is 10.
    const bool up = d.digits[size_t(keep)] >= '5';
    d.digits.resize(size_t(keep));
    if (up) {
        int i = keep - 1;
        for (; i >= 0 && d.digits[size_t(i)] == '9'; --i)
            d.digits[size_t(i)] = '0';
        if (i >= 0) {
            ++d.digits[size_t(i)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        }
    }
    trimZeros(d);
}

// |value| as VB shows it: the exact binary value rounded to `significant` decimal digits,
// halves away from zero.
Decimal decimalOf(double value, int significant)
{
    if (!std::isfinite(value))
        throw VbError::overflow();
    // 800 digits hold the exact expansion of any double.
    char buffer[832];
    // Scientific form gives one digit, a point, the rest and an exponent such as "e+00" or "e-05".
    // The sign is dropped by fabs; callers restore it from the original value.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific, 800);
    const std::string_view text(buffer, size_t(result.ptr - buffer));
    const size_t e = text.find('e');
    Decimal d;
    d.digits = std::string(text.substr(0, 1)) + std::string(text.substr(2, e - 2));
    int exponent = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);
    // d.ddd x 10^e equals 0.dddd x 10^(e+1), so "1.5e+00" gives point 1.
    d.point = exponent + 1;
    trimZeros(d);
    roundAt(d, significant);
    return d;
}

// The digits left of the point, at least `minimum` of them.
std::string integerDigits(const Decimal &d, int minimum)
{
    std::string out;
    for (int i = 0; i < d.point; ++i)
        out += d.digitAt(i);
    if (int(out.size()) < minimum)
        out.insert(0, size_t(minimum) - out.size(), '0');
    return out;
}

QString cstr(double value, int significant)
{
    const Decimal d = decimalOf(value, significant);
    if (d.isZero())
        return QStringLiteral("0");
    std::string out = value < 0 ? "-" : "";
    const int exponent = d.point - 1;
    // The point minus one is the exponent in d.ddd form. With 7 digits, 1E7 (point 8, exponent 7)
    // becomes "1E+07" and 0.000015 (exponent -5) becomes "1.5E-05", while 0.0001 (exponent -4)
    // stays plain.
    if (exponent >= significant || exponent < -4) {
        out += d.digits[0];
        if (d.digits.size() > 1)
            out += '.' + d.digits.substr(1);
        const std::string power = std::to_string(std::abs(exponent));
        out += std::string(exponent < 0 ? "E-" : "E+") + (power.size() < 2 ? "0" : "") + power;
    } else {
        const std::string whole = integerDigits(d, 1);
        out += whole;
        // Digits beyond the point become decimals, preceded by -point zeros when the number is
        // below 0.1: 0.015 (point -1) gives "0" + "." + "0" + "15".
        if (int(d.digits.size()) > d.point)
            out += '.' + std::string(size_t(std::max(0, -d.point)), '0')
                   + d.digits.substr(size_t(std::max(0, d.point)));
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

// A digit pattern: [#0,]* [. [#0]*]. A comma between placeholders groups thousands; commas
// just left of the point (or at the end) divide by 1000 each.
struct Pattern
{
    // Integer digits always written: one per placeholder from the first '0' on, so "#0.0" gives 1,
    // "00" gives 2 and "#,##0" gives 1.
    int minInteger = 0;
    bool grouping = false;
    int thousandsScale = 0;
    bool point = false;
    int minDecimals = 0;
    int maxDecimals = 0;
};

[[noreturn]] void invalidArgument()
{
    throw VbError(5, QStringLiteral("Invalid procedure call or argument"));
}

Pattern parsePattern(const QString &text)
{
    Pattern p;
    int placeholders = 0;
    int pendingCommas = 0;
    bool seenZero = false;
    for (const QChar c : text) {
        const char16_t ch = c.unicode();
        if (p.point) {
            if (ch == u'0')
                p.minDecimals = ++p.maxDecimals;
            else if (ch == u'#')
                ++p.maxDecimals;
            else
                invalidArgument();
        } else if (ch == u'0' || ch == u'#') {
            // A comma counts for grouping only once another placeholder follows it. Commas still
            // pending when the point or the end comes become the thousands scale.
            if (pendingCommas > 0)
                p.grouping = true;
            pendingCommas = 0;
            seenZero = seenZero || ch == u'0';
            if (seenZero)
                ++p.minInteger;
            ++placeholders;
        } else if (ch == u',') {
            if (placeholders == 0)
                invalidArgument();
            ++pendingCommas;
        } else if (ch == u'.') {
            p.point = true;
        } else {
            invalidArgument();
        }
    }
    p.thousandsScale = pendingCommas;
    return p;
}

std::string grouped(const std::string &digits)
{
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits after it: "1234567"
        // gives "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

QString format(double value, int significant, const QString &pattern)
{
    if (pattern.isEmpty())
        return cstr(value, significant);
    const Pattern p = parsePattern(pattern);
    Decimal d = decimalOf(value, significant);
    // Each scaling comma moves the point three places left, so 1500000 with "0," leaves 1500. Zero
    // is left alone so it keeps point 0.
    if (!d.isZero())
        d.point -= 3 * p.thousandsScale;
    // Keeps digits down to the pattern's last decimal place: 2.5 with "0" keeps 1 digit and rounds
    // up to 3, while 0.004 with "0.00" (point -2) keeps none and becomes zero.
    roundAt(d, d.point + p.maxDecimals);

    // A negative value that rounds to zero keeps its sign ("-0.00"), as VB's Format does:
    // the sign is taken from the value, not from the rounded text.
    std::string out = value < 0 ? "-" : "";
    // Padding to minInteger gives "0.5" under "0.0", while under "#.##" no integer digit is
    // written and 0.5 shows as ".5".
    const std::string whole = integerDigits(d, p.minInteger);
    out += p.grouping ? grouped(whole) : whole;
    if (p.point) {
        std::string decimals;
        for (int i = 0; i < p.maxDecimals; ++i)
            decimals += d.digitAt(d.point + i);
        while (int(decimals.size()) > p.minDecimals && decimals.back() == '0')
            decimals.pop_back();
        out += '.' + decimals;
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string latin1(const QString &text)
{
    std::string out;
    out.reserve(size_t(text.size()));
    // Anything outside Latin-1 cannot be part of a number.
    for (const QChar c : text)
        out += c.unicode() < 0x100 ? char(c.unicode()) : '\x01';
    return out;
}

// "&H" / "&O" numbers. Up to 16 bits they are an Integer, so "&HFFFF" is -1; a trailing "&"
// or more digits make them a Long; beyond 32 bits they overflow.
struct Radix
{
    bool found = false;
    size_t end = 0;
    double value = 0;
};

Radix readRadix(const std::string &s, size_t pos)
{
    Radix r;
    if (pos + 1 >= s.size() || s[pos] != '&')
        return r;
    const char kind = char(std::toupper(static_cast<unsigned char>(s[pos + 1])));
    const int base = kind == 'H' ? 16 : kind == 'O' ? 8 : 0;
    if (base == 0)
        return r;
    r.found = true;
    size_t i = pos + 2;
    uint64_t bits = 0;
    for (; i < s.size(); ++i) {
        const int c = std::toupper(static_cast<unsigned char>(s[i]));
        const int digit = std::isdigit(c) ? c - '0' : std::isxdigit(c) ? c - 'A' + 10 : base;
        if (digit >= base)
            break;
        bits = bits * uint64_t(base) + uint64_t(digit);
        // Checked after each digit, so at most one digit past 32 bits is ever accumulated and the
        // 64-bit sum cannot overflow.
        if (bits > 0xFFFFFFFFu)
            throw VbError::overflow();
    }
    const bool asLong = i > pos + 2 && i < s.size() && s[i] == '&';
    r.end = asLong ? i + 1 : i;
    // Values of 16 bits or fewer are read as a signed Integer; otherwise the low 32 bits are read
    // as a signed Long. So "&HFFFF&" is 65535, "&H10000" is 65536 and "&HFFFFFFFF" is -1.
    r.value = (bits <= 0xFFFF && !asLong) ? double(int16_t(uint16_t(bits)))
                                           : double(int32_t(uint32_t(bits)));
    return r;
}

// A decimal number: [+-] digits [. digits] [E|D [+-] digits]. Commas in the integer part
// are skipped when allowed. Reading stops at the first character that cannot continue it.
struct Number
{
    bool found = false; // at least one mantissa digit
    size_t end = 0;
    double value = 0;
};

Number readDecimal(const std::string &s, size_t pos, bool commas)
{
    Number n;
    size_t i = pos;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        ++i;
    std::string mantissa;
    int leadExponent = 0; // decimal exponent of the first non-zero digit, before the E part
    bool nonZero = false;
    for (; i < s.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(s[i]))) {
            mantissa += s[i];
            nonZero = nonZero || s[i] != '0';
            if (nonZero)
                ++leadExponent;
        } else if (!(commas && s[i] == ',' && !mantissa.empty())) {
            break;
        }
    }
    if (i < s.size() && s[i] == '.') {
        mantissa += '.';
        for (++i; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
            mantissa += s[i];
            // Zeros right after the point and before any non-zero digit lower the leading
            // exponent: "0.05" ends with -1, and "123.4" with 3.
            if (!nonZero && s[i] == '0')
                --leadExponent;
            nonZero = nonZero || s[i] != '0';
        }
    }
    if (mantissa.empty() || mantissa == ".")
        return n;
    n.found = true;
    n.end = i;

    long exponent = 0;
    if (i < s.size() && (std::toupper(static_cast<unsigned char>(s[i])) == 'E'
                         || std::toupper(static_cast<unsigned char>(s[i])) == 'D')) {
        size_t j = i + 1;
        const bool expNegative = j < s.size() && s[j] == '-';
        if (j < s.size() && (s[j] == '-' || s[j] == '+'))
            ++j;
        const size_t digitsStart = j;
        for (; j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])); ++j)
            exponent = std::min(exponent * 10 + (s[j] - '0'), 100000L);
        if (j > digitsStart) {
            n.end = j;
            exponent = expNegative ? -exponent : exponent;
        } else {
            exponent = 0; // "1E" is 1: the E does not belong to the number
        }
    }

    // The sign was stripped earlier, so from_chars, which takes no '+', sees only an unsigned
    // mantissa and a plain exponent, and does the correctly rounded conversion.
    const std::string text = mantissa + 'e' + std::to_string(exponent);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // An out-of-range result is told apart by magnitude: a positive sum of the leading digit's
        // exponent and the E part means a huge number, so "1E400" throws Overflow while "1E-400"
        // becomes 0.
        if (leadExponent + exponent > 0)
            throw VbError::overflow();
        value = 0; // too small for a Double
    }
    n.value = negative && value != 0 ? -value : value;
    return n;
}

// CDbl's reading of a whole text, or nothing. Throws Overflow for numbers beyond a Double.
std::optional<double> parseNumeric(const QString &text)
{
    const std::string s = latin1(text);
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    const std::string core = s.substr(begin, end - begin);
    if (const Radix r = readRadix(core, 0); r.found)
        return r.end == core.size() && r.end > 2 ? std::optional(r.value) : std::nullopt;
    const Number n = readDecimal(core, 0, true);
    if (!n.found || n.end != core.size())
        return std::nullopt;
    return n.value;
}

double roundHalfEven(double value)
{
    if (!std::isfinite(value))
        throw VbError::overflow();
    // Flooring first keeps the fraction in [0, 1) for negatives too: 2.5 gives 2, 3.5 gives 4, and
    // -2.5 (floor -3, odd) gives -2.
    double whole = std::floor(value);
    const double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0))
        whole += 1;
    return whole;
}

} // namespace

QString Format(double value, const QString &pattern)
{
    return format(value, 15, pattern);
}

QString Format(float value, const QString &pattern)
{
    return format(double(value), 7, pattern);
}

QString Format(int32_t value, const QString &pattern)
{
    return format(double(value), 15, pattern);
}

int16_t CInt(double value)
{
    const double whole = roundHalfEven(value);
    // The range is checked after rounding: 32767.4 gives 32767, but 32767.5 rounds to 32768 and
    // throws.
    if (whole < std::numeric_limits<int16_t>::min() || whole > std::numeric_limits<int16_t>::max())
        throw VbError::overflow();
    return int16_t(whole);
}

int32_t CLng(double value)
{
    const double whole = roundHalfEven(value);
    if (whole < std::numeric_limits<int32_t>::min() || whole > std::numeric_limits<int32_t>::max())
        throw VbError::overflow();
    return int32_t(whole);
}

int16_t CInt(const QString &text)
{
    return CInt(CDbl(text));
}

int32_t CLng(const QString &text)
{
    return CLng(CDbl(text));
}

double Int(double value)
{
    return std::floor(value);
}

double Val(const QString &text)
{
    std::string s;
    // Only space, tab and line feed are removed, from anywhere in the text, so "1 2" reads as 12;
    // any other blank stops the reading.
    for (const char c : latin1(text)) {
        if (c != ' ' && c != '\t' && c != '\n')
            s += c;
    }
    // Neither reading needs to reach the end of the text, and commas are not skipped, so "1,5"
    // stops at the comma; text with no number gives the default 0.
    if (const Radix r = readRadix(s, 0); r.found)
        return r.value;
    return readDecimal(s, 0, false).value;
}

bool IsNumeric(const QString &text)
{
    return NumericValue(text).has_value();
}

std::optional<double> NumericValue(const QString &text)
{
    try {
        return parseNumeric(text);
    } catch (const VbError &) {
        return std::nullopt;
    }
}

std::optional<double> StrictNumber(const QString &text)
{
    static const QRegularExpression strict(QStringLiteral(R"(^-?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    return strict.match(text).hasMatch() ? NumericValue(text) : std::nullopt;
}

std::optional<double> PlainDecimal(const QString &text)
{
    static const QRegularExpression plain(QStringLiteral(R"(^-?(\d+\.?\d*|\.\d+)$)"));
    return plain.match(text.trimmed()).hasMatch() ? NumericValue(text) : std::nullopt;
}

QString CStr(float value)
{
    return cstr(double(value), 7);
}

QString CStr(double value)
{
    return cstr(value, 15);
}

QString CStr(int32_t value)
{
    return QString::number(value);
}

float CSng(double value)
{
    // Beyond FLT_MAX plus half a unit a double no longer rounds to a finite Single.
    constexpr double limit = 0x1.ffffffp+127;
    if (std::isnan(value) || std::fabs(value) >= limit)
        throw VbError::overflow();
    return float(value);
}

float CSng(const QString &text)
{
    return CSng(CDbl(text));
}

double CDbl(const QString &text)
{
    const std::optional<double> value = parseNumeric(text);
    if (!value)
        throw VbError::typeMismatch();
    return *value;
}

} // namespace vb
