/*
 * Tests the registry store behind the Reg* calls, which keeps keys and values in a text file named
 * by VKM_REGISTRY and writes that file after each change. The fixture points the variable at a
 * fresh temporary directory and resets the store, so the next call loads the file from there.
 * Resetting again between steps stands for a restart, which must read back the same values. The
 * cases cover the file line for each value type, query and handle errors, names matched without
 * case, key deletion, starting from a damaged or unreadable file, refusal on a full disk, a writer
 * killed mid-save and how the file path is chosen.
 */
#include "platform/RegistryStore.h"
#include "support/DiskFullAt.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString TestKey = QStringLiteral("SOFTWARE\\Test\\Key");

class RegistryStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets its own file in dir; the variable's earlier value is put back in
        // TearDown.
        savedRegistry = qgetenv("VKM_REGISTRY");
        path = dir.filePath(QStringLiteral("registry.reg"));
        usePath(path);
    }

    void TearDown() override
    {
        // Resetting after the variable is restored keeps the next test from using this test's
        // file, which goes away with dir.
        qputenv("VKM_REGISTRY", savedRegistry);
        RegistryStore::resetForTests();
    }

    void usePath(const QString &file)
    {
        qputenv("VKM_REGISTRY", file.toLocal8Bit());
        // The reset is what makes the next Reg call load from the newly named file.
        RegistryStore::resetForTests();
    }

    HKEY create(const QString &subKey = TestKey)
    {
        HKEY key = 0;
        // Uses EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function
        // and so work only in functions returning void.
        EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, subKey, QString(), 0, 0, &key, nullptr), ERROR_SUCCESS);
        return key;
    }

    static void set(HKEY key, const QString &name, DWORD type, const QByteArray &data)
    {
        ASSERT_EQ(RegSetValueEx(key, name, type, data.constData(), DWORD(data.size())), ERROR_SUCCESS);
    }

    // Type and data of a value of TestKey, read through a fresh handle.
    static std::pair<DWORD, QByteArray> read(const QString &name)
    {
        HKEY key = 0;
        // A failed open or query returns type 0 with a sentinel text in place of data, so a
        // mismatch prints the reason.
        if (RegOpenKey(HKEY_LOCAL_MACHINE, TestKey, &key) != ERROR_SUCCESS)
            return {0, "no key"};
        DWORD type = 0;
        DWORD size = 0;
        QByteArray data;
        // The first query, with no buffer, reports only type and size; the second reads into a
        // buffer of exactly that size.
        if (RegQueryValueEx(key, name, &type, nullptr, &size) == ERROR_SUCCESS) {
            data.resize(size);
            EXPECT_EQ(RegQueryValueEx(key, name, nullptr, data.data(), &size), ERROR_SUCCESS);
        } else {
            data = "missing";
        }
        RegCloseKey(key);
        return {type, data};
    }

    QByteArray fileBytes() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("no file");
    }

    QStringList damagedFiles() const
    {
        // AllEntries also counts a directory moved aside, as happens when the registry path is
        // itself a folder.
        return QDir(dir.path()).entryList({QStringLiteral("registry.reg.damaged-*")}, QDir::AllEntries);
    }

    QTemporaryDir dir;
    QString path;
    QByteArray savedRegistry;
};

