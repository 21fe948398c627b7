/*
 * Tests the registry-backed driver settings. It covers how a value of each type is written and
 * read back, which defaults a first run writes into the module's variables, and how later runs
 * reread values, replace missing, out-of-range or foreign-typed ones and report each replacement
 * once. It also covers how a damaged line in the backing file costs only that value, and what
 * automation registration writes or keeps. Every test runs against its own file: SetUp points
 * VKM_REGISTRY into a temporary directory and resets the store and module state, and TearDown
 * closes the keys it opened and restores the variable.
 */
#include "link/AutomationRegistration.h"
#include "link/DriverSettings.h"
#include "link/ModuleState.h"
#include "support/DiskFullAt.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// The class ids the registration tests look up. RotatorClsid also serves as the AppID both classes
// point to.
const QString FocuserClsid = QStringLiteral("{6E1D3F5A-2B7C-4F0E-9A41-0C5B8D2E7F11}");
const QString RotatorClsid = QStringLiteral("{6E1D3F5A-2B7C-4F0E-9A41-0C5B8D2E7F12}");

class DriverSettingsTest : public ::testing::Test
{
protected:
    // The old variable is saved before it is replaced, so TearDown can put it back. The store is
    // reset after the variable changes.
    void SetUp() override
    {
        savedRegistry = qgetenv("VKM_REGISTRY");
        qputenv("VKM_REGISTRY", dir.filePath(QStringLiteral("registry.reg")).toLocal8Bit());
        RegistryStore::resetForTests();
        // The module state is cleared so each test sees only what CheckRegistry sets. The port and
        // console live in the link state rather than settings, so they are cleared separately.
        Module().settings = {};
        Module().link.PortNumber = 0;
        Module().link.ControlConsole = 0;
    }

    // Keys are closed before the variable is restored and the store reset, so none outlives the
    // store it came from.
    void TearDown() override
    {
        for (HKEY key : openKeys)
            RegCloseKey(key);
        qputenv("VKM_REGISTRY", savedRegistry);
        RegistryStore::resetForTests();
    }

    // Creates the key if needed. A failure is only an EXPECT, so the caller then gets key 0, which
    // is still recorded for closing.
    HKEY open(HKEY root, const QString &subKey)
    {
        HKEY key = 0;
        EXPECT_EQ(RegCreateKeyEx(root, subKey, QString(), 0, SettingsKeyAccess, &key, nullptr), ERROR_SUCCESS);
        openKeys.append(key);
        return key;
    }

    HKEY driverKey() { return open(HKEY_LOCAL_MACHINE, DriverKeyPath); }

    // The value as stored: its type and bytes, or type 0 and "missing".
    static std::pair<DWORD, QByteArray> stored(HKEY key, const QString &name)
    {
        // Type 0 doubles as the "missing" marker. No registry type compared in these tests is 0.
        DWORD type = 0;
        DWORD size = 0;
        // The first call passes no buffer, so it returns only the type and the byte size.
        if (RegQueryValueEx(key, name, &type, nullptr, &size) != ERROR_SUCCESS)
            return {0, "missing"};
        // The buffer is sized from the first call. The second call fills it and skips the type,
        // which is already known.
        QByteArray data(size, '\0');
        RegQueryValueEx(key, name, nullptr, data.data(), &size);
        return {type, data};
    }

    // Goes through the driver's own conversion, not the raw API, so the result is a QVariant of
    // whatever type that conversion chose.
    static QVariant query(HKEY key, const QString &name)
    {
        QVariant value;
        EXPECT_EQ(QueryRegistryValue(key, name, value), ERROR_SUCCESS) << name.toStdString();
        return value;
    }

    // Holds the registry file for the test's lifetime. It is deleted together with the directory
    // afterwards.
    QTemporaryDir dir;
    QByteArray savedRegistry;
    // Every key opened through open, closed in TearDown.
    QList<HKEY> openKeys;
};

// The stored bytes of a string value include its terminating NUL. sz("") is therefore one zero
// byte.
QByteArray sz(const char *text)
{
    return QByteArray(text) + '\0';
}

