/*
 * Drives the focus and rotator stored-position editors through Add, Update, Delete, Cancel, Exit
 * and grid clicks, and checks the bytes on disk, the module's position tables and counts, and the
 * main window's lists. The fixture resets the module state and the data folder before each test,
 * then seeds each file, table and list the way the main window's reader would, so every editor
 * opens on a known state. A focus record is checked as 58 bytes of fields followed by a 50-byte
 * zero tail, 108 bytes in all. Failures are forced with a file-size limit, read-only permissions,
 * a directory in place of the temporary file, or a count that disagrees with the file.
 */
#include "link/ModuleState.h"
#include "platform/DataFolder.h"
#include "settings/StoredPositionFile.h"
#include "settings/frmStoreFocus.h"
#include "settings/frmStoreRotator.h"
#include "support/AsOrdinaryUser.h"
#include "support/DiskFullAt.h"
#include "support/FakeControlWindows.h"
#include "support/OperatorInput.h"
#include "support/RecordingPrompts.h"
#include "support/WidgetInput.h"

#include <QDir>
#include <functional>
#include <optional>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QtEndian>
#include <limits>
#include <gtest/gtest.h>

using namespace WidgetInput;

namespace {

const QString FocusFile = StoredPositionFile::FocusFileName;
const QString RotatorFile = StoredPositionFile::RotatorFileName;

// Reads a data-folder file whole; a missing file gives an empty array, so an absent file and a
// zero-length one compare equal in the checks.
QByteArray fileBytes(const QString &name)
{
    QFile file(DataFolder::file(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One focus record as stored: the 58 encoded bytes plus a 50-byte zero tail, 108 bytes, which is
// the step behind the mid(108) and 2 * 108 + 58 offsets below.
QByteArray focusRecord(const char *description, int32_t position, float temperature)
{
    return StoredPositionFile::encode(FocusRecord{QString::fromLatin1(description), position, temperature})
        + QByteArray(50, '\0');
}

class StoredPositionEditors : public ::testing::Test
{
protected:
    RecordingPrompts prompts;
    FakeMainWindow main;

    void SetUp() override
    {
        // Each test starts from default positions, so counts, indexes and tables left by another
        // test cannot leak in.
        Module().positions = ModuleState::Positions{};
        // Add offers StoreTemperature as the temperature, so a record saved after an Add without a
        // typed temperature carries 0, as the check of the "New" record expects.
        Module().positions.StoreTemperature = 0.0f;
        // Both a directory and a plain file are removed for each name, because one test puts a
        // directory where the focus temporary file goes, and either kind would break the next
        // test's writes.
        for (const QString &name : {FocusFile, RotatorFile, StoredPositionFile::FocusTempName}) {
            QDir(DataFolder::file(name)).removeRecursively();
            QFile::remove(DataFolder::file(name));
        }
        // Both files start present but empty, with their tables, counts and lists in step.
        seedFocus({});
        seedRotator({});
    }

    // The file, the table, the count and the list as the main window's reader leaves them.
    template <typename Record>
    static int32_t seed(const QString &name, const QList<Record> &records, QVector<Record> &table, FakeList &list)
    {
        // Slot 0 stays unused and records fill from index 1, matching the 1-based StoreIndex and
        // CurrentRecord.
        table = QVector<Record>(21);
        // The list always begins with "<new>", which the returned count includes.
        list.entries = {QStringLiteral("<new>")};
        QFile::remove(DataFolder::file(name));
        // Opening for writing creates the file at zero length, so a seed with no records still
        // leaves an existing, empty file.
        QFile(DataFolder::file(name)).open(QIODevice::WriteOnly);
        for (int k = 1; k <= records.size(); ++k) {
            StoredPositionFile::write(DataFolder::file(name), k, records[k - 1], k - 1);
            table[k] = records[k - 1];
            list.entries << records[k - 1].Description;
        }
        // The count includes "<new>": two records give 3, none gives 1.
        return int32_t(records.size() + 1);
    }

    void seedFocus(const QList<FocusRecord> &records)
    {
        ModuleState::Positions &p = Module().positions;
        p.FocusPositionCount = int16_t(seed(FocusFile, records, p.FocusPositions, main.focusList));
        // Temperatures are kept in their own table as well as inside each record; both are checked
        // after saves and deletes.
        p.FocusTemperatures = QVector<float>(21);
        for (int k = 1; k <= records.size(); ++k)
            p.FocusTemperatures[k] = records[k - 1].Temperature;
    }

    void seedRotator(const QList<RotatorRecord> &records)
    {
        ModuleState::Positions &p = Module().positions;
        p.RotatorPositionCount = seed(RotatorFile, records, p.RotatorPositions, main.rotatorList);
    }

    // As used here, calling it hands back the boxes shown so far and discards them, so each check
    // sees only its own boxes.
    QStringList takeBoxes() { return prompts.takePrompts(); }

    void cancelOn(const QString &question)
    {
        // Cancel only for that exact question; every other box gets OK.
        prompts.answer = [question](const MessageBoxRequest &box) {
            return box.prompt == question ? vbconst::vbCancel : vbconst::vbOK;
        };
    }
};

} // namespace

TEST_F(StoredPositionEditors, SavedRecordsReachTheFileTheTableAndTheList)
{
    // An empty fields array marks a refused entry, and why is the reason expected after the common
    // "Invalid input value." prefix.
    struct Case { const char *description; const char *position; const char *temperature; QByteArray fields; const char *why = ""; };
    const QByteArray longName(60, 'x');
    // Shared by the refused positions: a thousands separator, 3e9 beyond the 32-bit range, and the
    // &H10 form.
    const char *position = "\"Position\" must be a number from -2147483648 to 2147483647.";
    // Accepted cases give the 58 expected field bytes: a 50-byte space-padded description, then
    // position and temperature. The 60-byte name is cut to 50, and characters outside Latin-1 are
    // stored as question marks while é keeps its Latin-1 byte.
    const Case cases[] = {
        // Position and temperature as "Use Current Data" offers them.
        {"Near focus", nullptr, nullptr, QByteArray("Near focus").leftJustified(50) + QByteArray::fromHex("39300000" "0000ac41")},
        {"Near focus", "12.5", "21.5", QByteArray("Near focus").leftJustified(50) + QByteArray::fromHex("0c000000" "0000ac41")},
        {"Far", " 13.5 ", "-4e1", QByteArray("Far").leftJustified(50) + QByteArray::fromHex("0e000000" "000020c2")},
        {"Caf\xc3\xa9 \xe2\x98\x83 \xf0\x9f\x94\xad", "-1", ".5", QByteArray("Caf\xe9 ? ?").leftJustified(50) + QByteArray::fromHex("ffffffff" "0000003f")},
        {longName.constData(), "0", "0", longName.left(50) + QByteArray(8, '\0')},
        {"Minus", "-5", "150", QByteArray("Minus").leftJustified(50) + QByteArray::fromHex("fbffffff" "00001643")},
        {"Exponent", "1e3", "-5", QByteArray("Exponent").leftJustified(50) + QByteArray::fromHex("e8030000" "0000a0c0")},
        // Refused: nothing counted, written or listed, and the new row stays for correction.
        {"Thousands", "1,000", "20", {}, position},
        {"Word", "12", "warm", {}, "\"Temperature\" must be a number from -1000 to 1000."},
        {"Hot", "12", "1e4", {}, "\"Temperature\" must be a number from -1000 to 1000."},
        {"   ", "12", "20", {}, "\"Description\" is empty."},
        {"Huge", "3e9", "20", {}, position},
        {"Hex", "&H10", "20", {}, position},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        // Each case starts from an empty file, so a saved record is always record 1 and the file
        // holds exactly one record.
        seedFocus({});
        Module().positions.StorePosition = 12345;
        Module().positions.StoreTemperature = 21.5f;
        frmStoreFocus editor;
        // Add prefills position and temperature from StorePosition and StoreTemperature, shown as
        // 12345 and 21.5.
        editor.cmdAdd->click();
        EXPECT_EQ(editor.txtPosition->text(), QStringLiteral("12345"));
        EXPECT_EQ(editor.txtTemperature->text(), QStringLiteral("21.5"));
        editor.txtDescription->setText(QString::fromUtf8(c.description));
        // A null position keeps the prefilled values, testing the save of exactly what Add
        // offered.
        if (c.position) {
            editor.txtPosition->setText(QString::fromLatin1(c.position));
            editor.txtTemperature->setText(QString::fromLatin1(c.temperature));
        }
        editor.cmdUpdate->click();
        const ModuleState::Positions &p = Module().positions;
        if (c.fields.isEmpty()) {
            // A refusal shows one box with the common prefix and leaves file, count, list and the
            // editor's new row as they were.
            EXPECT_EQ(takeBoxes().last().toStdString(), std::string("Invalid input value.  ") + c.why);
            EXPECT_TRUE(fileBytes(FocusFile).isEmpty());
            EXPECT_EQ(p.FocusPositionCount, 1);
            EXPECT_EQ(main.focusList.entries, QStringList{"<new>"});
            EXPECT_TRUE(editor.Adding);
            EXPECT_EQ(editor.MSFlexGrid1->rowCount(), 1);
            continue;
        }
        EXPECT_EQ(takeBoxes(), (QStringList{"Create new record?", "Use current position and temperature?", "Save new record?"}));
        // One record on disk: its 58 fields and the 50-byte zero tail.
        EXPECT_EQ(fileBytes(FocusFile), c.fields + QByteArray(50, '\0'));
        EXPECT_EQ(p.FocusPositionCount, 2);
        EXPECT_EQ(main.focusList.entries, (QStringList{"<new>", QString::fromUtf8(c.description)}));
        EXPECT_TRUE(main.focusList.clicks.isEmpty());
        // Position and temperature are read little-endian from the expected bytes at offsets 50
        // and 54, so the tables and StorePosition are compared with exactly what was written.
        const int32_t position = qFromLittleEndian<qint32>(c.fields.constData() + 50);
        const float temperature = qFromLittleEndian<float>(c.fields.constData() + 54);
        EXPECT_EQ(p.StorePosition, position);
        EXPECT_EQ(p.FocusPositions[1].Position, position);
        EXPECT_EQ(p.FocusTemperatures[1], temperature);
        EXPECT_EQ(p.FocusPositions[1].Temperature, temperature);
        EXPECT_FALSE(editor.Adding || editor.Dirty);
    }

    // A stored record reopened shows the stored values; an edit rewrites it in place.
    seedFocus({{QStringLiteral("One"), 1, 1.0f}, {QStringLiteral("Two"), 2, 2.25f}});
    // With StoreIndex 2 the editor opens on record "Two".
    Module().positions.StoreIndex = 2;
    frmStoreFocus editor;
    // The stored 2.25 is shown with one decimal, as 2.3.
    EXPECT_EQ(editor.txtTemperature->text(), QStringLiteral("2.3"));
    // type appends to the shown "2", giving 20; Update saves it with the shown 2.3 as the
    // temperature, in place at offset 108, and the count stays 3.
    type(editor.txtPosition, QStringLiteral("0"));
    editor.cmdUpdate->click();
    EXPECT_EQ(fileBytes(FocusFile).mid(108), focusRecord("Two", 20, 2.3f));
    EXPECT_EQ(Module().positions.FocusPositionCount, 3);

    // The rotator: one position, and the main window's go-to box follows.
    takeBoxes();
    // The rotator's Add offers StorePosition 90 and asks only about the position; the save copies
    // that value into the main window's go-to text.
    Module().positions.StorePosition = 90;
    frmStoreRotator rotator;
    rotator.cmdAdd->click();
    type(rotator.txtDescription, QStringLiteral("Zenith"));
    rotator.cmdUpdate->click();
    EXPECT_EQ(takeBoxes(), (QStringList{"Create new record?", "Use current position ?", "Save new record?"}));
    const QByteArray bytes = fileBytes(RotatorFile);
    // A rotator record is 104 bytes here: the 50-byte description, then the position at offset 50.
    ASSERT_EQ(bytes.size(), 104);
    EXPECT_EQ(bytes.left(50), QByteArray("Zenith").leftJustified(50));
    EXPECT_EQ(bytes.mid(50, 4), QByteArray::fromHex("5a000000"));
    EXPECT_EQ(main.rotatorGotoText, QStringLiteral("90"));
    EXPECT_EQ(main.rotatorList.entries, (QStringList{"<new>", "Zenith"}));
    EXPECT_EQ(Module().positions.RotatorPositionCount, 2);
}

TEST_F(StoredPositionEditors, DeletingRewritesTheFileWithoutTheRecord)
{
    const QList<FocusRecord> three = {{QStringLiteral("A"), 1, 10.0f}, {QStringLiteral("B"), 2, 20.0f}, {QStringLiteral("C"), 3, 30.0f}};
    const ModuleState::Positions &p = Module().positions;

    // current is the StoreIndex opened; the rest is the expected file, list, second temperature,
    // the record current afterwards and the description it shows.
    struct Case { int current; QByteArray file; QStringList list; float secondTemperature; int nowCurrent; const char *shown; };
    // Deleting a middle or last record moves to the new record 2; deleting the first moves to the
    // new first. With three records, deleting record 3 leaves A and B, and B becomes current.
    const Case cases[] = {
        {2, focusRecord("A", 1, 10) + focusRecord("C", 3, 30), {"<new>", "A", "C"}, 30, 2, "C"},
        {3, focusRecord("A", 1, 10) + focusRecord("B", 2, 20), {"<new>", "A", "B"}, 20, 2, "B"},
        {1, focusRecord("B", 2, 20) + focusRecord("C", 3, 30), {"<new>", "B", "C"}, 30, 1, "B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.current);
        seedFocus(three);
        Module().positions.StoreIndex = c.current;
        frmStoreFocus editor;
        editor.cmdDelete->click();
        EXPECT_EQ(takeBoxes(), QStringList{"Delete current record?"});
        EXPECT_EQ(fileBytes(FocusFile), c.file);
        // The temporary file used for the rewrite must not remain.
        EXPECT_FALSE(QFile::exists(DataFolder::file(StoredPositionFile::FocusTempName)));
        EXPECT_EQ(main.focusList.entries, c.list);
        // The count stays 3: two records plus "<new>".
        EXPECT_EQ(p.FocusPositionCount, 3);
        // Compared trimmed, so padding of the 50-byte description field does not matter.
        EXPECT_EQ(p.FocusPositions[1].Description.trimmed() + p.FocusPositions[2].Description.trimmed(), c.list[1] + c.list[2]);
        EXPECT_EQ(p.FocusTemperatures[2], c.secondTemperature);
        EXPECT_EQ(p.FocusPositions[2].Temperature, c.secondTemperature);
        // The grid lists records only, without a "<new>" row: 2 rows for count 3.
        EXPECT_EQ(editor.MSFlexGrid1->rowCount(), 2);
        EXPECT_EQ(editor.CurrentRecord, c.nowCurrent);
        EXPECT_EQ(editor.txtDescription->text().trimmed(), QString::fromLatin1(c.shown));
    }

    // A write that fails (the file size limit, a read-only file) or a list that did not load from the
    // file leaves the old file byte for byte, says why naming the file, and changes no count, table,
    // stored row or list: Update of a last record that lacks its unused tail, Add, Delete. What was
    // typed stays in the boxes, and is saved by the next Update once the file takes it.
    enum Cause { Full, ReadOnly, Unlisted };
    const QString path = DataFolder::file(FocusFile);
    const QString unchanged = QStringLiteral("The file \"%1\" cannot be written (%2); the stored positions in it are unchanged.");
    // The count of 1 minus "<new>" gives the 0 listed, against the 3 records still in the file.
    const QString unlisted = QStringLiteral("The file \"%1\" holds 3 stored positions where 0 are listed (the list was not read "
                                            "from it as it is now); nothing was written to it.").arg(path);
    struct Failing { const char *what; Cause cause; int current; std::function<void(frmStoreFocus &)> act; QString box; const char *typed; };
    // type appends, so on record 3 (C, position 3) the position becomes 39.
    const auto update = [](frmStoreFocus &e) { type(e.txtPosition, QStringLiteral("9")); e.cmdUpdate->click(); };
    const auto add = [](frmStoreFocus &e) { e.cmdAdd->click(); type(e.txtDescription, QStringLiteral("Lost")); e.cmdUpdate->click(); };
    const auto remove = [](frmStoreFocus &e) { e.cmdDelete->click(); };
    // current 0 with Unlisted: no record is listed, so Add starts from nothing.
    const Failing failing[] = {
        {"update full", Full, 3, update, unchanged.arg(path, "File too large"), "39"},
        {"add full", Full, 1, add, unchanged.arg(path, "File too large"), "Lost"},
        {"delete full", Full, 1, remove, unchanged.arg(path, "File too large"), nullptr},
        {"update read-only", ReadOnly, 3, update, unchanged.arg(path, "Permission denied"), "39"},
        {"add read-only", ReadOnly, 1, add, unchanged.arg(path, "Permission denied"), "Lost"},
        {"delete read-only", ReadOnly, 1, remove, unchanged.arg(path, "Permission denied"), nullptr},
        {"add unlisted", Unlisted, 0, add, unlisted, "Lost"},
    };
    for (const Failing &f : failing) {
        SCOPED_TRACE(f.what);
        seedFocus(three);
        // Drops the last record's 50-byte tail: 3 * 108 = 324 bytes become 274, so an Update of
        // record 3 must also rewrite that tail.
        QFile(path).resize(2 * 108 + 58);
        const QByteArray old = fileBytes(FocusFile);
        const QStringList listed = f.cause == Unlisted ? QStringList{"<new>"} : QStringList{"<new>", "A", "B", "C"};
        if (f.cause == Unlisted)
            Module().positions.FocusPositionCount = 1, main.focusList.entries = listed;
        Module().positions.StoreIndex = f.current;
        frmStoreFocus editor;
        {
            // The guard, the size limit and the read-only permission live only for the failing
            // action; permissions are restored inside the block so the read-back and the retry
            // below see a writable file.
            const AsOrdinaryUser user;
            // The optional holds a limit to the end of the block only when the cause is Full.
            const std::optional<DiskFullAt> limit = f.cause == Full ? std::optional<DiskFullAt>(100) : std::nullopt;
            if (f.cause == ReadOnly)
                QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
            f.act(editor);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        }
        EXPECT_EQ(takeBoxes().last(), f.box);
        EXPECT_EQ(fileBytes(FocusFile), old);
        // No second matching file is left in the data folder beside the focus file.
        EXPECT_EQ(QDir(DataFolder::path()).entryList(QDir::Files).filter(QStringLiteral("ORVA")), QStringList{FocusFile});
        EXPECT_EQ(main.focusList.entries, listed);
        EXPECT_EQ(p.FocusPositionCount, listed.size());
        // The listed records, plus one when a failed Add leaves its new row: add full gives 3 + 1
        // = 4 and add unlisted 0 + 1 = 1, while update and delete keep 3.
        EXPECT_EQ(editor.MSFlexGrid1->rowCount(), listed.size() - 1 + (f.typed && f.current <= 1)); // a new row stays new
        if (!f.typed)
            continue;
        const QLineEdit *box = QByteArray(f.typed) == "Lost" ? editor.txtDescription : editor.txtPosition;
        EXPECT_EQ(box->text(), QString::fromLatin1(f.typed));
        // The edit is still pending and Update enabled, so the retry below can save it.
        EXPECT_TRUE(editor.Dirty && editor.cmdUpdate->isEnabled());
        // Once there is room, or the file is writable again, the typed record goes in; records on disk stay.
        editor.cmdUpdate->click();
        const QByteArray now = fileBytes(FocusFile);
        // Update of record 3 writes C with position 39 and restores the tail, so the file grows
        // back to 3 * 108. A retried Add appends a fourth record, 4 * 108, leaving the first 274
        // bytes as they were. Unlisted still refuses, so its file stays as it was.
        EXPECT_EQ(now.left(2 * 108 + 58), f.cause == Unlisted || f.current == 1 ? old : old.left(2 * 108) + focusRecord("C", 39, 30).left(58));
        EXPECT_EQ(now.size(), f.cause == Unlisted ? old.size() : f.current == 1 ? 4 * 108 : 3 * 108);
        // The list grows by one only where a record was appended.
        EXPECT_EQ(main.focusList.entries.size(), listed.size() + (f.cause != Unlisted && f.current == 1));
    }
    takeBoxes();

    // A temporary file that cannot be replaced: the error box, and nothing changed.
    seedFocus(three);
    // A directory at the temporary name makes the replace step fail, and the box names that path
    // with ": Is a directory".
    QDir().mkpath(DataFolder::file(StoredPositionFile::FocusTempName));
    Module().positions.StoreIndex = 1;
    {
        frmStoreFocus editor;
        editor.cmdDelete->click();
        const QString temp = DataFolder::file(StoredPositionFile::FocusTempName);
        EXPECT_EQ(takeBoxes().last(), unchanged.arg(path, temp + ": Is a directory"));
        // Three records still on disk, and count 4 with "<new>".
        EXPECT_EQ(fileBytes(FocusFile).size(), 3 * 108);
        EXPECT_EQ(p.FocusPositionCount, 4);
        EXPECT_EQ(main.focusList.entries.size(), 4);
    }
    QDir(DataFolder::file(StoredPositionFile::FocusTempName)).removeRecursively();

    // The only rotator record: the file empties, its row stays, and it cannot go twice.
    seedRotator({{QStringLiteral("Zenith"), 90}});
    Module().positions.StoreIndex = 1;
    frmStoreRotator rotator;
    // Deleting the only record empties the file but keeps its grid row and shown values, with
    // count 1.
    rotator.cmdDelete->click();
    EXPECT_TRUE(fileBytes(RotatorFile).isEmpty());
    EXPECT_EQ(main.rotatorList.entries, QStringList{"<new>"});
    EXPECT_EQ(p.RotatorPositionCount, 1);
    EXPECT_EQ(rotator.MSFlexGrid1->rowCount(), 1);
    EXPECT_EQ(rotator.txtPosition->text(), QStringLiteral("90"));
    takeBoxes();
    // With no record left, a second Delete is refused with its own box.
    rotator.cmdDelete->click();
    EXPECT_EQ(takeBoxes(), QStringList{"There is no current record.  Can not delete."});
    // Saving the row left behind stores it again as the one record.
    type(rotator.txtPosition, QStringLiteral("1"));
    // type appends to the shown "90", so the row is saved as position 901, the single record
    // again, count 2.
    rotator.cmdUpdate->click();
    EXPECT_EQ(fileBytes(RotatorFile).mid(50, 4), QByteArray::fromHex("85030000"));
    EXPECT_EQ(main.rotatorList.entries, (QStringList{"<new>", "Zenith"}));
    EXPECT_EQ(p.RotatorPositionCount, 2);
}

TEST_F(StoredPositionEditors, DeclinedOrRefusedEditsLeaveTheFileAlone)
{
    seedFocus({{QStringLiteral("A"), 1, 10.0f}});
    const QByteArray before = fileBytes(FocusFile);
    const ModuleState::Positions &p = Module().positions;

    // Declining the new record removes its row and returns to the record before it.
    Module().positions.StoreIndex = 1;
    {
        frmStoreFocus editor;
        // Only the final save question is cancelled; the Add and use-current questions get OK.
        cancelOn(QStringLiteral("Save new record?"));
        editor.cmdAdd->click();
        editor.cmdUpdate->click();
        // The new row is removed: one grid row, back on record 1, nothing pending.
        EXPECT_EQ(editor.MSFlexGrid1->rowCount(), 1);
        EXPECT_EQ(editor.CurrentRecord, 1);
        EXPECT_FALSE(editor.Adding || editor.Dirty);
    }

    // No current record: refused before anything is copied.
    prompts.answer = nullptr;
    takeBoxes();
    // StoreIndex 0 selects no record: the editor asks to save, then refuses, and slot 0 of the
    // table stays empty.
    Module().positions.StoreIndex = 0;
    {
        frmStoreFocus editor;
        type(editor.txtDescription, QStringLiteral("Lost"));
        type(editor.txtPosition, QStringLiteral("5"));
        type(editor.txtTemperature, QStringLiteral("5"));
        editor.cmdUpdate->click();
        EXPECT_EQ(takeBoxes(), (QStringList{"Save changes?", "Error:  No current record."}));
        EXPECT_TRUE(p.FocusPositions[0].Description.isEmpty());
    }

    // A row change with refused values keeps the new row; one with good values saves first.
    {
        frmStoreFocus editor;
        // Add makes the new row record 2, after A.
        editor.cmdAdd->click();
        type(editor.txtDescription, QStringLiteral("New"));
        // setText replaces the whole position, which type would append to.
        editor.txtPosition->setText(QStringLiteral("x"));
        // Asking for row 0 (record A) tries to leave the new row; the unreadable position refuses
        // the move, so the new row stays current and Adding.
        editor.MSFlexGrid1->setCurrentCell(0, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(editor.CurrentRecord, 2);
        EXPECT_TRUE(editor.Adding);
        // With a valid position the same move saves the new record first, then shows A; the count
        // becomes 3 and the list gains "New".
        editor.txtPosition->setText(QStringLiteral("7"));
        editor.MSFlexGrid1->setCurrentCell(0, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(editor.CurrentRecord, 1);
        EXPECT_EQ(editor.txtDescription->text().trimmed(), QStringLiteral("A"));
        EXPECT_EQ(p.FocusPositionCount, 3);
        EXPECT_EQ(main.focusList.entries, (QStringList{"<new>", "A", "New"}));
    }
    // Record A is unchanged; the new record follows at offset 108 with position 7 and the 0
    // temperature Add offered.
    EXPECT_EQ(fileBytes(FocusFile).left(108), before);
    EXPECT_EQ(fileBytes(FocusFile).mid(108, 58), StoredPositionFile::encode(FocusRecord{QStringLiteral("New"), 7, 0.0f}));

    // Closing with unsaved edits offers to save them.
    Module().positions.StoreIndex = 1;
    {
        frmStoreFocus editor;
        // type appends to "1", giving 11; Exit saves it to the table and the file on the way out.
        type(editor.txtPosition, QStringLiteral("1"));
        editor.cmdExit->click();
    }
    EXPECT_EQ(p.FocusPositions[1].Position, 11);
    EXPECT_EQ(fileBytes(FocusFile).mid(50, 4), QByteArray::fromHex("0b000000"));
}

// The row the grid highlights is the record Update and Delete act on, also after a click
// whose row change was refused; a damaged record opens and can be deleted.
TEST_F(StoredPositionEditors, TheHighlightedRowIsTheCurrentRecord)
{
    // Selected grid rows; row + 1 is the record number, since the grid has no "<new>" row.
    const auto highlighted = [](const frmStoreFocus &e) { return e.MSFlexGrid1->selectionModel()->selectedRows(); };
    seedFocus({{QStringLiteral("A"), 1, 10.0f}, {QStringLiteral("B"), 2, 20.0f}, {QStringLiteral("C"), 3, 30.0f}});
    Module().positions.StoreIndex = 1;
    frmStoreFocus editor;
    editor.show();
    // An unreadable position, so leaving record 1 must fail.
    type(editor.txtPosition, QStringLiteral("x"));
    QWidget *grid = editor.MSFlexGrid1->viewport();
    // Centre of grid row 1, which is record B.
    const QPointF onB = editor.MSFlexGrid1->visualItemRect(editor.MSFlexGrid1->item(1, 0)).center();
    OperatorInput::mouse(grid, QEvent::MouseButtonPress, onB);
    OperatorInput::mouse(grid, QEvent::MouseButtonRelease, onB);
    QCoreApplication::processEvents();
    // The click asks to save, the save is refused, and both CurrentRecord and the highlight stay
    // on record 1.
    EXPECT_EQ(takeBoxes(), (QStringList{"Save changes?", "Invalid input value.  \"Position\" must be a number from -2147483648 to 2147483647."}));
    EXPECT_EQ(editor.CurrentRecord, 1);
    EXPECT_EQ(highlighted(editor).value(0).row() + 1, 1);

    // Cancel drops the typed edit so Delete acts on record 1, A.
    editor.cmdCancel->click();
    editor.cmdDelete->click();
    EXPECT_EQ(fileBytes(FocusFile), focusRecord("B", 2, 20) + focusRecord("C", 3, 30));
    EXPECT_EQ(main.focusList.entries, (QStringList{"<new>", "B", "C"}));
    EXPECT_EQ(highlighted(editor).value(0).row() + 1, editor.CurrentRecord);

    // Ctrl+click on the highlighted row leaves it highlighted, and Delete takes that record.
    const QPointF onC = editor.MSFlexGrid1->visualItemRect(editor.MSFlexGrid1->item(editor.CurrentRecord - 1, 0)).center();
    // A Ctrl+click can toggle a selection off in a Qt item view; the highlight must stay on the
    // current record so Delete has a visible target.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        OperatorInput::mouse(grid, type, onC, Qt::ControlModifier);
    QCoreApplication::processEvents();
    ASSERT_EQ(highlighted(editor).value(0).row() + 1, editor.CurrentRecord);
    editor.cmdDelete->click();
    EXPECT_EQ(fileBytes(FocusFile), focusRecord("C", 3, 30));

    // A temperature that is no finite number: the editor opens, shows it, and deletes it.
    takeBoxes();
    // StoreIndex is still 1, so the editor opens on the record with an infinite temperature, shows
    // it as "inf", and Delete removes it, leaving D.
    seedFocus({{QStringLiteral("Odd"), 5, std::numeric_limits<float>::infinity()}, {QStringLiteral("D"), 4, 1.0f}});
    frmStoreFocus damaged;
    EXPECT_EQ(damaged.txtTemperature->text(), QStringLiteral("inf"));
    damaged.cmdDelete->click();
    EXPECT_EQ(takeBoxes(), QStringList{"Delete current record?"});
    EXPECT_EQ(fileBytes(FocusFile), focusRecord("D", 4, 1));
}
