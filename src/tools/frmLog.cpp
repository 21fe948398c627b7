/*
 * Sets up data logging in a modal dialog. The user picks a sampling interval with a line edit
 * paired to a spin box, picks the target file through a save prompt, and picks which channels to
 * log with one check box per DataLog channel. Start Log checks the interval, then the channels,
 * then the file name. It then opens the file and writes the header. Only after that does it store
 * the interval, the file number and the active flag in the module's tools state, start the log
 * timer and accept. A refusal before that point leaves the tools state alone, except for the
 * channel flags, which are written as soon as the interval passes.
 */
#include "tools/frmLog.h"

#include "link/FieldRange.h"
#include "link/HandlerError.h"
#include "link/ModuleState.h"
#include "platform/Controls.h"
#include "platform/DataFolder.h"
#include "platform/UpDown.h"
#include "platform/UserPrompts.h"
#include "platform/Vb.h"
#include "platform/VbFiles.h"
#include "tools/DataLog.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Upper bound for a typed interval, so the text field accepts values well past the spin box's
// 3600-second top.
constexpr double MaxIntervalSeconds = 86400; // a day

// Used by the row label and by both refusal messages, so the quoted field name always matches what
// the user sees.
const QString IntervalCaption = QStringLiteral("Sample Interval (sec)");

// The timer fires twice per interval; a period beyond the timer's range is held at its top.
uint32_t TimerPeriod(int32_t intervalSeconds)
{
    // Seconds times 500 gives half the interval in milliseconds, computed in 64 bits so the
    // product cannot wrap. For example 30 s gives 15000 ms, and the 86400 s bound gives 43200000
    // ms, far below INT32_MAX.
    return uint32_t(std::min<int64_t>(int64_t(intervalSeconds) * 500, INT32_MAX));
}

} // namespace

frmLog::frmLog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLog"));
    setWindowTitle(QStringLiteral("Data Logging Setup"));

    // Starts at 30 to agree with the spin box's initial value below.
    txtInterval = NewControl<QLineEdit>(this, "txtInterval", QStringLiteral("30"));
    txtInterval->setToolTip(QStringLiteral("Set the sampling interval"));
    UpDown1 = NewControl<UpDown>(this, "UpDown1");
    UpDown1->setToolTip(QStringLiteral("Adjust the sampling interval"));
    UpDown1->setRange(1, 3600);
    UpDown1->setValue(30);
    UpDown1->setBuddy(txtInterval);
    // Each spin box change overwrites the text, so a hand-typed value is replaced as soon as the
    // arrows are used.
    connect(UpDown1, &QSpinBox::valueChanged, this, [this](int v) { txtInterval->setText(QString::number(v)); });
    connect(UpDown1, &UpDown::buddyRefused, this, [this] {
        // The refusal shows the spin box's own limits (1 to 3600), not the wider limits that Start
        // Log accepts.
        MsgBox(FieldRange{double(UpDown1->minimum()), double(UpDown1->maximum())}.refusal(FieldRange::quoted(IntervalCaption)));
    });

    txtFileName = NewControl<QLineEdit>(this, "txtFileName");
    cmdBrowse = NewControl<QPushButton>(this, "cmdBrowse", QStringLiteral("Browse"));

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(IntervalCaption, this), 0, 0);
    grid->addWidget(txtInterval, 0, 1);
    grid->addWidget(UpDown1, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("File Name:"), this), 1, 0);
    grid->addWidget(txtFileName, 1, 1);
    grid->addWidget(cmdBrowse, 1, 2);

    auto *boxes = new QVBoxLayout;
    for (size_t i = 0; i < DataLog::Channels.size(); ++i) {
        const DataLog::Channel &c = DataLog::Channels[i];
        // One box per channel, in DataLog::Channels order; cmdStart_Click relies on
        // channelBoxes[i] matching Channels[i].
        channelBoxes[i] = NewControl<QCheckBox>(this, c.box, QString::fromLatin1(c.caption));
        channelBoxes[i]->setChecked(true);
        boxes->addWidget(channelBoxes[i]);
    }

    cmdStart = NewControl<QPushButton>(this, "cmdStart", QStringLiteral("Start Log"));
    cmdCancel = NewControl<QPushButton>(this, "cmdCancel", QStringLiteral("Cancel"));
    // Turning off autoDefault keeps Start Log and Browse from becoming the default button when
    // they take focus, so Enter does not click them implicitly.
    cmdStart->setAutoDefault(false);
    cmdBrowse->setAutoDefault(false);

    auto *column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addLayout(boxes);
    column->addLayout(ButtonRow({cmdStart, cmdCancel}));

    connect(cmdBrowse, &QPushButton::clicked, this, &frmLog::cmdBrowse_Click);
    connect(cmdStart, &QPushButton::clicked, this, &frmLog::cmdStart_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLog::cmdCancel_Click);
}

