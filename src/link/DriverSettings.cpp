/*
 * Keeps the driver's registry key and the module variables in step. CheckRegistry opens or creates
 * the key. A new key gets every default from settingsTable written and taken. An existing key is
 * read value by value in ReadOrder: each value goes through QueryRegistryValue, then take, which
 * converts it by VB's assignment rules through asVariant and checks it against the setting's
 * field. A refused value is written back with its default and, unless it was simply missing,
 * queued once for TakeSettingsNotice. SetRegistryValue and QueryRegistryValue turn QVariants into
 * the registry's byte forms and back, and SettingsWrite collects the names whose writes fail for
 * SettingsNotSaved.
 */
#include "link/DriverSettings.h"

#include "link/AutomationRegistration.h"
#include "link/ControlWindowHooks.h"
#include "link/FieldRange.h"
#include "link/ModuleState.h"
#include "link/RotatorSteps.h"
#include "platform/PostedBoxes.h"
#include "platform/UserPrompts.h"
#include "platform/Variant.h"
#include "platform/Vb.h"
#include "platform/VbError.h"

#include <QtEndian>
#include <bit>
#include <cstdio>
#include <optional>
#include <variant>
#include <vector>

namespace {

// The driver key under its former name; CheckRegistry deletes it once the current key opens.
const QString FormerDriverKeyPath = QStringLiteral("SOFTWARE\\ASCOM\\Focuser Drivers\\VUZA.Focuser");
// Names the AppID subkey that ties the executable to the rotator class's application entry.
const QString ExecutableName = QStringLiteral("vkm");
// SetRegistryValue and QueryRegistryValue store and read these as four little-endian bytes.
constexpr int32_t REG_SINGLE = 5; // this program's own use of type 5: the 4 bytes of a Single

using Variable = std::variant<std::monostate, bool *, int16_t *, int32_t *, float *, QString *>;

// One registry value: its name (empty for the key's default value), its registry type, its
// default, and the module variable it fills; monostate means the value is only ever written, never
// read into a variable.
struct Setting
{
    QString name;
    // REG_SZ or REG_DWORD in the table; it picks the byte form SetRegistryValue writes for the
    // default.
    DWORD type;
    // Written on the first run and whenever a stored value is refused; take also stores it into
    // the variable then.
    QVariant defaultValue;
    Variable variable;
    bool trueOnlyForOne = false;     // a Boolean that is True exactly for 1, not for any non-zero
    std::optional<FieldRange> field; // the values the program works with; none: every value converts
};

// A flag stored as 0 or 1.
const FieldRange Flag{0, 1};

// The driver key's values in the order of the first-run write, each with its default and
// the field a stored value must lie in (a value outside is replaced by the default).
std::vector<Setting> settingsTable()
{
    // Every entry points into the one module state, so take writes straight into the variables the
    // rest of the program reads.
    ModuleState::Link &link = Module().link;
    ModuleState::Settings &s = Module().settings;
    // Text defaults become QString so that SetRegistryValue's REG_SZ branch and shown's quoting
    // see a string.
    const auto text = [](const char *t) { return QVariant(QString::fromLatin1(t)); };
    // StepSize's field (whole false, aboveMinimum true) refuses 0 but takes fractions up to 1000;
    // an entry without a field takes any value that converts to its variable's type.
    return {
        {QString(), REG_SZ, text("ORVA VKM"), {}},
        {QStringLiteral("Absolute"), REG_DWORD, 0, &s.Absolute},
        // Any port the link can open; the windows list 1 to 20.
        {QStringLiteral("PORT"), REG_DWORD, 1, &link.PortNumber, false, FieldRange{1, 32767}},
        {QStringLiteral("Prompt"), REG_DWORD, 0, &s.Prompt},
        {QStringLiteral("ControlConsole"), REG_DWORD, 0, &link.ControlConsole, false, Flag},
        {QStringLiteral("ErrorMessage"), REG_DWORD, 0, &s.ErrorMessage, false, Flag},
        // Thousandths of an inch per step, as the options window takes it.
        {QStringLiteral("StepSize"), REG_SZ, text("0.25"), &s.StepSize, false, FieldRange{0, 1000, false, true}},
        // The index of the jog step chosen: 1, 10, 25 or 100 steps.
        {QStringLiteral("FocusStep"), REG_DWORD, 0, &s.FocusStep, false, FieldRange{0, 3}},
        // 0.5, 1, 5 or 45 degrees, or the custom step.
        {QStringLiteral("RotateStep"), REG_DWORD, 0, &s.RotateStep, false, FieldRange{0, 4}},
        {QStringLiteral("RotateStepOption"), REG_SZ, text("0"), &s.RotateStepOption},
        {QStringLiteral("MainPosX"), REG_DWORD, 0, &s.MainPosX},
        {QStringLiteral("MainPosY"), REG_DWORD, 0, &s.MainPosY},
        {QStringLiteral("MiniPosX"), REG_DWORD, 0, &s.MiniPosX},
        {QStringLiteral("MiniPosY"), REG_DWORD, 0, &s.MiniPosY},
        {QStringLiteral("CheckTelescope"), REG_DWORD, 0, &s.CheckTelescope, true},
        {QStringLiteral("PromptTheSky"), REG_DWORD, 0, &s.PromptTheSky, true},
        // The pier side of the last synchronisation: -1 east, 1 west, 0 never.
        {QStringLiteral("ZELSynchedToTelescope"), REG_DWORD, 0, &s.ZELSynchedToTelescope, false, FieldRange{-1, 1}},
        {QStringLiteral("ImageScale"), REG_SZ, text("1.7"), {}},
        {QStringLiteral("MaxPosErr"), REG_SZ, text("2.0"), {}},
        {QStringLiteral("MaxRotErr"), REG_SZ, text("1.0"), {}},
        {QStringLiteral("MaxItterations"), REG_DWORD, 5, {}},
        // Steps, as the focuser setup dialog takes them.
        {QStringLiteral("LargeStepSize"), REG_DWORD, 80, &s.LargeStepSize, false, FieldRange{1, 32767}},
        {QStringLiteral("SmallStepSize"), REG_DWORD, 5, &s.SmallStepSize, false, FieldRange{1, 32767}},
        {QStringLiteral("ZELLimit"), REG_DWORD, 540, &s.ZELLimit, false, WrapLimitRange},
        {QStringLiteral("AutoReverse"), REG_DWORD, 1, &s.AutoReverse, false, Flag},
        {QStringLiteral("Detector"), REG_SZ, text(""), &s.Detector},
        {QStringLiteral("EnableSlew"), REG_DWORD, 0, &s.EnableSlew, false, Flag},
        // The main window's check box: cleared, checked or grayed.
        {QStringLiteral("Celcius"), REG_DWORD, 0, &s.Celcius, false, FieldRange{0, 2}},
    };
}

// The values refreshed on every later run, in reading order.
const char *const ReadOrder[] = {
    "Absolute",     "EnableSlew",    "PORT",           "Prompt",       "ControlConsole",
    "ErrorMessage", "StepSize",      "FocusStep",      "RotateStep",   "RotateStepOption",
    "MainPosX",     "MainPosY",      "MiniPosX",       "MiniPosY",     "CheckTelescope",
    "PromptTheSky", "ZELSynchedToTelescope", "LargeStepSize", "SmallStepSize", "ZELLimit",
    "AutoReverse",  "Detector",      "Celcius",
};

// What the operator has yet to be told about the stored values (TakeSettingsNotice).
QStringList &pendingNotices()
{
    // Function-local, so the list exists on first use and lives for the whole program;
    // TakeSettingsNotice empties it.
    static QStringList notices;
    return notices;
}

// Adds a notice only once: the same text told again is neither queued nor printed until
// TakeSettingsNotice has emptied the list.
void tell(const QString &notice)
{
    if (pendingNotices().contains(notice))
        return;
    pendingNotices() << notice;
    std::fprintf(stderr, "vkm: %s\n", notice.toLocal8Bit().constData());
    std::fflush(stderr);
}

// A value read from or written to the store, as a late-bound value, so that it converts
// by VB's assignment rules.
Variant asVariant(const QVariant &value)
{
    // Maps the QVariant's type to the matching Variant kind, so the later toLong, toBoolean and
    // the like follow VB's conversion for that kind; an invalid QVariant becomes an empty Variant.
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return Variant();
    case QMetaType::Bool:
        return Variant(value.toBool());
    case QMetaType::QString:
        return Variant(value.toString());
    case QMetaType::Float:
        return Variant(value.toFloat());
    case QMetaType::Short:
        return Variant(int16_t(value.toInt()));
    case QMetaType::Int:
        return Variant(int32_t(value.toInt()));
    // Any other type, such as a double or a 64-bit integer, must read as a number; otherwise it is
    // a type mismatch, which tryAssign and SetRegistryValue catch.
    default:
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            throw VbError::typeMismatch();
        return Variant(number);
    }
}

