/*
 * A modeless wizard dialog that moves through pages numbered by CurrentStep, with layOutPage
 * drawing each page. Entering the Upload page runs a FirmwareUpload with this dialog as its view,
 * and the result code chooses the success page or the error page. The dialog shares the module's
 * flash flags with the exchange and the main window's parser. Loading clears the acknowledgement
 * flags, while the result pages and the unload set them back to the state the exchange leaves.
 * While an upload runs, a close is refused and posted boxes are held. A thrown failure sends the
 * wizard back to the Confirm page rather than to an error page.
 */
#include "tools/frmFlash.h"

#include "link/connector.h"
#include "link/HandlerError.h"
#include "link/ModuleState.h"
#include "platform/Controls.h"
#include "platform/DataFolder.h"
#include "platform/PostedBoxes.h"
#include "platform/RunningHandler.h"
#include "platform/UserPrompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

// A QPointer becomes null once the dialog deletes itself on close (WA_DeleteOnClose), so
// showWindow then builds a new one.
QPointer<frmFlash> g_flash;

const QString RebootAdvice = QStringLiteral(
    "Please reboot the ORVA VKM by temporarily removing power and try uploading the firmware again.");

// The handlers report their own run-time failures.
template <typename F>
void handled(F &&handler)
{
    // A std::exception from a slot is shown and swallowed here, so it does not leave the slot into
    // the event loop.
    try {
        handler();
    } catch (const std::exception &e) {
        ShowHandlerError(e);
    }
}

} // namespace

frmFlash::frmFlash(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFlash"));
    setWindowTitle(QStringLiteral("Firmware Update Wizard"));
    EndsBeforeProcess(this); // never under an upload

    lblStep = NewControl<QLabel>(this, "lblStep");
    QFont title = lblStep->font();
    title.setBold(true);
    lblStep->setFont(title);
    lblInstructions = NewControl<QLabel>(this, "lblInstructions");
    lblInstructions->setWordWrap(true);
    lblInstructions->setMinimumSize(420, 120);
    lblInstructions->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    txtFileName = NewControl<QLineEdit>(this, "txtFileName");
    cmdBrowse = NewControl<QPushButton>(this, "cmdBrowse", QStringLiteral("Browse"));
    ProgBar1 = NewControl<QProgressBar>(this, "ProgBar1");
    ProgBar1->setRange(0, 100);
    cmdBack = NewControl<QPushButton>(this, "cmdBack", QStringLiteral("Back"));
    cmdNext = NewControl<QPushButton>(this, "cmdNext", QStringLiteral("Next"));
    cmdFinish = NewControl<QPushButton>(this, "cmdFinish", QStringLiteral("Finish"));
    cmdCancel = NewControl<QPushButton>(this, "cmdCancel", QStringLiteral("Cancel"));
    // In a QDialog, Enter presses the auto-default button that has focus; turning this off keeps
    // Enter from clicking Next, Cancel and the other buttons.
    for (QPushButton *button : {cmdBrowse, cmdBack, cmdNext, cmdFinish, cmdCancel})
        button->setAutoDefault(false);

    auto *file = new QHBoxLayout;
    file->addWidget(txtFileName, 1);
    file->addWidget(cmdBrowse);
    auto *column = new QVBoxLayout(this);
    column->addWidget(lblStep);
    column->addWidget(lblInstructions, 1);
    column->addLayout(file);
    column->addWidget(ProgBar1);
    column->addLayout(ButtonRow({cmdBack, cmdNext, cmdFinish, cmdCancel}));

    // The file row and the progress bar keep their room while hidden: one size for every page.
    for (QWidget *w : std::initializer_list<QWidget *>{txtFileName, cmdBrowse, ProgBar1}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    // The file row is shown only on the ChooseFile page and the bar only during the upload.
    txtFileName->hide();
    cmdBrowse->hide();
    ProgBar1->hide();

    connect(cmdNext, &QPushButton::clicked, this, &frmFlash::cmdNext_Click);
    connect(cmdBack, &QPushButton::clicked, this, &frmFlash::cmdBack_Click);
    connect(cmdFinish, &QPushButton::clicked, this, &frmFlash::cmdFinish_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmFlash::cmdCancel_Click);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmFlash::cmdBrowse_Click);
    connect(txtFileName, &QLineEdit::textChanged, this, &frmFlash::txtFileName_Change);

    // Runs in the constructor, so the Welcome page is laid out before the first show.
    Form_Load();
}