void frmLog::cmdBrowse_Click()
{
    FileDialogRequest request;
    request.initialDir = DataFolder::path();
    request.defaultSuffix = QStringLiteral("csv"); // what the filter shows
    request.filter = QStringLiteral("Text Files (*.csv)|*.csv|All Files (*.*)|*.*");
    request.filterIndex = 1;
    request.confirmOverwrite = false; // the question below is the only one
    const auto chosen = UserPrompts::current().saveFile(request);
    if (!chosen)
        return;
    // Cancel on an existing file keeps the previous name; OK takes the chosen path. The file is
    // not touched until Start Log.
    if (QFileInfo::exists(*chosen)
        && MsgBox(QStringLiteral("This file already exists.  Overwrite old file?"),
                  vbconst::vbOKCancel | vbconst::vbQuestion, QStringLiteral("VKM")) == vbconst::vbCancel)
        return;
    txtFileName->setText(*chosen);
}

void frmLog::cmdStart_Click()
{
    // The shared tools state that the running logger reads; every field but the channel flags is
    // written only once the header is on disk.
    ModuleState::Tools &t = Module().tools;
    try {
        // A whole number of seconds after rounding: one that rounds to 0 would give the timer
        // no period.
        const FieldRange range{0.5, MaxIntervalSeconds, false, true};
        const std::optional<double> interval = range.take(txtInterval->text());
        if (!interval) {
            MsgBox(QStringLiteral("Invalid interval.  ") + range.refusal(FieldRange::quoted(IntervalCaption)));
            return;
        }
        // CLng rounds to whole seconds, for example 2.7 becomes 3.
        const int32_t seconds = vb::CLng(*interval);
        bool any = false;
        for (size_t i = 0; i < DataLog::Channels.size(); ++i) {
            // The flag is set through a member pointer held by each channel entry; the flags are
            // stored even if a later check refuses the start.
            t.*DataLog::Channels[i].flag = channelBoxes[i]->isChecked();
            any = any || channelBoxes[i]->isChecked();
        }
        if (!any) {
            MsgBox(QStringLiteral("No parameters have selected for logging."));
            return;
        }
        // A name made only of spaces counts as empty.
        if (txtFileName->text().trimmed().isEmpty()) {
            MsgBox(QStringLiteral("The log file name is empty.  Choose a file with Browse or type its name."));
            return;
        }
        // Logging starts only with its header on disk: records without one (a full disk)
        // would be a file no reader can take apart.
        const int16_t number = VbFiles::FreeFile();
        try {
            VbFiles::Open(number, txtFileName->text(), VbFiles::Mode::Output);
            VbFiles::Print(number, DataLog::HeaderText());
        } catch (const VbError &e) {
            // The number is closed whether Open or Print threw, so a failed start leaves no file
            // number held.
            VbFiles::Close(number);
            MsgBox(QStringLiteral("Error opening log file.  \"%1\": %2.").arg(txtFileName->text(), e.description()));
            return;
        }
        // Only here does logging become active: the interval, the file number and the flag are
        // stored together, just before the timer starts.
        t.LogInterval = seconds;
        t.LogFileNumber = number;
        t.LoggingActive = true;
        DataLog::StartLogTimer(TimerPeriod(seconds));
        accept();
    } catch (const std::exception &e) {
        // Any other error is reported and the dialog stays open, so the user can correct the input
        // and try again.
        ShowHandlerError(e);
    }
}

void frmLog::cmdCancel_Click()
{
    // Cancel changes no logging state.
    reject();
}