double numberOf(const QVariant &value)
{
    return asVariant(value).toDouble();
}

QString textOf(const QVariant &value)
{
    return asVariant(value).toString();
}

// Runs one conversion and reports whether it finished; a VbError becomes false, and since the
// target is assigned only after the conversion returns, a failure leaves it as it was.
template <typename Assignment>
bool tryAssign(Assignment assignment)
{
    try {
        assignment();
        return true;
    } catch (const VbError &) {
        return false;
    }
}

// Stores `value` into the setting's variable when it converts and lies in its field; false
// leaves the variable as it was.
bool take(const Setting &setting, const QVariant &value)
{
    // A trueOnlyForOne Boolean is set from the number itself, so 1 gives True while 0 or 2 give
    // False, unlike VB's non-zero rule; such a setting skips the field check.
    if (bool *const *flag = std::get_if<bool *>(&setting.variable); flag && setting.trueOnlyForOne)
        return tryAssign([&] { **flag = numberOf(value) == 1; });
    return std::visit(
        [&](auto variable) {
            // A setting without a variable takes nothing.
            if constexpr (std::is_same_v<decltype(variable), std::monostate>) {
                return false;
            } else {
                // Converts into a copy first, so a value that converts but lies outside the field
                // never reaches the module variable.
                auto converted = *variable;
                if (!AssignRegistryValue(converted, value))
                    return false;
                // Only numbers are checked against the field; a QString variable takes any text.
                if constexpr (std::is_arithmetic_v<std::remove_pointer_t<decltype(variable)>>) {
                    // Example: PORT stored as 40000 converts to int32_t 40000, but the field 1 to
                    // 32767 refuses it, so readSetting writes back 1.
                    if (setting.field && !setting.field->contains(double(converted)))
                        return false;
                }
                *variable = converted;
                return true;
            }
        },
        setting.variable);
}

