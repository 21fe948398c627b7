/*
 * Tests the options window's file features through OptionsBench: saving and loading the settings
 * file, uploading loaded or typed rows, calibration from marked points, and the coefficient file.
 * Each test opens a window, feeds controller readings through the bench's parser, answers boxes
 * and file dialogs through the recorded prompts, and compares the boxes, the commands sent and the
 * file bytes in a temporary directory. Refusals are checked to be all or none: nothing written, no
 * control changed, no entry marked for upload. Full disks are simulated with a size limit held for
 * one click.
 */
#include "OptionsBench.h"

#include "link/ModuleState.h"
#include "settings/OptionRows.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Converted to std::string so failing checks print the text readably.
std::string str(const QString &s)
{
    return s.toStdString();
}

} // namespace

class OptionsFiles : public OptionsBench
{
protected:
    // Every file lives in the fixture's temporary directory.
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    QByteArray bytes(const char *name) const
    {
        QFile f(path(name));
        // A missing file reads as empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void write(const char *name, const QByteArray &content) const
    {
        QFile f(path(name));
        // On failure ASSERT ends only this helper; the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    // A save onto a disk that fills on the way: the old file stays whole, nothing beside it.
    void expectFullDiskKeeps(QAbstractButton *save, const char *name, rlim_t limit)
    {
        // The limit is held only for the click, and the comparisons run after it is lifted. The
        // Replace box comes first because the file exists; the listing shows no temporary or
        // partial file beside it.
        const QByteArray before = bytes(name);
        prompts.boxes.clear();
        {
            const DiskFullAt full(limit);
            save->click();
        }
        EXPECT_EQ(bytes(name), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QString::fromLatin1(name)});
        EXPECT_EQ(boxTexts(), (QStringList{QStringLiteral("Replace current file?"),
                                           QStringLiteral("Unable to create file.  The old file is unchanged.")}));
    }

    // Every row the controller reports, read back as 0.
    void readEveryRow()
    {
        // The first word of reports is the reading token passed to readBack; rows without one are
        // skipped.
        for (const OptionRow &row : OptionRows::all())
            if (row.reports)
                OptionRows::readBack(QString::fromLatin1(row.reports).section(u' ', 0, 0), QStringLiteral("0"), parser());
    }

    // Removed with its files when the fixture ends.
    QTemporaryDir dir;
};

TEST_F(OptionsFiles, SettingsSaveWritesTheRecordsAndRefusesQuotes)
{
    frmCal &w = open();
    // Drains what opening sent, so later sent() calls hold only the action's commands.
    sent();
    readEveryRow();
    w.optIntFan[1]->setChecked(true);
    w.txtKP->setText(QStringLiteral("12.5"));
    w.udDBSettle->setValue(36);
    frmCal::SetCheckValue(w.chkAutoCurrent, 2);
    Module().settings.CheckTelescope = true;
    prompts.chosenFile = path("s.dat");
    // What a file could not give back is refused by its box: no prefix, nothing dropped.
    const std::tuple<QLineEdit *, const char *, const char *> refused[] = {
        {w.txtAcc, "a,b", "\"Acceleration\" on the Focus tab must be a number above 0, up to 32767.99.  Nothing was written."},
        {w.txtDeadband, " 5 x", "\"Deadband (+/- counts from target)\" on the Focus tab must be a whole number from 0 to 5.  Nothing was written."},
        {w.txtIntFanSet, "1,000", "\"Set Temp (Ambient +)\" on the General tab must be a whole number from 0 to 30.  Nothing was written."},
        {w.txtAmbSlope, "-5-", "\"Ambient: Slope\" on the General tab must be a number.  Nothing was written."},
    };
    // Each refusal is tried alone: only that box's entry is marked as typed, its message is the
    // only box, no file is created, and the text is put back after.
    for (const auto &[box, text, why] : refused) {
        const QString before = box->text();
        box->setText(QLatin1String(text)), prompts.boxes.clear(), w.ChangedFlags.fill(false);
        w.ChangedFlags[OptionRows::byControl(box->objectName())->entry] = true; // typed
        w.cmdSaveFile->click();
        EXPECT_EQ(boxTexts(), QStringList{QLatin1String(why)});
        EXPECT_FALSE(QFile::exists(path("s.dat")));
        box->setText(before);
    }
    w.txtAcc->setText(QStringLiteral("1.5"));
    w.txtDeadband->setText(QStringLiteral("5"));
    prompts.boxes.clear();
    w.cmdSaveFile->click();

    // Split on LF: 34 CRLF-ended records leave an empty 35th piece after the last LF.
    const QList<QByteArray> lines = bytes("s.dat").split('\n');
    ASSERT_EQ(lines.size(), 35); // 34 records, each ending in CR LF
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\"date\",\"\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\"\r$"))
                    .match(QString::fromLatin1(lines[0])).hasMatch()) << lines[0].toStdString();
    const char *expected[] = {"\"IFMode\",1\r", "\"Kp\",\"12.5\"\r", "\"Acc\",\"1.5\"\r", "\"OverCurrent\",2\r",
                              "\"Deadband\",5\r", "\"DeadbandTime\",36\r", "\"CheckTelescope\",\"1\"\r", "\"PromptTheSky\",0\r"};
    for (const char *line : expected)
        EXPECT_TRUE(lines.contains(QByteArray(line))) << line;
    // IFMode must be the tenth line, after the date and eight others.
    EXPECT_EQ(lines[9].toStdString(), "\"IFMode\",1\r");
    // Four dialogs for the refused saves and one for this one, so the file is chosen before values
    // are checked.
    ASSERT_EQ(prompts.fileDialogs.size(), 5);
    EXPECT_EQ(str(prompts.fileDialogs[0].filter), "Data (*.dat)|*.dat|All (*.*)|*.*");
    // Overwriting is confirmed by the window's own Replace box instead.
    EXPECT_FALSE(prompts.fileDialogs[0].confirmOverwrite);

    // Onto an existing file: Cancel keeps it; a quote in a value is refused before the file is opened.
    const QByteArray before = bytes("s.dat");
    // Cancel at Replace keeps the file as it was.
    prompts.answer = [](const MessageBoxRequest &) { return int(vbconst::vbCancel); };
    w.txtKP->setText(QStringLiteral("1"));
    w.cmdSaveFile->click();
    EXPECT_EQ(bytes("s.dat"), before);
    // The values are taken once the file is chosen: a quote typed meanwhile is seen.
    prompts.answer = [&](const MessageBoxRequest &) {
        w.txtKP->setText(QStringLiteral("1\"2"));
        return int(vbconst::vbOK);
    };
    w.cmdSaveFile->click();
    EXPECT_EQ(bytes("s.dat"), before);
    EXPECT_EQ(boxTexts(), (QStringList{QStringLiteral("Replace current file?"), QStringLiteral("Replace current file?"),
                                       QStringLiteral("The value of \"Kp\" holds a double quote (\") and cannot be saved.  "
                                                      "Nothing was written.")}));
    prompts.answer = nullptr;
    w.txtKP->setText(QStringLiteral("2"));
    // A limit of half the old file's size: the Replace box, the failure message, and the old file
    // whole.
    expectFullDiskKeeps(w.cmdSaveFile, "s.dat", before.size() / 2);
}

