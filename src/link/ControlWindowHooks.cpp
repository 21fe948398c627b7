/*
 * Lets the lower libraries reach the loaded control windows through one registry: the shared
 * serial link, sending through it, holding off rotator follow after a move, and showing the wrap
 * limit, preferring the main window over the console.
 */
#include "link/ControlWindowHooks.h"

#include "link/ModuleState.h"
#include "link/OperatorSend.h"
#include "link/Serial.h"
#include "platform/Held.h"

ControlWindowHooks &ControlWindows()
{
    // One registry for the whole program, built on the first call.
    static ControlWindowHooks hooks;
    return hooks;
}

std::shared_ptr<Serial> MainWindowLink()
{
    const MainWindowAccess *main = ControlWindows().Main;
    return main ? main->link() : nullptr;
}

Serial &ControlWindowLink()
{
    const ModuleState::Link &link = Module().link;
    if (!(link.MainFormOpen || link.ConsoleFormOpen))
        throw VbError::objectNotSet();
    return Held(link.SharedSerial);
}

bool SendThroughControlWindow(const QString &command)
{
    return OperatorSend::Send(&ControlWindowLink(), command);
}

void HoldOffFollow()
{
    ModuleState &m = Module();
    m.thesky.ZELOffset = 0;
    m.rotator.RotatorMovePending = true;
    const ControlWindowHooks &hooks = ControlWindows();
    // The console is used only when the main window is closed; either pointer may be null, so the
    // timer restart is skipped then.
    ControlWindowAccess *window = m.link.MainFormOpen ? static_cast<ControlWindowAccess *>(hooks.Main) : hooks.Console;
    if (window)
        window->RestartTimer3(2000);
}

void WrapLimitChanged()
{
    if (MainWindowAccess *main = ControlWindows().Main)
        main->ShowWrapLimit();
}