// The four bytes of n in host order, matching the raw bytes a DWORD value stores here.
QByteArray dword(uint32_t n)
{
    return QByteArray(reinterpret_cast<const char *>(&n), 4);
}

TEST_F(DriverSettingsTest, SetAndQueryConvertEachType)
{
    // Each case pairs the type asked for and the value given with the raw bytes expected in
    // storage, and the value and QVariant type a query returns.
    struct Case
    {
        int32_t type;
        QVariant value;
        QByteArray bytes;
        QVariant readBack;
    };
    // REG_SZ stores numbers as their text. The é case expects one byte for the character.
    // REG_DWORD parses "12", stores true as all ones, which reads back as -1, and truncates 2.5 to
    // 2. Type 5 stores four bytes that read back as a float, with 2.5 giving 2.0f and 3.5 giving
    // 4.0f.
    const QList<Case> cases = {
        {REG_SZ, QStringLiteral("ORVA VKM"), sz("ORVA VKM"), QStringLiteral("ORVA VKM")},
        {REG_SZ, QStringLiteral("caf\u00e9"), sz("caf\xe9"), QStringLiteral("caf\u00e9")},
        {REG_SZ, 540, sz("540"), QStringLiteral("540")},
        {REG_SZ, 0.25f, sz("0.25"), QStringLiteral("0.25")},
        {REG_DWORD, 540, dword(540), 540},
        {REG_DWORD, -20, dword(uint32_t(-20)), -20},
        {REG_DWORD, QStringLiteral("12"), dword(12), 12},
        {REG_DWORD, true, dword(uint32_t(-1)), -1},
        {REG_DWORD, 2.5, dword(2), 2},
        {5, 2.5, QByteArray("\0\0\0\x40", 4), 2.0f},
        {5, 3.5, QByteArray("\0\0\x80\x40", 4), 4.0f},
        {5, -1, QByteArray("\0\0\x80\xbf", 4), -1.0f},
    };
    // Every case overwrites the same value "V" in the driver key, so each write replaces the last.
    const HKEY key = driverKey();
    for (const Case &c : cases) {
        // Cases are told apart by their expected bytes in hex, since several share a type and a
        // value.
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        EXPECT_EQ(SetRegistryValue(key, QStringLiteral("V"), c.type, c.value), ERROR_SUCCESS);
        EXPECT_EQ(stored(key, QStringLiteral("V")), std::make_pair(DWORD(c.type), c.bytes));
        const QVariant back = query(key, QStringLiteral("V"));
        // The type is compared separately, so a string "540" cannot pass for the integer 540.
        EXPECT_EQ(back.typeId(), c.readBack.typeId());
        EXPECT_EQ(back, c.readBack);
    }
}