TEST_F(RegistryStoreTest, EachTypeIsWrittenAsItsFileLineAndReadsBackAfterReload)
{
    struct Case
    {
        DWORD type;
        QByteArray data;
        QByteArray line;
    };
    // Each case holds a type, the raw data and the line the value must take in the file. A string
    // ending in its only NUL is quoted, with backslash and quote escaped and other bytes left as
    // they are. A string with a newline, or with no final NUL, falls back to hex(1). A 4-byte
    // DWORD is read little-endian, so 1c,02,00,00 becomes dword:0000021c, while a 2-byte one
    // becomes hex(4). Binary data is written as hex:, and any other type as hex with its type
    // number in hex, so 0x12 gives hex(12).
    const QList<Case> cases = {
        {REG_SZ, QByteArray("ORVA VKM\0", 9), R"("V"="ORVA VKM")"},
        {REG_SZ, QByteArray("C:\\a \"b\"\xe9\0", 10), R"("V"="C:\\a \"b\")" "\xe9\""},
        {REG_SZ, QByteArray("a\nb\0", 4), R"("V"=hex(1):61,0a,62,00)"},
        {REG_SZ, QByteArray("no nul"), R"("V"=hex(1):6e,6f,20,6e,75,6c)"},
        {REG_DWORD, QByteArray("\x1c\x02\0\0", 4), R"("V"=dword:0000021c)"},
        {REG_DWORD, QByteArray("\xff\xff\xff\xff", 4), R"("V"=dword:ffffffff)"},
        {REG_DWORD, QByteArray("\x01\x02", 2), R"("V"=hex(4):01,02)"},
        {5, QByteArray("\0\0\x80\x3f", 4), R"("V"=hex(5):00,00,80,3f)"},
        {REG_BINARY, QByteArray("\x01\xfe", 2), R"("V"=hex:01,fe)"},
        {0x12, QByteArray(), R"("V"=hex(12):)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // Each case starts with a fresh store and no file, so the file holds only this one value.
        usePath(path);
        QFile::remove(path);
        const HKEY key = create();
        set(key, QStringLiteral("V"), c.type, c.data);
        // Creating Key also writes its parents as empty sections, each preceded by a blank line.
        EXPECT_EQ(fileBytes(), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\n\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Key]\n"
                                   + c.line + "\n");
        // The value must read back the same before and after a reload from the file.
        EXPECT_EQ(read(QStringLiteral("V")), std::make_pair(c.type, c.data));
        RegistryStore::resetForTests();
        EXPECT_EQ(read(QStringLiteral("V")), std::make_pair(c.type, c.data));
    }
}

TEST_F(RegistryStoreTest, QueryReportsSizeMissingValuesShortBuffersAndBadHandles)
{
    const HKEY key = create();
    set(key, QStringLiteral("Text"), REG_SZ, QByteArray("abc\0", 4));

    DWORD type = 0;
    DWORD size = 0;
    // With no buffer the call reports type and size; the size is 4 here because it counts the
    // terminating NUL.
    EXPECT_EQ(RegQueryValueEx(key, QStringLiteral("Text"), &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 4u);

    char buffer[8] = "xxxxxxx";
    // A 3-byte buffer is too small, so the call reports the 4 bytes needed and leaves the buffer
    // untouched.
    size = 3;
    EXPECT_EQ(RegQueryValueEx(key, QStringLiteral("Text"), nullptr, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(buffer[0], 'x');

    type = 77;
    EXPECT_EQ(RegQueryValueEx(key, QStringLiteral("Other"), &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(type, 77u);
    // The empty name means the default value, which was never set.
    EXPECT_EQ(RegQueryValueEx(key, QString(), &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValue(key, QStringLiteral("Other")), ERROR_FILE_NOT_FOUND);

    // A failed open writes 0 to the handle.
    HKEY missing = 123;
    EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Nothing"), &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, 0u);
    // TestKey exists only under HKEY_LOCAL_MACHINE, and each root is looked up separately.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, TestKey, 0, 0, &missing), ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Once closed, the handle is refused for every later use, and so is handle 0; closing a root
    // handle succeeds.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueEx(key, QStringLiteral("Text"), &type, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueEx(0, QStringLiteral("Text"), REG_SZ, "a", 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

TEST_F(RegistryStoreTest, NamesMatchWithoutCaseAndKeepTheirFirstSpelling)
{
    DWORD disposition = 0;
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, TestKey, QString(), 0, 0, &key, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    set(key, QStringLiteral("StepSize"), REG_SZ, QByteArray("1\0", 2));

    HKEY same = 0;
    // A different case and a trailing backslash still open the same key.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, QStringLiteral("software\\TEST\\key\\"), QString(), 0, 0, &same,
                             &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    set(same, QStringLiteral("STEPSIZE"), REG_SZ, QByteArray("2\0", 2));
    // STEPSIZE overwrote StepSize instead of adding a second value, and a third spelling reads it.
    EXPECT_EQ(read(QStringLiteral("stepsize")).second, QByteArray("2\0", 2));

    HKEY child = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\test\\Key\\Sub"), QString(), 0, 0,
                             &child, nullptr),
              ERROR_SUCCESS);
    // The file keeps the first spelling of both key and value, even after writes under other
    // spellings and a child created through SOFTWARE\test.
    EXPECT_TRUE(fileBytes().contains("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Key]\n\"StepSize\"=\"2\"\n"));
    EXPECT_TRUE(fileBytes().contains("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Key\\Sub]\n"));

    HKEY bad = 0;
    // The doubled backslash makes an empty path component, which is refused.
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\\\X"), QString(), 0, 0, &bad, nullptr),
              ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegSetValueEx(key, QStringLiteral("a\nb"), REG_SZ, "", 0), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryStoreTest, WritesReachTheFileAndAReloadReadsTheSame)
{
    const HKEY key = create(QStringLiteral("SOFTWARE\\ASCOM\\Focuser Drivers\\VUZA_VU.Focuser"));
    set(key, QString(), REG_SZ, QByteArray("ORVA VKM\0", 9));
    set(key, QStringLiteral("Absolute"), REG_DWORD, QByteArray(4, '\0'));
    set(key, QStringLiteral("StepSize"), REG_SZ, QByteArray("0.25\0", 5));
    set(key, QStringLiteral("Raw"), 5, QByteArray("\0\0\x80\x3f", 4));
    set(key, QStringLiteral("Gone"), REG_DWORD, QByteArray(4, '\1'));
    EXPECT_EQ(RegDeleteValue(key, QStringLiteral("GONE")), ERROR_SUCCESS);
    HKEY other = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, QStringLiteral("CLSID\\{1}"), QString(), 0, 0, &other, nullptr),
              ERROR_SUCCESS);

    // Keys are written sorted by path, each one with its parents, so CLASSES_ROOT comes first
    // although it was created last. Values keep the order they were set in, the default value is
    // written as @, and Gone, deleted through another spelling, is absent.
    const QByteArray expected = "REGEDIT4\n"
                                "\n[HKEY_CLASSES_ROOT\\CLSID]\n"
                                "\n[HKEY_CLASSES_ROOT\\CLSID\\{1}]\n"
                                "\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n"
                                "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ASCOM]\n"
                                "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ASCOM\\Focuser Drivers]\n"
                                "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ASCOM\\Focuser Drivers\\VUZA_VU.Focuser]\n"
                                "@=\"ORVA VKM\"\n"
                                "\"Absolute\"=dword:00000000\n"
                                "\"StepSize\"=\"0.25\"\n"
                                "\"Raw\"=hex(5):00,00,80,3f\n";
    EXPECT_EQ(fileBytes(), expected);

    // After a reload, adding and then deleting a value rewrites the file byte for byte, so a load
    // loses nothing the format holds.
    RegistryStore::resetForTests();
    HKEY reopened = 0;
    ASSERT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, QStringLiteral("clsid\\{1}"), &reopened), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\ASCOM\\Focuser Drivers\\VUZA_VU.Focuser"),
                         &reopened),
              ERROR_SUCCESS);
    set(reopened, QStringLiteral("Extra"), REG_SZ, QByteArray("x\0", 2));
    EXPECT_EQ(RegDeleteValue(reopened, QStringLiteral("Extra")), ERROR_SUCCESS);
    EXPECT_EQ(fileBytes(), expected);
}