TEST_F(OptionsFiles, SettingsLoadAppliesRecordsAndMarksThemForUpload)
{
    // marked: the entries the load marks, exactly; a refused file marks none.
    struct Case { const char *content; const char *box; std::vector<int> marked; std::function<void(frmCal &)> check; };
    // Key matching is case-sensitive: "kp" loads nothing and Kp stays empty. Blank trailing lines
    // are accepted and an empty value loads nothing. Refusals name the key and the value, plus the
    // row's range where it has one.
    const Case cases[] = {
        {"\"Kp\",\"12.5\"\r\n", nullptr, {5}, [](frmCal &w) { EXPECT_EQ(str(w.txtKP->text()), "12.5"); }},
        {"\"TAmbS\",\"-1.5\"\r\n\r\n\r\n", nullptr, {12}, [](frmCal &w) { EXPECT_EQ(str(w.txtAmbSlope->text()), "-1.5"); }},
        {"\"IFSet\",\"7\"\r\n\"kp\",\"9\"\r\n\"StepSize\",\"0.3\"\r\n\"IFMode\",2.5\r\n", nullptr, {1, 30, 0},
         [](frmCal &w) {
             EXPECT_EQ(w.udIntFanSet->value(), 7);
             EXPECT_EQ(str(w.txtKP->text()), "");
             EXPECT_EQ(str(w.txtStepSize->text()), "0.3");
             EXPECT_TRUE(w.optIntFan[2]->isChecked());
         }},
        {"\"CheckTelescope\",\"5\"\r\n\"IFMode\",3\r\n", nullptr, {},
         [](frmCal &w) {
             EXPECT_TRUE(w.chkTeleEastWest->isChecked());
             EXPECT_FALSE(Module().settings.CheckTelescope);
         }},
        {"\"CheckTelescope\",\"1\"\r\n\"DeadbandTime\",40\r\n", nullptr, {33, 24},
         [](frmCal &w) {
             EXPECT_TRUE(Module().settings.CheckTelescope);
             EXPECT_EQ(str(w.txtDeadbandSettle->text()), "2.0");
         }},
        // An empty value, as a window that never read the controller saves, loads and marks nothing.
        {"\"Kp\",\"\"\r\n\"Kd\",\"3\"\r\n", nullptr, {6}, [](frmCal &w) { EXPECT_EQ(str(w.txtKP->text()), ""); }},
        // A refused file changes no control and marks nothing.
        {"\"IFMode\",2.7\r\n", "Invalid value for \"IFMode\": 2.7", {}, [](frmCal &) {}},
        {"\"Kd\",\"4\"\r\n\"Kp\"\r\n", "Input past end of file", {}, [](frmCal &w) { EXPECT_EQ(str(w.txtKd->text()), ""); }},
        {"\"Kd\",\"4\"\r\n\"Kp\",\"12", "Input past end of file", {}, [](frmCal &w) { EXPECT_EQ(str(w.txtKd->text()), ""); }},
        {"\"OverCurrent\",\"3\"\r\n", "Invalid value for \"OverCurrent\": 3", {}, [](frmCal &) {}},
        {"\"CheckTelescope\",\"0\"\r\n\"Velocity\",\"junk\"\r\n\"Kp\",\"9z9\"\r\n\"StepSize\",\"-4\"\r\n", "Invalid value for \"Velocity\": junk.  \"Velocity\" on the Focus tab must be a number above 0, up to 32767.99.", {},
         [](frmCal &w) { EXPECT_EQ(str(w.txtStepSize->text()), "0.3"); }},
        {"\"StepSize\",\"-4\"\r\n", "Invalid value for \"StepSize\": -4.  \"Focuser step size (0.001\")\" on the Focus tab must be a number above 0, up to 1000.", {}, [](frmCal &) {}},
        {"\"sKp\",\"1e12\"\r\n", "Invalid value for \"sKp\": 1e12.  \"Proportionality\" on the Sec. Heater/Rotator tab must be a number from 0 to 21474836.47.", {}, [](frmCal &) {}},
        // Each controller field's range: a positive one refuses zero, a whole one a fraction.
        {"\"Kp\",\"1e3\"\r\n", "Invalid value for \"Kp\": 1e3.  \"Proportionality\" on the Focus tab must be a number above 0, up to 32767.99.", {}, [](frmCal &) {}},
        {"\"Kd\",\"99999999999999999999999\"\r\n", "Invalid value for \"Kd\": 99999999999999999999999.  \"Derivative\" on the Focus tab must be a number from 0 to 32767.99.", {}, [](frmCal &) {}},
        {"\"Velocity\",\"0.0000001\"\r\n", "Invalid value for \"Velocity\": 0.0000001.  \"Velocity\" on the Focus tab must be a number above 0, up to 32767.99.", {}, [](frmCal &) {}},
        {"\"Deriv\",\"2.5\"\r\n", "Invalid value for \"Deriv\": 2.5.  \"Deriv. Interval\" on the Focus tab must be a whole number from 1 to 32767.", {}, [](frmCal &) {}},
        {"\"StepSize\",\"0\"\r\n", "Invalid value for \"StepSize\": 0.  \"Focuser step size (0.001\")\" on the Focus tab must be a number above 0, up to 1000.", {}, [](frmCal &) {}},
    };
    frmCal &w = open();
    // Known state before each load: flags clear, Upload disabled, chkTeleEastWest checked under
    // IsLoading, CheckTelescope true, Kp and Kd empty; a refused load must leave exactly this.
    const auto load = [&](const QByteArray &content) {
        w.ChangedFlags.fill(false);
        w.cmdUploadVKM->setEnabled(false);
        w.IsLoading = true;
        w.chkTeleEastWest->setChecked(true);
        w.IsLoading = false;
        Module().settings.CheckTelescope = true;
        w.txtKP->clear();
        w.txtKd->clear();
        prompts.boxes.clear();
        write("in.dat", content);
        prompts.chosenFile = path("in.dat");
        w.cmdRetrieveFile->click();
    };
    // Upload is enabled only after a load with no box, and the marked flags must match the list
    // exactly, none missing and none extra.
    const auto expectLoaded = [&](const char *box, const std::vector<int> &marked, const char *what) {
        EXPECT_EQ(str(boxTexts().join(u'|')), box ? box : "") << what;
        EXPECT_TRUE(!box || (w.txtKP->text().isEmpty() && w.chkTeleEastWest->isChecked() && Module().settings.CheckTelescope)) << what;
        for (int i = 0; i < frmCal::FlagCount; ++i)
            EXPECT_EQ(w.ChangedFlags[i], std::count(marked.begin(), marked.end(), i) == 1) << what << " entry " << i;
        EXPECT_EQ(w.cmdUploadVKM->isEnabled(), box == nullptr) << what;
    };
    for (const Case &c : cases) {
        load(c.content);
        c.check(w);
        expectLoaded(c.box, c.marked, c.content);
    }
    // Each numeric row refuses a value that is no plain number; a controller's row one beyond
    // its field too, naming its range.
    for (const OptionRow &row : OptionRows::all()) {
        const bool ranged = OptionRows::ranged(row);
        for (const QString &text : QStringList{"1,000", "&H10", "1D2", "+5", "abc", "1 2"} + (ranged ? QStringList{"1e3", "-5", QString(300, u'9')} : QStringList())) {
            load(QStringLiteral("\"%1\",\"%2\"\r\n").arg(QLatin1String(row.key), text).toLatin1());
            expectLoaded((QStringLiteral("Invalid value for \"%1\": %2").arg(QLatin1String(row.key), text) + (ranged ? ".  " + OptionRows::refusal(row) : QString())).toLatin1().constData(), {}, row.key);
        }
    }

    // Only Velocity and Deadband are loaded, so only their two commands go out.
    write("in.dat", "\"Velocity\",\"4.57762145996094\"\r\n\"Deadband\",3\r\n"); // a velocity shown to 15 digits
    w.cmdRetrieveFile->click();
    w.SkipUploadPrompt = true; // the rows the file held alone go out, from a window that never read the controller
    sent();
    w.cmdUploadVKM_Click();
    EXPECT_EQ(str(sent()), "v299999 Y3 ");

    prompts.boxes.clear();
    prompts.chosenFile = path("missing.dat");
    w.cmdRetrieveFile->click();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Error opening file.")});

    // A window on a silent controller says what it could not read; its file holds none of
    // it, so loading the file back uploads nothing that nobody read or typed.
    frmCal &fresh = open();
    EXPECT_EQ(str(fresh.lblNotRead->text()),
              "Nothing was read from the VKM: the values shown are not its own, and a file saves only those typed.");
    parser().setText(QStringLiteral("txtKP"), QStringLiteral("10"));
    const QString unread = fresh.lblNotRead->text();
    EXPECT_TRUE(unread.startsWith(QStringLiteral("Not read from the VKM, and not saved to a file until read or typed: "))
                && unread.contains(QStringLiteral("cooling-fan mode, fan set point, fan hysteresis, fan threshold, fan pulse power, servo derivative,"))
                && !unread.contains(QStringLiteral("servo proportional"))) << str(unread);
    prompts.boxes.clear();
    QFile::remove(path("fresh.dat"));
    prompts.chosenFile = path("fresh.dat");
    // Only the read Kp is saved; none of the unread keys appear.
    fresh.cmdSaveFile->click();
    EXPECT_TRUE(bytes("fresh.dat").contains("\"Kp\",\"10\"\r\n"));
    for (const char *key : {"IFMode", "IFSet", "IFHyst", "CFThreshold", "CFPulse", "Kd", "Deadband", "sKp"})
        EXPECT_FALSE(bytes("fresh.dat").contains(QByteArray("\"") + key + "\"")) << key;
    // Loading it back shows no box, enables Upload, and sends only p10 and the closing u.
    fresh.cmdRetrieveFile->click();
    EXPECT_TRUE(prompts.boxes.isEmpty());
    EXPECT_TRUE(fresh.cmdUploadVKM->isEnabled());
    sent();
    fresh.cmdUploadVKM_Click();
    EXPECT_EQ(str(sent()), "p10 u");
}

