/*
 * Builds the shared setup dialog's controls, keeps the driver key open from
 * openKeyAndReadLinkSettings until destruction, and carries out OK's link and settings changes.
 * showLinkSettings fills the port list from the module values. storeLinkSettings first moves the
 * shared serial link through a LinkPortChange, then writes each value with store and takes it into
 * use only once it is saved. allSaved shows a failed write in a box. refuseDuringUpload throws
 * while a firmware upload is in progress, before showFresh builds any dialog.
 */
#include "drivers/DriverSetupDialog.h"

#include "link/LinkPortChange.h"
#include "link/ModuleState.h"
#include "link/Serial.h"
#include "platform/Controls.h"
#include "platform/UserPrompts.h"
#include "platform/VbError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

namespace {

// Also the upper bound a stored port must respect to be selected; ports above it cannot be chosen.
constexpr int PortCount = 20;

} // namespace

DriverSetupDialog::DriverSetupDialog(const QString &name, const QString &caption, const QString &title,
                                     QWidget *parent)
    : OkCancelDialog(parent)
{
    setObjectName(name);
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(true);

    Label2 = NewControl<QLabel>(this, "Label2", title);
    QFont titleFont = Label2->font();
    titleFont.setBold(true);
    Label2->setFont(titleFont);
    Label1 = NewControl<QLabel>(this, "Label1", QStringLiteral("COM Port"));
    cmbPorts = NewControl<QComboBox>(this, "cmbPorts");
    Check1 = NewControl<QCheckBox>(this, "Check1", QStringLiteral("Launch control console"));
    cmdOK->setDefault(true);

    auto *port = new QHBoxLayout;
    port->addWidget(Label1);
    port->addWidget(cmbPorts);
    port->addStretch();
    m_body = new QVBoxLayout;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label2);
    layout->addLayout(port);
    layout->addWidget(Check1);
    layout->addLayout(m_body);
    // m_body sits between the console option and the button row, so controls a dialog adds go
    // there.
    layout->addLayout(buttonRow());

}

DriverSetupDialog::~DriverSetupDialog()
{
    // m_key is only valid when the open succeeded, so a failed open closes nothing.
    if (m_keyOpen)
        RegCloseKey(m_key);
}

void DriverSetupDialog::openKeyAndReadLinkSettings()
{
    // When this fails, m_keyOpen stays false: reads are skipped and store passes every value
    // without writing it.
    m_keyOpen = RegOpenKeyEx(HKEY_LOCAL_MACHINE, DriverKeyPath, 0, SettingsKeyAccess, &m_key) == ERROR_SUCCESS;
    readSetting(QStringLiteral("PORT"));
    readSetting(QStringLiteral("ControlConsole"));
}

void DriverSetupDialog::readSetting(const QString &name)
{
    if (m_keyOpen)
        ReadDriverSetting(m_key, name);
}

void DriverSetupDialog::showLinkSettings()
{
    for (int n = 1; n <= PortCount; ++n)
        cmbPorts->addItem(QStringLiteral("COM%1").arg(n));
    const int16_t port = Module().link.PortNumber;
    // A stored port of 5 selects index 4 ("COM5"); 0 or 21 falls back to index 0 ("COM1").
    cmbPorts->setCurrentIndex(port >= 1 && port <= PortCount ? port - 1 : 0);
    Check1->setChecked(Module().link.ControlConsole != 0);
}

bool DriverSetupDialog::storeLinkSettings(SettingsWrite &write)
{
    ModuleState::Link &link = Module().link;
    // Index 0 is port 1.
    const int16_t port = int16_t(cmbPorts->currentIndex() + 1);
    // The link goes on the chosen port first (closed and reopened when it was open, even on
    // the same number), so that the port stored is always one the link is on.
    std::optional<LinkPortChange> move;
    try {
        // Without a shared link, nothing moves and the port is still written.
        if (link.SharedSerial)
            move.emplace(*link.SharedSerial, port, false);
    } catch (const VbError &e) { // the port does not open, or a firmware upload owns the line
        MsgBox(e.description(), vbconst::vbOKOnly | vbconst::vbExclamation);
        return false;
    }
    // The console value is written and taken into use even when the port write below fails.
    const int16_t console = Check1->isChecked() ? 1 : 0;
    if (store(write, QStringLiteral("ControlConsole"), REG_DWORD, console))
        link.ControlConsole = console;
    if (!store(write, QStringLiteral("PORT"), REG_DWORD, port)) {
        // An unsaved port puts the link back and leaves PortNumber and Absolute as they were.
        // Unlike a port that cannot open, this still returns true.
        if (move)
            move->undo();
        return true;
    }
    link.PortNumber = port;
    Module().settings.Absolute = true;
    return true;
}

bool DriverSetupDialog::store(SettingsWrite &write, const QString &name, DWORD type, const QVariant &value) const
{
    // Without a key, this returns true without writing, so the caller updates the module value
    // alone.
    return !m_keyOpen || write.put(name, int32_t(type), value);
}

bool DriverSetupDialog::allSaved(const SettingsWrite &write)
{
    if (write.failed())
        MsgBox(write.failure(), vbconst::vbOKOnly | vbconst::vbExclamation);
    return !write.failed();
}

void DriverSetupDialog::refuseDuringUpload()
{
    // Its modal loop would hold up the boot loader, and its OK could not move the link.
    if (Module().tools.FlashInProgress)
        throw Serial::UploadOwnsPort();
}