TEST_F(DriverSettingsTest, OtherTypesAndBadValuesWriteNothingAndReadNothing)
{
    const HKEY key = driverKey();
    // REG_BINARY is reported as success, but the type check below shows nothing was stored.
    EXPECT_EQ(SetRegistryValue(key, QStringLiteral("V"), REG_BINARY, 7), ERROR_SUCCESS);
    // A non-numeric string and a value beyond 32 bits are both refused for a DWORD.
    EXPECT_EQ(SetRegistryValue(key, QStringLiteral("V"), REG_DWORD, QStringLiteral("abc")), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetRegistryValue(key, QStringLiteral("V"), REG_DWORD, 5e9), ERROR_INVALID_PARAMETER);
    // Type 0 is stored's marker for a missing value, so none of the three writes created one.
    EXPECT_EQ(stored(key, QStringLiteral("V")).first, 0u);

    // A sentinel, to prove that failed queries leave the caller's variable alone.
    QVariant result = QStringLiteral("untouched");
    EXPECT_EQ(QueryRegistryValue(key, QStringLiteral("V"), result), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(result, QStringLiteral("untouched"));
    // A binary value written through the raw API, bypassing the driver's type check.
    ASSERT_EQ(RegSetValueEx(key, QStringLiteral("V"), REG_BINARY, "\1\2", 2), ERROR_SUCCESS);
    // A stored type the query cannot convert returns -1 rather than a Windows error code, and
    // still leaves result unchanged.
    EXPECT_EQ(QueryRegistryValue(key, QStringLiteral("V"), result), -1);
    EXPECT_EQ(result, QStringLiteral("untouched"));
    EXPECT_EQ(QueryRegistryValue(0, QStringLiteral("V"), result), ERROR_INVALID_HANDLE);

    // Stays in force for the rest of the test, so the store below meets the refusal.
    const DiskFullAt full(10); // a write the disk refuses
    EXPECT_EQ(StoreDriverSetting(QStringLiteral("ZELLimit"), REG_DWORD, 90), ERROR_REGISTRY_IO_FAILED);
}

TEST_F(DriverSettingsTest, FirstRunWritesEveryDefaultAndSetsEveryVariable)
{
    // Non-default values set beforehand, so the checks below prove CheckRegistry overwrote them
    // with the defaults.
    Module().settings.ZELLimit = 7;
    Module().settings.Detector = QStringLiteral("old");
    RegisterAutomationClasses();
    CheckRegistry();

    // The empty name is the key's default value. Each entry is the exact type and bytes a first
    // run must store.
    const std::map<QString, std::pair<DWORD, QByteArray>> expected = {
        {QString(), {REG_SZ, sz("ORVA VKM")}},
        {QStringLiteral("Absolute"), {REG_DWORD, dword(0)}},
        {QStringLiteral("PORT"), {REG_DWORD, dword(1)}},
        {QStringLiteral("Prompt"), {REG_DWORD, dword(0)}},
        {QStringLiteral("ControlConsole"), {REG_DWORD, dword(0)}},
        {QStringLiteral("ErrorMessage"), {REG_DWORD, dword(0)}},
        {QStringLiteral("StepSize"), {REG_SZ, sz("0.25")}},
        {QStringLiteral("FocusStep"), {REG_DWORD, dword(0)}},
        {QStringLiteral("RotateStep"), {REG_DWORD, dword(0)}},
        {QStringLiteral("RotateStepOption"), {REG_SZ, sz("0")}},
        {QStringLiteral("MainPosX"), {REG_DWORD, dword(0)}},
        {QStringLiteral("MainPosY"), {REG_DWORD, dword(0)}},
        {QStringLiteral("MiniPosX"), {REG_DWORD, dword(0)}},
        {QStringLiteral("MiniPosY"), {REG_DWORD, dword(0)}},
        {QStringLiteral("CheckTelescope"), {REG_DWORD, dword(0)}},
        {QStringLiteral("PromptTheSky"), {REG_DWORD, dword(0)}},
        {QStringLiteral("ZELSynchedToTelescope"), {REG_DWORD, dword(0)}},
        {QStringLiteral("ImageScale"), {REG_SZ, sz("1.7")}},
        {QStringLiteral("MaxPosErr"), {REG_SZ, sz("2.0")}},
        {QStringLiteral("MaxRotErr"), {REG_SZ, sz("1.0")}},
        {QStringLiteral("MaxItterations"), {REG_DWORD, dword(5)}},
        {QStringLiteral("LargeStepSize"), {REG_DWORD, dword(80)}},
        {QStringLiteral("SmallStepSize"), {REG_DWORD, dword(5)}},
        {QStringLiteral("ZELLimit"), {REG_DWORD, dword(540)}},
        {QStringLiteral("AutoReverse"), {REG_DWORD, dword(1)}},
        {QStringLiteral("Detector"), {REG_SZ, sz("")}},
        {QStringLiteral("EnableSlew"), {REG_DWORD, dword(0)}},
        {QStringLiteral("Celcius"), {REG_DWORD, dword(0)}},
    };
    const HKEY key = driverKey();
    for (const auto &[name, value] : expected)
        EXPECT_EQ(stored(key, name), value) << name.toStdString();
    // Nothing else: the file holds exactly these values in the driver key's section.
    QFile file(dir.filePath(QStringLiteral("registry.reg")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The section starts at its header line. Everything before that belongs to other keys.
    const QByteArray section = text.mid(text.indexOf("Focuser Drivers\\VUZA_VU.Focuser]\n"));
    ASSERT_TRUE(section.startsWith("Focuser Drivers"));
    // A blank line ends the section. Without one, the section runs to the end of the file.
    const qsizetype end = section.indexOf("\n\n");
    // end + 1 keeps the last value's newline, so the count below is one header line plus one line
    // per value.
    const QByteArray block = end < 0 ? section : section.left(end + 1);
    // One newline per expected value plus the header's, so any extra value written into the
    // section fails the test.
    EXPECT_EQ(block.count('\n'), qsizetype(expected.size() + 1)) << block.toStdString();

    const ModuleState::Settings &s = Module().settings;
    EXPECT_FALSE(s.Absolute);
    // PortNumber and ControlConsole are read into the link state, not settings, but are filled by
    // the same run.
    EXPECT_EQ(Module().link.PortNumber, 1);
    EXPECT_EQ(Module().link.ControlConsole, 0);
    EXPECT_EQ(s.Prompt, 0);
    EXPECT_EQ(s.ErrorMessage, 0);
    EXPECT_EQ(s.StepSize, 0.25f);
    EXPECT_EQ(s.FocusStep, 0);
    EXPECT_EQ(s.RotateStep, 0);
    EXPECT_EQ(s.RotateStepOption, QStringLiteral("0"));
    EXPECT_EQ(s.MainPosX + s.MainPosY + s.MiniPosX + s.MiniPosY, 0);
    EXPECT_FALSE(s.CheckTelescope);
    EXPECT_FALSE(s.PromptTheSky);
    EXPECT_EQ(s.ZELSynchedToTelescope, 0);
    EXPECT_EQ(s.LargeStepSize, 80);
    EXPECT_EQ(s.SmallStepSize, 5);
    EXPECT_EQ(s.ZELLimit, 540);
    EXPECT_EQ(s.AutoReverse, 1);
    EXPECT_EQ(s.Detector, QString());
    EXPECT_EQ(s.EnableSlew, 0);
    EXPECT_EQ(s.Celcius, 0);
}

TEST_F(DriverSettingsTest, LaterRunsReadTheValuesAndHealMissingOnes)
{
    // Each case changes the stored key, then optionally presets a module variable to a non-default
    // value so the check proves the value was reread. The expected notice prefix is empty when no
    // notice may appear.
    struct Case
    {
        const char *what;
        std::function<void(HKEY)> change;
        std::function<void()> preset;
        std::function<void(HKEY)> check;
        const char *notice = ""; // how the operator's notice begins
    };
    ModuleState::Settings &s = Module().settings;
    // Returns a key-taking lambda that captures by value. Its ASSERT only ends that lambda, not
    // the test.
    const auto write = [](const char *name, int32_t type, QVariant value) {
        return [=](HKEY key) { ASSERT_EQ(SetRegistryValue(key, QString::fromLatin1(name), type, value), 0); };
    };
    // "stepsize" deletes StepSize, so names match regardless of case. Out-of-range numbers are
    // replaced with a notice: PORT 70000, ZELLimit -1, Celcius 7, FocusStep 9 and SmallStepSize 0.
    // Flags treat only 1 as true for CheckTelescope and PromptTheSky, but any nonzero for
    // Absolute, and these produce no notice. PORT and RotateStepOption are accepted in either
    // stored type. A value the driver does not know is left in place.
    const QList<Case> cases = {
        {"deleted ZELLimit heals", [](HKEY key) { RegDeleteValue(key, QStringLiteral("ZELLimit")); },
         [&] { s.ZELLimit = 7; },
         [&](HKEY key) {
             EXPECT_EQ(s.ZELLimit, 540);
             EXPECT_EQ(stored(key, QStringLiteral("ZELLimit")), std::make_pair(REG_DWORD, dword(540)));
         }},
        {"deleted StepSize heals", [](HKEY key) { RegDeleteValue(key, QStringLiteral("stepsize")); },
         [&] { s.StepSize = 3; },
         [&](HKEY key) {
             EXPECT_EQ(s.StepSize, 0.25f);
             EXPECT_EQ(stored(key, QStringLiteral("StepSize")), std::make_pair(REG_SZ, sz("0.25")));
         }},
        {"StepSize not numeric", write("StepSize", REG_SZ, QStringLiteral("abc")), [&] { s.StepSize = 0.75f; },
         [&](HKEY key) {
             EXPECT_EQ(s.StepSize, 0.25f);
             EXPECT_EQ(stored(key, QStringLiteral("StepSize")).second, sz("0.25"));
         },
         "The stored StepSize \"abc\" was replaced by its default \"0.25\"."},
        {"StepSize 0.5", write("StepSize", REG_SZ, QStringLiteral("0.5")), {},
         [&](HKEY) { EXPECT_EQ(s.StepSize, 0.5f); }},
        {"CheckTelescope 2", write("CheckTelescope", REG_DWORD, 2), [&] { s.CheckTelescope = true; },
         [&](HKEY) { EXPECT_FALSE(s.CheckTelescope); }},
        {"CheckTelescope 1", write("CheckTelescope", REG_DWORD, 1), {}, [&](HKEY) { EXPECT_TRUE(s.CheckTelescope); }},
        {"PromptTheSky -1", write("PromptTheSky", REG_DWORD, -1), [&] { s.PromptTheSky = true; },
         [&](HKEY) { EXPECT_FALSE(s.PromptTheSky); }},
        {"Absolute 5", write("Absolute", REG_DWORD, 5), {}, [&](HKEY) { EXPECT_TRUE(s.Absolute); }},
        {"PORT too big", write("PORT", REG_DWORD, 70000), [] { Module().link.PortNumber = 3; },
         [](HKEY) { EXPECT_EQ(Module().link.PortNumber, 1); }, "The stored PORT 70000 was replaced by its default 1."},
        {"ZELLimit -1", write("ZELLimit", REG_DWORD, -1), {},
         [&](HKEY key) {
             EXPECT_EQ(s.ZELLimit, 540);
             EXPECT_EQ(stored(key, QStringLiteral("ZELLimit")), std::make_pair(REG_DWORD, dword(540)));
         },
         "The stored ZELLimit -1 was replaced by its default 540."},
        {"Celcius 7", write("Celcius", REG_DWORD, 7), {}, [&](HKEY) { EXPECT_EQ(s.Celcius, 0); },
         "The stored Celcius 7 was replaced by its default 0."},
        {"Celcius 2", write("Celcius", REG_DWORD, 2), {}, [&](HKEY) { EXPECT_EQ(s.Celcius, 2); }},
        {"FocusStep 9", write("FocusStep", REG_DWORD, 9), {}, [&](HKEY) { EXPECT_EQ(s.FocusStep, 0); },
         "The stored FocusStep 9 was replaced by its default 0."},
        {"SmallStepSize 0", write("SmallStepSize", REG_DWORD, 0), {}, [&](HKEY) { EXPECT_EQ(s.SmallStepSize, 5); },
         "The stored SmallStepSize 0 was replaced by its default 5."},
        {"PORT 4", write("PORT", REG_DWORD, 4), {}, [](HKEY) { EXPECT_EQ(Module().link.PortNumber, 4); }},
        {"PORT as text", write("PORT", REG_SZ, QStringLiteral("2")), {},
         [](HKEY) { EXPECT_EQ(Module().link.PortNumber, 2); }},
        {"MainPosX negative", write("MainPosX", REG_DWORD, -20), {}, [&](HKEY) { EXPECT_EQ(s.MainPosX, -20); }},
        {"Detector", write("Detector", REG_SZ, QStringLiteral("Camera FOV")), {},
         [&](HKEY) { EXPECT_EQ(s.Detector, QStringLiteral("Camera FOV")); }},
        {"RotateStepOption as number", write("RotateStepOption", REG_DWORD, 15), {},
         [&](HKEY) { EXPECT_EQ(s.RotateStepOption, QStringLiteral("15")); }},
        {"EnableSlew", write("EnableSlew", REG_DWORD, 1), {}, [&](HKEY) { EXPECT_EQ(s.EnableSlew, 1); }},
        {"ControlConsole", write("ControlConsole", REG_DWORD, 1), {},
         [](HKEY) { EXPECT_EQ(Module().link.ControlConsole, 1); }},
        {"odd type replaces Celcius", [](HKEY key) { RegSetValueEx(key, QStringLiteral("Celcius"), REG_BINARY, "\1", 1); },
         [&] { s.Celcius = 1; },
         [&](HKEY key) {
             EXPECT_EQ(s.Celcius, 0);
             EXPECT_EQ(stored(key, QStringLiteral("Celcius")), std::make_pair(REG_DWORD, dword(0)));
         },
         "The stored Celcius (of another type) was replaced by its default 0."},
        {"foreign value survives", write("ExposureTime", REG_SZ, QStringLiteral("12.5")), {},
         [&](HKEY key) { EXPECT_EQ(stored(key, QStringLiteral("ExposureTime")), std::make_pair(REG_SZ, sz("12.5"))); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh file: the store is reset, the file deleted, and a first
        // run writes every default before the case changes anything.
        RegistryStore::resetForTests();
        QFile::remove(dir.filePath(QStringLiteral("registry.reg")));
        CheckRegistry();
        const HKEY key = driverKey();
        c.change(key);
        if (c.preset)
            c.preset();
        // Capture starts only now, so the first run's output is not counted as the case's notice.
        testing::internal::CaptureStderr();
        CheckRegistry();
        c.check(key);
        const QString notice = TakeSettingsNotice();
        // Only the start of the notice is fixed. The empty c.notice expects no notice at all,
        // which the next line checks.
        EXPECT_EQ(notice.left(qsizetype(strlen(c.notice))), QLatin1String(c.notice));
        EXPECT_EQ(notice.isEmpty(), !*c.notice) << notice.toStdString();
        // A notice is also printed once to stderr, prefixed "vkm: " and followed by a newline. No
        // notice means nothing is printed.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), notice.isEmpty() ? "" : "vkm: " + notice.toStdString() + "\n");
        CheckRegistry(); // said once: the default is stored
        EXPECT_EQ(TakeSettingsNotice(), QString());
    }
}

// A damaged line of the settings file costs its value alone; the notice names it and the copy.
TEST_F(DriverSettingsTest, ADamagedLineCostsOnlyItsValueAndIsNamed)
{
    // A first run writes every default, so the file has a MainPosX line to damage.
    CheckRegistry();
    const HKEY key = driverKey();
    // Values that differ from their defaults, so the checks can show they survived the damaged
    // line.
    SetRegistryValue(key, QStringLiteral("StepSize"), REG_SZ, QStringLiteral("0.5"));
    SetRegistryValue(key, QStringLiteral("RotateStep"), REG_DWORD, 4);
    SetRegistryValue(key, QStringLiteral("RotateStepOption"), REG_SZ, QStringLiteral("0.005"));
    QFile file(dir.filePath(QStringLiteral("registry.reg")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The length is given explicitly because the replacement holds a NUL byte, which would
    // otherwise end the QByteArray at that point. The newline puts the raw bytes on a line of
    // their own.
    const QByteArray text = file.readAll().replace("\"MainPosX\"=dword:00000000", QByteArray("\"MainPosX\"=dword:zzzz\n\0\1\xfe\xff", 25));
    // The file is emptied before writing, so no tail of the old text remains.
    file.resize(0), file.write(text), file.close();
    // The store and module are reset, so the run below sees only the damaged file.
    RegistryStore::resetForTests();
    Module().settings = {};
    testing::internal::CaptureStderr();
    // The printed copy of the notice is discarded. The notice itself is checked through
    // TakeSettingsNotice.
    CheckRegistry(), testing::internal::GetCapturedStderr();
    const ModuleState::Settings &s = Module().settings;
    EXPECT_TRUE(s.StepSize == 0.5f && s.RotateStep == 4 && s.RotateStepOption == QStringLiteral("0.005") && s.ZELLimit == 540);
    const QString notice = TakeSettingsNotice();
    // The notice must name the value, the reason, and the copy the damaged file was saved under.
    EXPECT_TRUE(notice.contains(QStringLiteral("\"MainPosX\" on line")) && notice.contains(QStringLiteral("(malformed value name)"))
                && notice.contains(QStringLiteral("registry.reg.damaged-"))) << notice.toStdString();
    EXPECT_EQ(TakeSettingsNotice(), QString());
    // The damaged value is healed to its default in storage, not just in the module variable.
    EXPECT_EQ(stored(driverKey(), QStringLiteral("MainPosX")), std::make_pair(REG_DWORD, dword(0)));
}

TEST_F(DriverSettingsTest, RegistrationEntriesAreWrittenAndAnExistingAppIdIsKept)
{
    RegisterAutomationClasses();
    CheckRegistry();
    // Both classes share this AppID. Its description and AuthenticationLevel are checked below.
    const HKEY appId = open(HKEY_CLASSES_ROOT, QStringLiteral("AppID\\") + RotatorClsid);
    EXPECT_EQ(query(appId, QString()), QStringLiteral("ASCOM driver for ORVA VKM focuser"));
    EXPECT_EQ(stored(appId, QStringLiteral("AuthenticationLevel")), std::make_pair(REG_DWORD, dword(1)));
    // The AppID named "vkm" points back to the same class id.
    EXPECT_EQ(query(open(HKEY_CLASSES_ROOT, QStringLiteral("AppID\\vkm")), QStringLiteral("AppID")), RotatorClsid);
    const HKEY classKey = open(HKEY_CLASSES_ROOT, QStringLiteral("CLSID\\") + FocuserClsid);
    EXPECT_EQ(query(classKey, QStringLiteral("AppID")), RotatorClsid);

    // Changing the class's AppID, the authentication level and the description shows which of them
    // a second registration keeps.
    ASSERT_EQ(SetRegistryValue(classKey, QStringLiteral("AppID"), REG_SZ, QStringLiteral("{other}")), 0);
    ASSERT_EQ(SetRegistryValue(appId, QStringLiteral("AuthenticationLevel"), REG_DWORD, 6), 0);
    ASSERT_EQ(SetRegistryValue(appId, QString(), REG_SZ, QStringLiteral("renamed")), 0);
    RegisterAutomationClasses();
    CheckRegistry();
    // The class's existing AppID and the description are kept, while AuthenticationLevel is
    // written back to 1.
    EXPECT_EQ(query(classKey, QStringLiteral("AppID")), QStringLiteral("{other}"));
    EXPECT_EQ(query(appId, QStringLiteral("AuthenticationLevel")), 1);
    EXPECT_EQ(query(appId, QString()), QStringLiteral("renamed"));
}

TEST_F(DriverSettingsTest, RegistrationKeepsExistingClassIdsAndIsSkippedWithoutThem)
{
    // A settings run alone creates no AppID key.
    CheckRegistry();
    HKEY key = 0;
    EXPECT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, QStringLiteral("AppID"), &key), ERROR_FILE_NOT_FOUND);

    // A class id already stored under the focuser's key is kept by registration, and CLSID\{F} is
    // created from it. The rotator, which had none, gets RotatorClsid.
    ASSERT_EQ(SetRegistryValue(open(HKEY_CLASSES_ROOT, FocuserClsidKey), QString(), REG_SZ, QStringLiteral("{F}")), 0);
    RegisterAutomationClasses();
    EXPECT_EQ(query(open(HKEY_CLASSES_ROOT, FocuserClsidKey), QString()), QStringLiteral("{F}"));
    EXPECT_EQ(query(open(HKEY_CLASSES_ROOT, RotatorClsidKey), QString()), RotatorClsid);
    EXPECT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, QStringLiteral("CLSID\\{F}"), &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(DriverSettingsTest, TheFormerDriverKeyIsRemovedOnceTheDriverKeyExists)
{
    const QString former = QStringLiteral("SOFTWARE\\ASCOM\\Focuser Drivers\\VUZA.Focuser");
    open(HKEY_LOCAL_MACHINE, former);
    // The first run creates the driver key but leaves the former key in place.
    CheckRegistry();
    HKEY key = 0;
    EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, former, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    // Once the driver key exists, the second run removes the former key.
    CheckRegistry();
    EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, former, &key), ERROR_FILE_NOT_FOUND);
}

} // namespace