TEST_F(RegistryStoreTest, KeysAreDeletedOnlyWithoutSubKeys)
{
    const HKEY key = create(TestKey + QStringLiteral("\\Child"));
    // A key with a child cannot be deleted, and the empty subkey is refused the same way.
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, TestKey), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, QString()), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, TestKey + QStringLiteral("\\Nothing")), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, TestKey + QStringLiteral("\\CHILD")), ERROR_SUCCESS);
    // An open handle to the deleted key refuses writes with ERROR_KEY_DELETED but still closes.
    EXPECT_EQ(RegSetValueEx(key, QStringLiteral("V"), REG_SZ, "", 0), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, TestKey), ERROR_SUCCESS);

    // After a reload the deleted key stays gone while its parent remains.
    RegistryStore::resetForTests();
    HKEY reopened = 0;
    EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, TestKey, &reopened), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Test"), &reopened), ERROR_SUCCESS);
}

// A damaged line costs only what it held: the rest is read, a copy of the file as it was is
// kept aside, and the line is named once on standard error and once to the operator.
TEST_F(RegistryStoreTest, ADamagedLineCostsOnlyItsValueAndTheFileIsKeptAsideWithOneMessage)
{
    const QByteArray key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Key]\n\"K\"=\"k\"\n";
    const QList<std::pair<QByteArray, const char *>> damaged = {
        {key, "line 1 (not a REGEDIT4 file)"},
        {"REGEDIT4\n" + key + "\"V\"=\"unterminated\n", "\"V\" on line 4 (malformed value data)"},
        {"REGEDIT4\n" + key + "\"V\"=hex(5):00,zz\n", "\"V\" on line 4 (malformed value data)"},
        {"REGEDIT4\n" + key + "\"MainPosX\"=dword:zzzz\n", "\"MainPosX\" on line 4 (malformed value data)"},
        {"REGEDIT4\n" + key + "\"V\"=dword:123456789\n", "\"V\" on line 4 (malformed value data)"},
        {"REGEDIT4\n[HKEY_NOWHERE\\Test\\Key]\n\"V\"=\"x\"\n" + key, "\"V\" on line 2 (value of a damaged key)"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Other\n\"W\"=\"w\"\n" + key, "\"W\" on line 3 (value of a damaged key)"},
        {"REGEDIT4\n\"V\"=\"outside a key\"\n" + key, "\"V\" on line 2 (value outside a key)"},
        {"REGEDIT4\n" + key + "nonsense\n", "line 4 (malformed value name)"},
        {"REGEDIT4\n" + key + QByteArray("\x00\x01\xfe\xff\n", 5), "line 4 (malformed value name)"},
    };
    for (const auto &[content, named] : damaged) {
        SCOPED_TRACE(content.toStdString());
        // Earlier copies are removed, so exactly one new copy is counted.
        for (const QString &old : damagedFiles())
            QFile::remove(dir.filePath(old));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        }
        usePath(path);

        testing::internal::CaptureStderr();
        // This first read loads the file, which reports the damage, moves a copy aside and saves
        // the file again.
        EXPECT_EQ(read(QStringLiteral("K")), std::make_pair(REG_SZ, QByteArray("k\0", 2)));
        const QString message = QString::fromStdString(testing::internal::GetCapturedStderr());
        const QStringList aside = damagedFiles();
        ASSERT_EQ(aside.size(), 1);
        // The copy's name is the file name followed by .damaged-, eight digits, T, six digits and
        // Z.
        EXPECT_TRUE(aside.first().contains(QRegularExpression(QStringLiteral("^registry\\.reg\\.damaged-\\d{8}T\\d{6}Z$"))));
        const QString notice = RegistryStore::takeDamageNotice();
        // Standard error carries the notice once, prefixed with vkm: and a space; taking the
        // notice clears it.
        EXPECT_EQ(message, QStringLiteral("vkm: ") + notice + QLatin1Char('\n'));
        EXPECT_TRUE(notice.contains(QLatin1String(named)) && notice.contains(dir.filePath(aside.first()))) << notice.toStdString();
        EXPECT_EQ(RegistryStore::takeDamageNotice(), QString());
        QFile kept(dir.filePath(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The copy holds the file exactly as it was, damaged line included.
        EXPECT_EQ(kept.readAll(), content);
        EXPECT_TRUE(fileBytes().endsWith("\"K\"=\"k\"\n")); // written again without the damaged line
        // A second start finds the rewritten file whole, so it gives no new notice and makes no
        // second copy.
        RegistryStore::resetForTests();
        EXPECT_EQ(read(QStringLiteral("K")), std::make_pair(REG_SZ, QByteArray("k\0", 2)));
        EXPECT_EQ(RegistryStore::takeDamageNotice(), QString()); // the next start finds it whole
        EXPECT_EQ(damagedFiles().size(), 1);

        set(create(), QStringLiteral("V"), REG_DWORD, QByteArray(4, '\0'));
        RegistryStore::resetForTests();
        EXPECT_EQ(read(QStringLiteral("V")), std::make_pair(REG_DWORD, QByteArray(4, '\0')));
        EXPECT_EQ(read(QStringLiteral("K")), std::make_pair(REG_SZ, QByteArray("k\0", 2)));
        EXPECT_EQ(RegistryStore::takeDamageNotice(), QString());
    }
}