// Every row read back, uploaded, saved, loaded into a fresh window and uploaded again goes
// out as the controller reported it, velocity and acceleration included.
TEST_F(OptionsFiles, EveryRowGoesOutAsItCameIn)
{
    // Velocity and acceleration appear as reported; the first 30 flags are marked so every row
    // uploads without the prompt.
    const auto uploadAll = [&](frmCal &w) {
        EXPECT_EQ(str(w.txtVelocity->text() + QLatin1Char('|') + w.txtAcc->text()), "32767.9999847412|32768.0000");
        std::fill_n(w.ChangedFlags.begin(), 30, true);
        w.SkipUploadPrompt = true;
        sent();
        w.cmdUploadVKM_Click();
        EXPECT_EQ(str(sent()), "{255 [12 ]3 @40 z85 p12.5 d3 e4 i0.1 j100 v2147483647 a2147483647  N255  K0  X255 Y3 W36 L12345 ^7 ?3 #50 ~20 u");
    };
    frmCal &w = open();
    // Token and value pairs as the controller reports them.
    const QStringList tokens = QStringLiteral(":ifo 1 :ifs 12 :ifh 3 :fo 40 :fp 85 :p 12.5 :r 3 :g 4 :i 0.1 :l 100 :ac 1 :eh 0 :dbs 1 :db 3 "
                                              ":dbt 36 :skp 12345 :skd 7 :ski 50 :sdi 3 :sil 20 :v 2147483647 :c 2147483647").split(u' ');
    for (int i = 0; i + 1 < tokens.size(); i += 2)
        ASSERT_TRUE(OptionRows::readBack(tokens[i], tokens[i + 1], parser())) << str(tokens[i]);
    uploadAll(w);
    prompts.chosenFile = path("rows.dat");
    w.cmdSaveFile->click();
    EXPECT_EQ(boxTexts(), QStringList());
    // The file keeps the value to full precision, more digits than the box shows.
    for (const char *key : {"Velocity", "Acc"})
        EXPECT_TRUE(bytes("rows.dat").contains(QStringLiteral("\"%1\",\"32767.9999847412109375\"\r\n").arg(QLatin1String(key)).toLatin1())) << key;
    frmCal &again = open(); // the first window is gone
    // Loads the same chosen file, so the fresh window's upload must match the first one's.
    again.cmdRetrieveFile->click();
    EXPECT_TRUE(prompts.boxes.isEmpty());
    uploadAll(again);
}