// The stored value as the operator reads it: a number as it is, a text in quotes.
QString shown(const QVariant &value)
{
    // readSetting passes an invalid QVariant when the query failed without being a missing value,
    // for example a type QueryRegistryValue does not handle.
    if (!value.isValid())
        return QStringLiteral("(of another type)");
    if (value.typeId() == QMetaType::QString)
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    return textOf(value);
}

// Exact, case-sensitive match on the name; nullptr when the table has no such entry.
const Setting *findSetting(const std::vector<Setting> &table, const char *name)
{
    for (const Setting &setting : table)
        if (setting.name == QLatin1String(name))
            return &setting;
    return nullptr;
}

// First run: writes every entry, including those without a variable and the key's default value,
// and loads each default into its variable.
void writeDefaults(HKEY key, const std::vector<Setting> &table)
{
    for (const Setting &setting : table) {
        SetRegistryValue(key, setting.name, setting.type, setting.defaultValue);
        take(setting, setting.defaultValue);
    }
}

// Reads one value into its variable. A missing value, or one that does not convert or lies
// outside its field, is written back with its default, which the variable takes; the
// operator is told of the second kind.
void readSetting(HKEY key, const Setting &setting)
{
    QVariant value;
    const LSTATUS rc = QueryRegistryValue(key, setting.name, value);
    // A value that exists and converts into its field is kept as read and not rewritten.
    if (rc == ERROR_SUCCESS && take(setting, value))
        return;
    // A missing value is filled in without a word; any other failure (a refused conversion or
    // field, an unhandled type, a read error) is told.
    if (rc != ERROR_FILE_NOT_FOUND) {
        // The field's refusal gives the range, e.g. for PORT "PORT must be a whole number from 1
        // to 32767."
        const QString field = setting.field ? QLatin1Char(' ') + setting.field->refusal(setting.name) : QString();
        tell(QStringLiteral("The stored %1 %2 was replaced by its default %3.%4")
                 .arg(setting.name, shown(rc == ERROR_SUCCESS ? value : QVariant()), shown(setting.defaultValue), field));
    }
    // The default is both written back and taken, so the key and the variable agree after the
    // call.
    SetRegistryValue(key, setting.name, setting.type, setting.defaultValue);
    take(setting, setting.defaultValue);
}

