#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

struct RegistryValue
{
    QString name; // empty: the key's default value
    uint32_t type = 0;
    QByteArray data;
};

struct RegistryKey
{
    QString path; // full path from the hive, "HKEY_LOCAL_MACHINE\SOFTWARE\..."
    QList<RegistryValue> values;
    qsizetype line = 0; // the file line of its header, once parsed
};

// A line of a registry file that could not be read.
struct DamagedLine
{
    qsizetype line = 0; // from 1
    QString value;      // the name of the value on it, where that much can be read
    QString why;
};

// The REGEDIT4 text form of registry keys, Latin-1:
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Example]
//   @="text"                 REG_SZ ending in one NUL, printable, written as text
//   "Count"=dword:0000002a   REG_DWORD of exactly 4 bytes
//   "Raw"=hex(5):00,00,80,3f any other data as bytes ("hex:" for REG_BINARY)
// Backslash and double quote are escaped in quoted text.
namespace RegistryFile {

QByteArray format(const QList<RegistryKey> &keys);

// The keys of a registry file in file order. A line that is not the header, a key, a value, a
// comment or a blank line is left out and listed in `damaged` (may be null); so are the values
// under a key line that is, as they belong to no key that can be named. The rest is read. An
// empty file holds no keys.
QList<RegistryKey> parse(const QByteArray &text, QList<DamagedLine> *damaged);

} // namespace RegistryFile