frmFlash *frmFlash::showWindow()
{
    // Reuses the live instance and only brings it to the front.
    if (!g_flash) {
        g_flash = new frmFlash;
        g_flash->setAttribute(Qt::WA_DeleteOnClose);
    }
    g_flash->show();
    g_flash->raise();
    return g_flash;
}

void frmFlash::Form_Load()
{
    handled([&] {
        CurrentStep = Welcome;
        // A step of 0 lays out the current page without moving.
        ChangeStep(0);
        // The same flag state that the exchange sets for itself before the handshake.
        Module().tools.FlashIgnoreAck = false;
        Module().tools.FlashAckFlag = false;
    });
}

void frmFlash::Form_Unload()
{
    ModuleState::Tools &flash = Module().tools;
    // Matches what the upload's scope guard leaves: no acknowledgement pending, acknowledgements
    // ignored, no flash in progress.
    flash.FlashAckFlag = false;
    flash.FlashIgnoreAck = true;
    flash.FlashInProgress = false; // else the main window's parser would drop every report
}

void frmFlash::closeEvent(QCloseEvent *event)
{
    // The exchange serves events, so a close can arrive in the middle of it; ignoring it keeps the
    // dialog, which is the upload's view and deletes itself on close, alive until run returns.
    if (m_uploading) {
        event->ignore();
        return;
    }
    Form_Unload();
    // Lets cmdCancel_Click, whose question serves events, see that the window has already closed.
    m_unloaded = true;
    event->accept();
}

void frmFlash::reject()
{
    // Routing Escape through close() sends it through closeEvent, so the upload check and
    // Form_Unload apply to it as well.
    close();
}

void frmFlash::ChangeStep(int16_t step)
{
    handled([&] {
        // Leaving ChooseFile hides the file row; its room is kept, so the page does not change
        // size.
        if (CurrentStep == ChooseFile) {
            txtFileName->hide();
            cmdBrowse->hide();
        }
        // The page is the old one plus the step: from Upload (3), a step of 1 gives Succeeded (4)
        // and a step of 2 gives Failed (5).
        CurrentStep = int16_t(CurrentStep + step);
        layOutPage();
    });
}