TEST_F(RegistryStoreTest, AnUnreadableFileIsMovedAsideToo)
{
    ASSERT_TRUE(QDir().mkpath(path)); // a folder where the file should be
    // The path cannot be read as a file, so the first call reports this in one line on standard
    // error, moves the folder aside and writes a new file that holds the value.
    testing::internal::CaptureStderr();
    set(create(), QStringLiteral("V"), REG_SZ, QByteArray("x\0", 2));
    EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStderr()).count(QLatin1Char('\n')), 1);
    EXPECT_EQ(damagedFiles().size(), 1);
    EXPECT_TRUE(fileBytes().endsWith("\"V\"=\"x\"\n"));
}

// A change the file cannot take is refused and undone; once there is room the same change is
// written.
TEST_F(RegistryStoreTest, AChangeThatCannotBeSavedIsRefusedAndTheSameOneLaterIsWritten)
{
    const HKEY key = create();
    set(key, QStringLiteral("A"), REG_SZ, QByteArray("1\0", 2));
    const QByteArray before = fileBytes();
    // While full is in scope, changing A, adding B and deleting A are each refused with
    // ERROR_REGISTRY_IO_FAILED and undone in memory too: the file, A's value and B's absence (type
    // 0 from read) stay as they were. The second round shows that a refused change leaves nothing
    // behind.
    for (const char *name : {"A", "B"}) {
        const DiskFullAt full(10);
        EXPECT_EQ(RegSetValueEx(key, QString::fromLatin1(name), REG_SZ, "2", 2), ERROR_REGISTRY_IO_FAILED);
        EXPECT_EQ(RegDeleteValue(key, QStringLiteral("A")), ERROR_REGISTRY_IO_FAILED);
        EXPECT_TRUE(fileBytes() == before && read(QStringLiteral("A")).second == QByteArray("1\0", 2) && read(QStringLiteral("B")).first == 0);
    }
    // Once full is destroyed, the same change of A saves.
    EXPECT_EQ(RegSetValueEx(key, QStringLiteral("A"), REG_SZ, "2", 2), ERROR_SUCCESS);
    EXPECT_TRUE(fileBytes().endsWith("\"A\"=\"2\"\n"));
}