TEST_F(OptionsFiles, CalibrationFitsMarkedPointsAndUploadsTheCoefficients)
{
    frmCal &w = open();
    sent();
    // A thousands separator is refused as reference temperature.
    w.txtRefTemp->setText(QStringLiteral("1,000")); // no plain number
    w.cmdCalMark->click();
    w.txtRefTemp->setText(QStringLiteral("1"));
    // A valid reference but no raw readings yet: a type-mismatch error and no point added.
    w.cmdCalMark->click(); // no raw readings yet
    // Enabled by hand to show that Calibrate still refuses with fewer than two points.
    w.cmdCalibrate->setEnabled(true);
    w.cmdCalibrate->click();
    EXPECT_EQ(w.CalPointCount, 0);
    EXPECT_EQ(boxTexts(), (QStringList{QStringLiteral("Invalid reference temperature."),
                                       QStringLiteral("Error number: 13 Type mismatch"),
                                       QStringLiteral("Error:  A minimum of two points is required to calculate the coefficients.")}));

    // Two marks while no raw reading changes: no result at all, and Upload stays disabled.
    prompts.boxes.clear();
    // Two marks with the same readings: no line can be fitted for any sensor, so every result
    // shows the no-fit texts and Upload stays disabled.
    for (const char *reference : {"20", "30"}) {
        for (const auto &[label, raw] : {std::pair{"lblTemp_5", "512"}, {"lblTemp_4", "500"}, {"lblTemp_3", "505"}})
            parser().setText(QString::fromLatin1(label), QString::fromLatin1(raw));
        w.txtRefTemp->setText(QString::fromLatin1(reference));
        w.cmdCalMark->click();
    }
    w.cmdCalibrate->click();
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(str(QStringList{w.lblCalScope[s]->text(), w.lblCalInt[s]->text(), w.lblR2[s]->text()}.join(u'|')), "No fit:|raw reading|unchanged");
    EXPECT_FALSE(w.cmdCalUpload->isEnabled());
    w.cmdCalUpload->click();
    EXPECT_EQ(str(sent()), "");
    EXPECT_TRUE(prompts.boxes.isEmpty());
    // Resets the count so the next marks start from point 1.
    w.CalPointCount = 0;

    // Ambient 100, 200, 300 against -5, 3, 10; the primary sensor reads the same throughout.
    const char *raw[] = {"100", "200", "300"}, *reference[] = {"-5", "3", "10"};
    w.cmdCalibrate->setEnabled(false);
    for (int k = 0; k < 3; ++k) {
        parser().setText(QStringLiteral("lblTemp_5"), QString::fromLatin1(raw[k]));
        parser().setText(QStringLiteral("lblTemp_4"), QStringLiteral("50"));
        parser().setText(QStringLiteral("lblTemp_3"), QString::number(k * 2));
        w.txtRefTemp->setText(QString::fromLatin1(reference[k]));
        w.cmdCalMark->click();
        // Calibrate is enabled from the second point on.
        EXPECT_EQ(w.cmdCalibrate->isEnabled(), k > 0);
    }
    EXPECT_EQ(str(w.lblCalPoints->text()), "3");
    w.cmdCalibrate->click();
    EXPECT_EQ(str(w.lblCalScope[0]->text()), ".075000");
    EXPECT_EQ(str(w.lblCalInt[0]->text()), "-12.333333");
    EXPECT_EQ(str(w.lblR2[0]->text()), "0.998521");
    // The primary sensor has no line to fit: no result, and nothing uploaded for it.
    EXPECT_EQ(str(QStringList{w.lblCalScope[1]->text(), w.lblCalInt[1]->text(), w.lblR2[1]->text()}.join(u'|')), "No fit:|raw reading|unchanged");
    EXPECT_TRUE(w.cmdCalUpload->isEnabled());

    prompts.boxes.clear();
    w.cmdCalUpload->click();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Upload new coefficients to the VKM?")});
    // A and D carry the ambient slope and intercept, C and F the secondary ones; the primary, with
    // no fit, sends none.
    EXPECT_EQ(str(sent()), "A0.0750000 C3.7500000 D-12.3333333 F-4.8333333 ");

    // A coefficient beyond the controller's field sends none of them.
    const double kept = std::exchange(w.CalCoefficients[1][2], 40000.0);
    w.cmdCalUpload->click(), w.CalCoefficients[1][2] = kept;
    EXPECT_EQ(str(sent()), "");
    EXPECT_EQ(str(boxTexts().last()), "\"Intercept\" of \"Secondary\" (Results) must be a number from -32768 to 32767.99.  Nothing was uploaded.");

    // A fit that fails (a reading beyond what its squares hold) changes no coefficient.
    prompts.boxes.clear();
    // Squaring 1e308 overflows, so the fit fails and keeps the previous results.
    parser().setText(QStringLiteral("lblTemp_4"), QStringLiteral("1e308"));
    w.txtRefTemp->setText(QStringLiteral("20"));
    w.cmdCalMark->click();
    w.cmdCalibrate->click();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Error number: 6 Overflow: \"Slope\" of \"Primary\" (Results); no coefficient was changed")});
    EXPECT_EQ(str(w.lblCalScope[0]->text()), ".075000");
    // The failed mark added a fourth point; back at 3, the upload sends the same coefficients.
    w.CalPointCount = 3;
    w.cmdCalUpload->click();
    EXPECT_EQ(str(sent()), "A0.0750000 C3.7500000 D-12.3333333 F-4.8333333 ");

    w.cmdRetrieveCoef->click();
    EXPECT_EQ(str(sent()), "l");

    // The table holds 101 points; the next Mark leaves the count.
    w.CalPointCount = 100;
    w.cmdCalMark->click();
    EXPECT_EQ(str(w.lblCalPoints->text()), "101");
    prompts.boxes.clear();
    w.cmdCalMark->click();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Error number: 9 Subscript out of range")});
    EXPECT_EQ(w.CalPointCount, 101);

    // The port gone under the upload: the first coefficient not sent is named.
    prompts.boxes.clear();
    // The port vanishes while the confirm box is up, so the first coefficient, A, is named.
    prompts.answer = [&](const MessageBoxRequest &) { return sim.vanish(), int(vbconst::vbOK); };
    w.cmdCalUpload->click();
    prompts.answer = nullptr;
    EXPECT_EQ(boxTexts(), (QStringList{QStringLiteral("Upload new coefficients to the VKM?"),
                                       QStringLiteral("Error:  The upload stopped at the coefficient \"A\": it and what "
                                                      "follows it did not reach the VKM.")}));
}