void readValues(HKEY key, const std::vector<Setting> &table)
{
    // The lookup is dereferenced without a check, so every name in ReadOrder must be in
    // settingsTable.
    for (const char *name : ReadOrder)
        readSetting(key, *findSetting(table, name));
}

// The default value of a key under HKEY_CLASSES_ROOT, or empty text.
QString classesDefault(const QString &subKey)
{
    HKEY key = 0;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, subKey, 0, SettingsKeyAccess, &key) != ERROR_SUCCESS)
        return QString();
    QVariant value;
    const bool read = QueryRegistryValue(key, QString(), value) == ERROR_SUCCESS;
    RegCloseKey(key);
    return read ? textOf(value) : QString();
}

// Lets remote clients start the server: the application entries of the public classes.
void writeApplicationEntries()
{
    // The default text of the key named by FocuserClsidKey serves as the class id, and that of
    // RotatorClsidKey as the AppID.
    const QString classId = classesDefault(FocuserClsidKey);
    const QString appId = classesDefault(RotatorClsidKey);
    // Nothing is written unless both lookups return text.
    if (classId.isEmpty() || appId.isEmpty())
        return;

    HKEY key = 0;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, QStringLiteral("CLSID\\") + classId, 0, SettingsKeyAccess, &key)
        == ERROR_SUCCESS) {
        QVariant existing;
        // An AppID already present is left alone; only a missing one is added.
        if (QueryRegistryValue(key, QStringLiteral("AppID"), existing) == ERROR_FILE_NOT_FOUND)
            SetRegistryValue(key, QStringLiteral("AppID"), REG_SZ, appId);
        RegCloseKey(key);
    }

    DWORD disposition = 0;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, QStringLiteral("AppID\\") + appId, QString(), REG_OPTION_NON_VOLATILE,
                       SettingsKeyAccess, &key, &disposition)
        == ERROR_SUCCESS) {
        // The description is written only into a newly created key, while AuthenticationLevel is
        // set on every run.
        if (disposition == REG_CREATED_NEW_KEY)
            SetRegistryValue(key, QString(), REG_SZ, QStringLiteral("ASCOM driver for ORVA VKM focuser"));
        SetRegistryValue(key, QStringLiteral("AuthenticationLevel"), REG_DWORD, 1);
        RegCloseKey(key);
    }

    // Maps the executable name to the same AppID.
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, QStringLiteral("AppID\\") + ExecutableName, QString(),
                       REG_OPTION_NON_VOLATILE, SettingsKeyAccess, &key, &disposition)
        == ERROR_SUCCESS) {
        SetRegistryValue(key, QStringLiteral("AppID"), REG_SZ, appId);
        RegCloseKey(key);
    }
}

