#include "drivers/DriverDialogs.h"
#include "drivers/Focuser.h"
#include "drivers/FormLauncher.h"
#include "drivers/Rotator.h"
#include "drivers/Stepper.h"
#include "drivers/Temperature.h"
#include "link/AutomationRegistration.h"
#include "link/HandlerError.h"
#include "link/ModuleState.h"
#include "link/connector.h"
#include "platform/AutomationServer.h"
#include "platform/Headless.h"
#include "platform/GuardedApplication.h"
#include "windows/Forms.h"

#include <QTimer>

namespace {

// A program the bus started for a call that made no object (an introspection, a failed
// call) ends when no client has held it for this long. A create that comes while it ends
// is refused, never served by a program nobody can reach by name.
constexpr int UnclaimedEndMs = 10000;

void endIfUnheld()
{
    if (Module().link.ClientCount == 0)
        EndProcess();
}

} // namespace

int main(int argc, char **argv)
{
    Headless::ChooseForEnvironment(argc, argv);
    GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VKM"));
    QApplication::setApplicationVersion(QStringLiteral(VKM_VERSION));
    // The process lives until its last link holder ends it, not when a window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallHandlerErrorGuard();
    RegisterAutomationClasses();
    InstallDriverDialogs();
    DriverForms().ShowConsole = ShowConsoleForm;
    DriverForms().ShowMainWindow = ShowMainForm;
    Main();

    AutomationServer &server = AutomationServer::Session();
    server.RegisterClass(QStringLiteral("VUZA_VU.Focuser"), [] { return std::make_shared<Focuser>(); });
    server.RegisterClass(QStringLiteral("VUZA_VU.Rotator"), [] { return std::make_shared<Rotator>(); });
    server.RegisterClass(QStringLiteral("VUZA_VU.Temperature"), [] { return std::make_shared<Temperature>(); });
    server.RegisterClass(QStringLiteral("VUZA_VU.Stepper"), [] { return std::make_shared<Stepper>(); });
    // With the bus gone no client can come: what no window holds ends.
    QObject::connect(&server, &AutomationServer::busClosed, endIfUnheld);
    if (AutomationServer::StartedByBus())
        QTimer::singleShot(UnclaimedEndMs, &server, endIfUnheld);
    return QApplication::exec();
}