void frmFlash::layOutPage()
{
    switch (CurrentStep) {
    case Welcome:
        lblStep->setText(QStringLiteral("Welcome to the Firmware Upgrade Wizard"));
        lblInstructions->setText(QStringLiteral(
            "This wizard will guide you through upgrading the firmware on you ORVA Korvane.\n\r\n"
            "The most recent firmware can be downloaded from https://www.orva.example/firmware."));
        cmdBack->setEnabled(false);
        cmdFinish->setEnabled(false);
        break;
    case ChooseFile:
        txtFileName->show();
        cmdBrowse->show();
        cmdBack->setEnabled(true);
        cmdCancel->setEnabled(true); // back from a file the upload refused
        // txtFileName_Change below turns Next on for a name holding .S19 or .S2. An empty name
        // turns it off here.
        if (txtFileName->text().isEmpty())
            cmdNext->setEnabled(false);
        txtFileName_Change();
        cmdFinish->setEnabled(false);
        lblStep->setText(QStringLiteral("Choose Firmware File"));
        lblInstructions->setText(QStringLiteral(
            "Please type the path and file name of firmware upgrade file.  You can search the hard "
            "drive by pressing the 'Browse' button."));
        break;
    case Confirm:
        lblStep->setText(QStringLiteral("Complete Upgrade"));
        lblInstructions->setText(QStringLiteral(
            "You are now ready to upgrade the ORVA VKM firmware.  Once started, this process must be "
            "allowed to complete uninterrupted.  If for some reason the upgrade gets interrupted, the "
            "ORVA VKM will attempt to recover its last firmware.  If this is not possible then this "
            "will need to be repeated.\r\n\nTo continue press 'Next'"));
        break;
    case Upload:
        // This page has no static text: the whole exchange runs here, and runUpload itself moves
        // on to a result page.
        runUpload();
        break;
    case Succeeded:
    case Failed: {
        ProgBar1->hide();
        cmdFinish->setEnabled(true);
        ModuleState::Tools &flash = Module().tools;
        // Puts back the post-upload flag state, so acknowledgements that arrive late are ignored.
        flash.FlashIgnoreAck = true;
        flash.FlashAckFlag = false;
        if (CurrentStep == Succeeded) {
            lblStep->setText(QStringLiteral("Success"));
            lblInstructions->setText(QStringLiteral(
                "The ORVA VKM firmware has been upload successfully.\n\n\r"
                "Please reboot the ORVA VKM by temporarily removing power."));
            QApplication::beep();
        } else {
            lblStep->setText(QStringLiteral("Error Encountered"));
            // An unknown code gives empty text, and the last status text stays.
            if (const QString text = ErrorText(UploadErrorCode, m_portLost); !text.isEmpty())
                lblInstructions->setText(text);
            // Nothing reached the loader: another file may be chosen.
            cmdBack->setEnabled(UploadErrorCode == FirmwareUpload::FileNotOpened);
        }
        break;
    }
    default:
        break;
    }
}

void frmFlash::runUpload()
{
    // Reset first, so a run that throws leaves no stale code from an earlier attempt.
    UploadErrorCode = 0;
    lblStep->setText(QStringLiteral("Uploading Firmware"));
    lblInstructions->setText(QStringLiteral("Status:  Initializing"));
    cmdBack->setEnabled(false);
    cmdCancel->setEnabled(false);
    cmdNext->setEnabled(false);
    ProgBar1->show();
    ProgBar1->setValue(0);
    const RunningHandler running(this);
    try {
        m_uploading = true;
        // Clears the flag whether run returns or throws, so the window can be closed afterwards.
        const auto done = qScopeGuard([this] { m_uploading = false; });
        const PostedBoxes::Hold boxesWait; // a box opened inside the exchange would stall the loader
        FirmwareUpload upload(*this, Timings);
        UploadErrorCode = upload.run(txtFileName->text());
        // Kept for the error page's port-lost text (code 7).
        m_portLost = upload.PortLostText;
    } catch (const std::exception &e) {
        // No error page says what went wrong (the main window went, the port closed): back
        // to the confirm page, from where the operator can try again or leave.
        CurrentStep = Confirm;
        ProgBar1->hide();
        layOutPage();
        for (QPushButton *button : {cmdBack, cmdNext, cmdCancel})
            button->setEnabled(true);
        ShowHandlerError(e);
        return;
    }
    // Code 0 steps from Upload to Succeeded; any other code steps two pages, to Failed.
    ChangeStep(UploadErrorCode == 0 ? 1 : 2);
}