// Gives the four bytes in little-endian order whatever the host's byte order.
QByteArray littleEndian(uint32_t raw)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(raw, bytes.data());
    return bytes;
}

} // namespace

void CheckRegistry()
{
    HKEY key = 0;
    // The key under its former name is removed only once the current key is there.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, DriverKeyPath, 0, SettingsKeyAccess, &key) == ERROR_SUCCESS) {
        RegDeleteKey(HKEY_LOCAL_MACHINE, FormerDriverKeyPath);
        RegCloseKey(key);
    }

    DWORD disposition = 0;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, DriverKeyPath, QString(), REG_OPTION_NON_VOLATILE, SettingsKeyAccess,
                       &key, &disposition)
        == ERROR_SUCCESS) {
        const std::vector<Setting> table = settingsTable();
        // Remembers ZELLimit before loading, so a change made by the read or by the defaults is
        // announced through WrapLimitChanged after the key is closed.
        const int32_t limit = Module().settings.ZELLimit;
        if (disposition == REG_CREATED_NEW_KEY)
            writeDefaults(key, table);
        else
            readValues(key, table);
        RegCloseKey(key);
        if (Module().settings.ZELLimit != limit)
            WrapLimitChanged();
    }

    // Runs even when the driver key could not be opened or created.
    writeApplicationEntries();
}

LSTATUS SetRegistryValue(HKEY key, const QString &name, int32_t type, const QVariant &value)
{
    QByteArray data;
    try {
        switch (type) {
        case REG_SZ:
            // Text as Latin-1 with its terminating NUL, so the size written includes it.
            data = textOf(value).toLatin1() + '\0';
            break;
        case REG_DWORD:
            // vb::CLng makes the number a 32-bit whole number or throws; the bits are stored
            // unsigned, so -1 is written as FF FF FF FF.
            data = littleEndian(static_cast<uint32_t>(vb::CLng(numberOf(value))));
            break;
        case REG_SINGLE:
            // The value is made whole by vb::CLng before it becomes a float, and the float's bits
            // are stored.
            data = littleEndian(std::bit_cast<uint32_t>(static_cast<float>(vb::CLng(numberOf(value)))));
            break;
        default:
            // Any other type writes nothing yet reports success.
            return ERROR_SUCCESS;
        }
    } catch (const VbError &) {
        // A value that does not convert writes nothing.
        return ERROR_INVALID_PARAMETER;
    }
    return RegSetValueEx(key, name, static_cast<DWORD>(type), data.constData(), static_cast<DWORD>(data.size()));
}

LSTATUS QueryRegistryValue(HKEY key, const QString &name, QVariant &result)
{
    DWORD type = 0;
    DWORD size = 0;
    // This first call, without a buffer, only learns the type and size; a missing value returns
    // its error here with result untouched.
    if (LSTATUS rc = RegQueryValueEx(key, name, &type, nullptr, &size))
        return rc;
    if (type == REG_SZ) {
        QByteArray text(static_cast<qsizetype>(size) + 1, '\0');
        if (LSTATUS rc = RegQueryValueEx(key, name, nullptr, text.data(), &size)) {
            result = QString();
            return rc;
        }
        // size now holds the bytes actually read; a trailing NUL is dropped, so a text stored with
        // or without one reads the same.
        text.truncate(size);
        if (text.endsWith('\0'))
            text.chop(1);
        result = QString::fromLatin1(text);
        return ERROR_SUCCESS;
    }
    // Any other type returns -1 and leaves result untouched.
    if (type != REG_DWORD && type != REG_SINGLE)
        return -1;
    char bytes[4] = {};
    size = sizeof bytes;
    if (LSTATUS rc = RegQueryValueEx(key, name, nullptr, bytes, &size))
        return rc;
    const uint32_t raw = qFromLittleEndian<uint32_t>(bytes);
    // A DWORD reads as signed, so FF FF FF FF becomes -1; type 5 reads the same four bytes as a
    // float.
    if (type == REG_DWORD)
        result = static_cast<int32_t>(raw);
    else
        result = std::bit_cast<float>(raw);
    return ERROR_SUCCESS;
}