TEST_F(OptionsFiles, CoefficientFileKeepsTheCurrentCoefficients)
{
    frmCal &w = open();
    // Only the second sensor's labels are set, so T2 holds them and T1 writes empty strings.
    parser().setText(QStringLiteral("lblSlope_1"), QStringLiteral("0.50000"));
    parser().setText(QStringLiteral("lblInt_1"), QStringLiteral("1.25000"));
    prompts.chosenFile = path("c.dat");
    w.cmdSaveCoef->click();
    const QList<QByteArray> lines = bytes("c.dat").split('\n');
    // Four CRLF records give five pieces when split on LF.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\"date\",\"\\d\\d-\\d\\d-\\d{4}\",\"\\d\\d:\\d\\d:\\d\\d\"\r$"))
                    .match(QString::fromLatin1(lines[0])).hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(lines[1].toStdString(), "\"T1\",\"\",\"\"\r");
    EXPECT_EQ(lines[2].toStdString(), "\"T2\",\"0.50000\",\"1.25000\"\r");

    // Loaded all or none: a value that cannot be read or a record cut short changes nothing.
    // loaded and labels: the slopes of T1 to T3, then their intercepts.
    struct Case { const char *content; const char *box; double loaded[6]; const char *labels[6]; };
    // The date line and lowercase "t1" load nothing; an unquoted value after a space is read;
    // empty fields load 0 with an empty label; sensors absent from the file keep 7 and "a".
    const Case cases[] = {
        {"\"date\",\"x\",\"y\"\r\n\"t1\",\"9\",\"9\"\r\n\"T2\",\"12.50000\", 0.0012\r\n", nullptr,
         {7, 12.5, 7, 7, 0.0012, 7}, {"a", "12.50000", "a", "a", "0.0012", "a"}},
        // An empty field at a line end stays in its record, and is 0.
        {"T1,,\r\nT2,1.5,2.5\r\n", nullptr, {0, 1.5, 7, 0, 2.5, 7}, {"", "1.5", "a", "", "2.5", "a"}},
        {"T3,-5,150\r\n", nullptr, {7, 7, -5, 7, 7, 150}, {"a", "a", "-5", "a", "a", "150"}},
        {"\"T2\",\"1,000\",\"1e3\"\r\n", "Invalid value for \"T2\": 1,000.  \"Slope\" of \"Primary\" (Results) must be a number from -32768 to 32767.99.  No coefficient was loaded.", {}, {}},
        // Refused: every coefficient and label keeps its 7 and "a".
        {"\"T3\",\"4\",\"5\"\r\n\"T1\",\"1e999\",\"2\"\r\n", "Invalid value for \"T1\": 1e999.  \"Slope\" of \"Ambient\" (Results) must be a number from -32768 to 32767.99.  No coefficient was loaded.", {}, {}},
        {"\"T1\",\"1\",\"1.2e-3\"\r\n", "Invalid value for \"T1\": 1.2e-3.  \"Intercept\" of \"Ambient\" (Results) must be a number from -32768 to 32767.99.  No coefficient was loaded.", {}, {}},
        {"\"T3\",\"-40000\",\"2\"\r\n", "Invalid value for \"T3\": -40000.  \"Slope\" of \"Secondary\" (Results) must be a number from -32768 to 32767.99.  No coefficient was loaded.", {}, {}},
        {"\"T2\",\"1\",\"2\"\r\n\"T3\",\"4\"\r\n", "Input past end of file.  No coefficient was loaded.", {}, {}},
        {"\"T2\",\"+1\",\"2\"\r\n", "Invalid value for \"T2\": +1.  \"Slope\" of \"Primary\" (Results) must be a number from -32768 to 32767.99.  No coefficient was loaded.", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        for (int i = 0; i < 6; ++i) {
            // The sentinels 7 and "a" show which coefficients and labels a load changed.
            w.CalCoefficients[i / 3][i % 3] = 7;
            (i < 3 ? w.lblCalScope : w.lblCalInt)[i % 3]->setText(QStringLiteral("a"));
        }
        w.cmdCalUpload->setEnabled(false);
        prompts.boxes.clear();
        write("c.dat", c.content);
        w.cmdLoad->click();
        EXPECT_EQ(boxTexts(), c.box ? QStringList{QString::fromLatin1(c.box)} : QStringList());
        EXPECT_EQ(w.cmdCalUpload->isEnabled(), c.box == nullptr);
        for (int i = 0; i < 6; ++i) {
            EXPECT_DOUBLE_EQ(w.CalCoefficients[i / 3][i % 3], c.box ? 7 : c.loaded[i]) << i;
            EXPECT_EQ(str((i < 3 ? w.lblCalScope : w.lblCalInt)[i % 3]->text()), c.box ? "a" : c.labels[i]) << i;
        }
    }

    // A 20-byte limit stops the coefficient save partway.
    expectFullDiskKeeps(w.cmdSaveCoef, "c.dat", 20);

    prompts.boxes.clear();
    // A path in a folder that does not exist: only the create error, with no old file to keep.
    prompts.chosenFile = path("nowhere/c.dat");
    w.cmdSaveCoef->click();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Unable to create file.")});
}
