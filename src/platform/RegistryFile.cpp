/*
 * Converts registry keys to and from REGEDIT4 text. format writes a header line, then for each key
 * a bracketed path and one line per value, with formatData picking the quoted, dword or hex form.
 * parse reverses this line by line: it tracks whether the last key header was readable and joins
 * continued hex lines. It reads names with readQuoted and data with parseData, and reports each
 * unreadable line through the caller's optional damaged list while still reading the rest.
 */
#include "platform/RegistryFile.h"

#include <algorithm>

namespace RegistryFile {

namespace {

// These type numbers equal REG_SZ, REG_BINARY and REG_DWORD in RegistryStore.h.
constexpr uint32_t TypeString = 1;
constexpr uint32_t TypeBinary = 3;
constexpr uint32_t TypeDword = 4;

// Puts a backslash before each backslash and quote, which readQuoted removes again: a"b becomes
// "a\"b".
QByteArray quoted(const QByteArray &text)
{
    QByteArray out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// Text followed by exactly one NUL and free of control characters can be written as "text".
bool isPlainText(const QByteArray &data)
{
    // Empty data, or data without a final NUL, is written as hex so its exact bytes survive. The
    // loop skips only the last byte, so an embedded NUL fails too: "a\0b\0" is written as hex(1).
    if (data.isEmpty() || data.back() != '\0')
        return false;
    for (qsizetype i = 0; i + 1 < data.size(); ++i)
        if (static_cast<uint8_t>(data[i]) < 0x20)
            return false;
    return true;
}

QByteArray formatData(const RegistryValue &value)
{
    const QByteArray &data = value.data;
    // The NUL is dropped here and added back by parseData.
    if (value.type == TypeString && isPlainText(data))
        return quoted(data.chopped(1));
    if (value.type == TypeDword && data.size() == 4) {
        uint32_t number = 0;
        // The bytes are little-endian: 2a 00 00 00 becomes 0x2a and is written as
        // "dword:0000002a". A dword of any other size falls through to hex(4).
        for (int i = 3; i >= 0; --i)
            number = (number << 8) | static_cast<uint8_t>(data[i]);
        return "dword:" + QByteArray::number(number, 16).rightJustified(8, '0');
    }
    // For example, type 5 with bytes 00 00 80 3f becomes "hex(5):00,00,80,3f". Empty data leaves
    // nothing after the colon, which parseHexBytes reads as zero bytes.
    QByteArray out = value.type == TypeBinary ? QByteArray("hex:")
                                              : "hex(" + QByteArray::number(value.type, 16) + "):";
    return out + data.toHex(',');
}

// Reads the quoted text starting at `pos` (on the opening quote); `pos` ends after the
// closing quote.
bool readQuoted(const QByteArray &line, qsizetype &pos, QByteArray *text)
{
    if (pos >= line.size() || line[pos] != '"')
        return false;
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c == '\\') {
            if (++pos >= line.size() || (line[pos] != '\\' && line[pos] != '"'))
                return false;
            c = line[pos];
        }
        *text += c;
    }
    return false;
}

bool parseHexBytes(const QByteArray &list, QByteArray *data)
{
    const QByteArray trimmed = list.trimmed();
    if (trimmed.isEmpty())
        return true;
    for (const QByteArray &item : trimmed.split(',')) {
        const QByteArray digits = item.trimmed();
        bool ok = false;
        const uint byte = digits.toUInt(&ok, 16);
        // Each item must be one or two hex digits. An empty item, as in "00,,01", fails because
        // toUInt reports it as not ok.
        if (!ok || digits.size() > 2 || byte > 0xFF)
            return false;
        *data += static_cast<char>(byte);
    }
    return true;
}

// The data after "=": "text", dword:n, hex:bytes or hex(type):bytes.
bool parseData(const QByteArray &text, RegistryValue *value)
{
    if (text.startsWith('"')) {
        qsizetype pos = 0;
        QByteArray content;
        // Text after the closing quote makes the whole value unreadable.
        if (!readQuoted(text, pos, &content) || !text.mid(pos).trimmed().isEmpty())
            return false;
        value->type = TypeString;
        value->data = content + '\0';
        return true;
    }
    if (text.startsWith("dword:")) {
        const QByteArray digits = text.mid(6).trimmed();
        bool ok = false;
        const uint32_t number = digits.toUInt(&ok, 16);
        if (!ok || digits.size() > 8)
            return false;
        value->type = TypeDword;
        value->data.clear();
        // The number is stored low byte first, the order formatData reads it back in.
        for (int i = 0; i < 4; ++i)
            value->data += static_cast<char>((number >> (8 * i)) & 0xFF);
        return true;
    }
    qsizetype listStart = -1;
    if (text.startsWith("hex:")) {
        value->type = TypeBinary;
        listStart = 4;
    } else if (text.startsWith("hex(")) {
        const qsizetype close = text.indexOf("):");
        if (close < 0)
            return false;
        bool ok = false;
        // The type inside the parentheses is hexadecimal, so hex(b) means type 11.
        value->type = text.mid(4, close - 4).toUInt(&ok, 16);
        if (!ok)
            return false;
        listStart = close + 2;
    } else {
        return false;
    }
    value->data.clear();
    return parseHexBytes(text.mid(listStart), &value->data);
}

} // namespace