// Each overload converts through Variant as VB's assignment would (toBoolean, toInteger for 16
// bits, toLong for 32, toSingle) and returns false, with the variable unchanged, when the
// conversion throws.
bool AssignRegistryValue(bool &variable, const QVariant &value)
{
    return tryAssign([&] { variable = asVariant(value).toBoolean(); });
}

bool AssignRegistryValue(int16_t &variable, const QVariant &value)
{
    return tryAssign([&] { variable = asVariant(value).toInteger(); });
}

bool AssignRegistryValue(int32_t &variable, const QVariant &value)
{
    return tryAssign([&] { variable = asVariant(value).toLong(); });
}

bool AssignRegistryValue(float &variable, const QVariant &value)
{
    return tryAssign([&] { variable = asVariant(value).toSingle(); });
}

bool AssignRegistryValue(QString &variable, const QVariant &value)
{
    return tryAssign([&] { variable = textOf(value); });
}

// Builds the table afresh on each call; a name that is not in it reads nothing.
void ReadDriverSetting(HKEY key, const QString &name)
{
    const std::vector<Setting> table = settingsTable();
    if (const Setting *setting = findSetting(table, name.toLatin1().constData()))
        readSetting(key, *setting);
}

// Empties the pending list, so each notice is returned only once; the store's damage notice, if
// any, comes first, and the lines are joined by newlines.
QString TakeSettingsNotice()
{
    QStringList notices = std::exchange(pendingNotices(), {});
    const QString damage = RegistryStore::takeDamageNotice();
    if (!damage.isEmpty())
        notices.prepend(damage);
    return notices.join(QLatin1Char('\n'));
}

// Takes the notices, so a later TakeSettingsNotice does not repeat them.
void PostSettingsNotice()
{
    const QString notice = TakeSettingsNotice();
    if (!notice.isEmpty())
        PostedBoxes::Application().post(notice, vbconst::vbExclamation, QStringLiteral("VKM"));
}

// Opens the key for this one write and closes it afterwards; when the key does not open, the
// registry's error is returned and nothing is written.
LSTATUS StoreDriverSetting(const QString &name, int32_t type, const QVariant &value)
{
    HKEY key = 0;
    if (const LSTATUS rc = RegOpenKeyEx(HKEY_LOCAL_MACHINE, DriverKeyPath, 0, SettingsKeyAccess, &key))
        return rc;
    const LSTATUS rc = SetRegistryValue(key, name, type, value);
    RegCloseKey(key);
    return rc;
}

namespace {

// The reason given when the store has none to offer.
const QString NoKey = QStringLiteral("the settings key cannot be written");

} // namespace

bool SettingsWrite::put(const QString &name, int32_t type, const QVariant &value)
{
    const LSTATUS rc = SetRegistryValue(m_key, name, type, value);
    if (rc == ERROR_SUCCESS)
        return true;
    // Only the first failure's reason is kept; later failures just add their names.
    if (m_failed.isEmpty())
        m_why = rc == ERROR_REGISTRY_IO_FAILED ? RegistryStore::saveError() : NoKey;
    m_failed << name;
    return false;
}

// An empty reason is filled from the store's last save error, then NoKey. Example: PORT and Prompt
// with reason X give "Unable to save PORT, Prompt (X); their former values stay in use."
QString SettingsNotSaved(const QStringList &names, QString why)
{
    if (why.isEmpty())
        why = RegistryStore::saveError();
    if (why.isEmpty())
        why = NoKey;
    return QStringLiteral("Unable to save %1 (%2); %3 in use.")
        .arg(names.join(QStringLiteral(", ")), why,
             names.size() == 1 ? QStringLiteral("its former value stays") : QStringLiteral("their former values stay"));
}
