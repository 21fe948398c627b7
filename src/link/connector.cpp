#include "link/connector.h"

#include "link/ModuleState.h"
#include "link/Serial.h"
#include "platform/AutomationServer.h"
#include "platform/ClockTimer.h"
#include "platform/PostedBoxes.h"
#include "platform/SystemTimer.h"
#include "platform/VbError.h"
#include "platform/VbFiles.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

void createSharedSerial()
{
    try {
        Module().link.SharedSerial = std::make_shared<Serial>();
    } catch (...) {
        // The next holder tries again.
    }
}

std::vector<QPointer<QWidget>> &windowsToEnd()
{
    static std::vector<QPointer<QWidget>> windows;
    return windows;
}

// How often an end under way looks whether the windows have closed.
constexpr int EndCheckMs = 100;
ClockTimer *endCheck = nullptr;
bool closingWindows = false;

// Closes each window still shown, as the operator would; true once none is shown any more
// and no box waits to be said. A close that is still asking (its box is up) is not repeated.
bool proceduresEnded()
{
    if (closingWindows)
        return false;
    closingWindows = true;
    bool ended = true;
    for (const QPointer<QWidget> &window : std::vector<QPointer<QWidget>>(windowsToEnd())) {
        if (window && window->isVisible())
            window->close();
        // A run still on the stack closes its window once it has stopped; an upload is never cut.
        if (window && window->isVisible())
            ended = false;
    }
    closingWindows = false;
    return ended && !PostedBoxes::Waiting();
}

[[noreturn]] void endNow()
{
    ModuleState &m = Module();
    m.link.SharedSerial.reset();
    VbFiles::Close(m.tools.LogFileNumber);
    if (m.tools.LogTimerId != 0) {
        SystemTimer::KillTimer(static_cast<uint32_t>(m.tools.LogTimerId));
        m.tools.LogTimerId = 0;
    }
    m.thesky.TheSky.reset();
    m.thesky.TheSkyTelescope.reset();
    m.thesky.TheSkyFOVs.reset();
    m.thesky.TheSkyChart.reset();
    m.thesky.TheSkyUtils.reset();
    // The port is closed by now, so a program the bus starts for the next client can open it.
    AutomationServer::CloseAll();
    std::fflush(nullptr);
    ::_exit(0);
}

void checkEnd()
{
    if (Module().link.ClientCount != 0) { // a holder came meanwhile: it ends the process later
        endCheck->stop();
        return;
    }
    if (proceduresEnded())
        endNow();
}

} // namespace

void Main()
{
    createSharedSerial();
}

connector::connector()
{
    ModuleState &m = Module();
    // Refused rather than left uncounted: the count must never fall below the holders alive.
    if (m.link.ClientCount == INT16_MAX)
        throw VbError(6, QStringLiteral("Overflow: %1 objects already hold the link").arg(INT16_MAX));
    if (!m.link.SharedSerial) {
        createSharedSerial();
        m.thesky.ZELOffset = 0;
    }
    ++m.link.ClientCount;
}

connector::~connector()
{
    ModuleState &m = Module();
    if (m.link.ClientCount > 0)
        --m.link.ClientCount;
    if (m.link.ClientCount != 0)
        return;
    EndProcess();
}

std::shared_ptr<Serial> connector::Class() const
{
    return Module().link.SharedSerial;
}

void EndsBeforeProcess(QWidget *window)
{
    std::erase_if(windowsToEnd(), [](const QPointer<QWidget> &gone) { return !gone; });
    windowsToEnd().emplace_back(window);
}

void EndProcess()
{
    if (endCheck && endCheck->isActive())
        return; // already ending
    if (proceduresEnded())
        endNow();
    if (!endCheck) {
        endCheck = new ClockTimer(QCoreApplication::instance());
        QObject::connect(endCheck, &ClockTimer::timeout, checkEnd);
    }
    endCheck->start(EndCheckMs);
}