QByteArray format(const QList<RegistryKey> &keys)
{
    // parse expects this exact first line and reports its absence.
    QByteArray out = "REGEDIT4\n";
    for (const RegistryKey &key : keys) {
        out += "\n[" + key.path.toLatin1() + "]\n";
        for (const RegistryValue &value : key.values) {
            // An empty name stands for the default value, written as @. parse turns @ back into an
            // empty name.
            out += value.name.isEmpty() ? QByteArray("@") : quoted(value.name.toLatin1());
            out += '=' + formatData(value) + '\n';
        }
    }
    return out;
}

QList<RegistryKey> parse(const QByteArray &text, QList<DamagedLine> *damaged)
{
    QList<RegistryKey> keys;
    // Blank text yields no keys and no damage entries, not even for the missing header.
    if (text.trimmed().isEmpty())
        return keys;
    QList<QByteArray> lines = text.split('\n');
    // Trimming lets indented lines and CRLF line endings read the same as plain ones.
    for (QByteArray &line : lines)
        line = line.trimmed();
    const auto damage = [&](qsizetype index, const QByteArray &value, const char *why) {
        if (damaged)
            damaged->append(DamagedLine{index + 1, QString::fromLatin1(value), QLatin1String(why)});
    };
    qsizetype first = 0;
    // Without a header the first line is still read as content.
    if (lines.first() == "REGEDIT4")
        first = 1;
    else
        damage(0, {}, "not a REGEDIT4 file");
    bool keyLine = false; // a key line was met
    bool inKey = false;   // a value line belongs to the last key line, when that was read
    for (qsizetype i = first; i < lines.size(); ++i) {
        // index is fixed before continuation lines advance i, so damage is reported at the value's
        // first line.
        const qsizetype index = i;
        QByteArray line = lines[i];
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            keyLine = true;
            // "[]" and headers starting "[-" are rejected; "[x]" is the shortest accepted.
            inKey = line.endsWith(']') && line.size() >= 3 && line[1] != '-';
            if (inKey)
                keys.append(RegistryKey{QString::fromLatin1(line.mid(1, line.size() - 2)), {}, index + 1});
            else
                damage(index, {}, "malformed key");
            continue;
        }
        RegistryValue value;
        qsizetype pos = 0;
        QByteArray name;
        if (line.startsWith('@'))
            pos = 1;
        else if (!readQuoted(line, pos, &name)) {
            damage(index, {}, "malformed value name");
            continue;
        }
        if (pos >= line.size() || line[pos] != '=') {
            damage(index, name, "missing \"=\"");
            continue;
        }
        QByteArray data = line.mid(pos + 1).trimmed();
        // Hex data ending in a backslash absorbs the next trimmed line: "hex:01,\" followed by
        // "02" gives "hex:01,02". The join runs before the inKey check, so the absorbed lines are
        // never read as values of their own.
        while (data.startsWith("hex") && data.endsWith('\\') && i + 1 < lines.size())
            data = data.chopped(1) + lines[++i];
        // Values under an unreadable header are reported, not attached to the previous key.
        if (!inKey) {
            damage(index, name, keyLine ? "value of a damaged key" : "value outside a key");
            continue;
        }
        value.name = QString::fromLatin1(name);
        if (!parseData(data, &value)) {
            damage(index, name, "malformed value data");
            continue;
        }
        // inKey being true means a key was appended, so last() exists.
        QList<RegistryValue> &values = keys.last().values;
        auto same = std::find_if(values.begin(), values.end(), [&](const RegistryValue &v) {
            return v.name.compare(value.name, Qt::CaseInsensitive) == 0;
        });
        // A later value whose name differs only in case replaces the earlier one and keeps its
        // position.
        if (same != values.end())
            *same = value;
        else
            values.append(value);
    }
    return keys;
}

} // namespace RegistryFile