TEST_F(RegistryStoreTest, AProcessKilledWhileWritingLeavesALoadableFile)
{
    set(create(), QStringLiteral("Counter"), REG_DWORD, QByteArray(4, '\0'));
    // The child acknowledges each pair of saves over the pipe, so the parent knows at least 20
    // rounds finished before it kills the child at an arbitrary point, possibly during a save.
    int acks[2];
    ASSERT_EQ(pipe(acks), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(acks[0]);
        HKEY key = 0;
        RegOpenKey(HKEY_LOCAL_MACHINE, TestKey, &key);
        for (uint32_t n = 1;; ++n) {
            RegSetValueEx(key, QStringLiteral("Counter"), REG_DWORD, &n, 4);
            // 4000 bytes of padding make each save long, which widens the window in which the kill
            // can land mid-write.
            RegSetValueEx(key, QStringLiteral("Padding"), REG_BINARY, QByteArray(4000, char(n)).constData(), 4000);
            // _exit ends the forked child without running the exit handlers and destructors it
            // inherited.
            if (write(acks[1], "x", 1) != 1)
                _exit(1);
        }
    }
    close(acks[1]);
    char ack;
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(::read(acks[0], &ack, 1), 1);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(acks[0]);

    // A partial file beside the registry, under a suffixed name, must be neither read nor reported
    // by the next load.
    QFile leftover(path + QStringLiteral(".Ab12Cd"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFT");
    leftover.close();

    usePath(path);
    // The load after the kill must report nothing and move nothing aside, and it must find Counter
    // at 20 or more, since 20 rounds were acknowledged.
    testing::internal::CaptureStderr();
    const auto [type, data] = read(QStringLiteral("Counter"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(damagedFiles().isEmpty());
    ASSERT_EQ(type, REG_DWORD);
    uint32_t counter = 0;
    memcpy(&counter, data.constData(), 4);
    EXPECT_GE(counter, 20u);
}

TEST(RegistryStorePath, EnvironmentNamesTheFile)
{
    // The path is VKM_REGISTRY when that is set, otherwise vkm/registry.reg under XDG_CONFIG_HOME,
    // otherwise under ~/.config; both variables are put back afterwards.
    const QByteArray registry = qgetenv("VKM_REGISTRY");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qputenv("VKM_REGISTRY", "/x/my.reg");
    EXPECT_EQ(RegistryStore::filePath(), QStringLiteral("/x/my.reg"));
    qunsetenv("VKM_REGISTRY");
    qputenv("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(RegistryStore::filePath(), QStringLiteral("/cfg/vkm/registry.reg"));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(RegistryStore::filePath(), QDir::homePath() + QStringLiteral("/.config/vkm/registry.reg"));
    qputenv("VKM_REGISTRY", registry);
    if (!config.isNull())
        qputenv("XDG_CONFIG_HOME", config);
}

} // namespace