QString frmFlash::ErrorText(int16_t code, const QString &portLost)
{
    // Indexed by code - 1 in the order of FirmwareUpload's Error values: 1 is no response, 7 is
    // port lost.
    static const char *const names[] = {
        "NO RESPONSE DURING INITIALIZATION", "PROGRAMMING VOLTAGE NOT PRESENT",  "UNABLE TO ERASE FLASH",
        "FIRMWARE FILE NOT USABLE",          "ERROR WHILE SENDING FIRMWARE LINE", "TIMED OUT WAITING FOR PROGRAM HANDSHAKE",
        "COMMUNICATIONS PORT LOST",
    };
    const QString persists = QStringLiteral("  If this error persists please contact ORVA for repair.");
    const QString corrupt = QStringLiteral("  This error can be caused by a corrupt firmware file.");
    // Matches names entry for entry; the last entry starts with the upload's own account of which
    // port closed and when.
    const QString advice[] = {
        RebootAdvice,
        QStringLiteral("This may be indicative of hardware damage.  If this error continues please contact ORVA for repair."),
        RebootAdvice + persists,
        QStringLiteral("Nothing was sent to the ORVA VKM and its firmware was not changed.  Press 'Back' to choose another file."),
        QStringLiteral("This may be indicative of a corrupt firmware file."),
        RebootAdvice + corrupt,
        portLost + QStringLiteral("  Reconnect the ORVA VKM.  ") + RebootAdvice,
    };
    // 0 (success) and any code outside the enum give no text.
    if (code < 1 || code > 7)
        return QString();
    // For example, code 3 gives the code line, then the erase-failure name, then the reboot advice
    // with the repair sentence appended.
    return QStringLiteral("The firmware upload was terminated with an error code: %1\n\n\r%2\n\r%3")
        .arg(code)
        .arg(QLatin1String(names[code - 1]), advice[code - 1]);
}

void frmFlash::cmdNext_Click()
{
    ChangeStep(1);
}

void frmFlash::cmdBack_Click()
{
    // From the error page of a file that sent nothing, back to choosing the file.
    ChangeStep(CurrentStep == Failed ? int16_t(ChooseFile - Failed) : int16_t(-1));
}

void frmFlash::cmdFinish_Click()
{
    // Goes through closeEvent, so Form_Unload runs, or nothing happens while an upload is running.
    close();
}

void frmFlash::cmdCancel_Click()
{
    const RunningHandler running(this); // the question serves events: the window may close
    handled([&] {
        // If the window closed while the question was open, m_unloaded is set and close is not
        // called a second time.
        if (MsgBox(QStringLiteral("Cancel firmware upgrade?"), vbconst::vbOKCancel | vbconst::vbQuestion,
                   QStringLiteral("ORVA"))
                == vbconst::vbOK
            && !m_unloaded)
            close();
    });
}

void frmFlash::cmdBrowse_Click()
{
    FileDialogRequest request;
    request.filter = QStringLiteral("S19 File (*.S19; *.S2)|*.s19;*.s2");
    request.fileName = QStringLiteral("ORVA.s19");
    // If the data folder cannot be found, the failure is shown and the dialog opens without a
    // starting folder.
    handled([&] { request.initialDir = DataFolder::path(); });
    std::optional<QString> chosen;
    // chosen stays empty when the dialog is dismissed or when opening it throws.
    handled([&] { chosen = UserPrompts::current().openFile(request); });
    // Dismissing the dialog leaves the name as it was.
    if (chosen)
        txtFileName->setText(*chosen);
}

void frmFlash::txtFileName_Change()
{
    const QString name = txtFileName->text();
    // The check is a case-insensitive contains, not an ends-with, so "a.s19.bak" also enables
    // Next. This handler only ever enables the button.
    if (CurrentStep == ChooseFile
        && (name.contains(QLatin1String(".S19"), Qt::CaseInsensitive) || name.contains(QLatin1String(".S2"), Qt::CaseInsensitive)))
        cmdNext->setEnabled(true);
}

void frmFlash::setStatus(const QString &text)
{
    // Called by the upload for each status it reports; the instruction label doubles as the status
    // line.
    lblInstructions->setText(text);
}

void frmFlash::setProgress(int percent)
{
    ProgBar1->setValue(percent);
}

// Paints what changed now, also where no events are served.
void frmFlash::redraw()
{
    // Delivers this widget's pending repaint requests at once, because most of the upload's waits
    // process no events.
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
}
