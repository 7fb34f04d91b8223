// A small program for the exit test: starts the stand-in core (which the
// scenario in VELTRIN_STAND_IN_SCENARIO makes hang when asked to stop), then
// runs the application's exit sequence with the product's desktop (no
// window, no tray) and a watchdog of argv[2] milliseconds. Prints "exiting"
// before the sequence starts; returns 3 when the process outlived it.
#include "nimbrel/bridge/nimbrel_lib.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/common/app_path.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/core/core_launch.h"
#include "veltrin/core/core_service.h"
#include "veltrin/state/core_handler_cell.h"
#include "veltrin/state/global_state.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <qcoro/qcorotask.h>

using namespace veltrin;

namespace {

QCoro::Task<void> runExit(CoreController *controller, StateContainer *container, std::chrono::milliseconds watchdog) {
    try {
        auto bridge = NimbrelLib::instance().init();
        co_await bridge;
        auto starting = controller->start().result();
        co_await starting;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "core start failed: %s\n", error.what());
        QCoreApplication::exit(2);
        co_return;
    }
    auto system = container->controller(systemActionProvider);
    system->setExitTimeoutForTesting(watchdog);
    std::fputs("exiting\n", stdout);
    std::fflush(stdout);
    try {
        auto exiting = system->handleExit(false);
        co_await exiting;
    } catch (...) {
    }
    QCoreApplication::exit(3);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 1;
    installAppPathBelowForTesting(QString::fromLocal8Bit(argv[1]));
    const std::chrono::milliseconds watchdog(std::atoi(argv[2]));

    // The core, which ignores the request to terminate, would be given 10 s
    // before it is killed.
    auto launcher = std::make_shared<DirectCoreLauncher>(
        [] { return QCoreApplication::applicationDirPath() + QStringLiteral("/VeltrinCore"); },
        DirectCoreLauncher::kStopWait, std::chrono::seconds(10));
    const QString pipe = QStringLiteral("\\\\.\\pipe\\VeltrinCore_exit_%1").arg(QCoreApplication::applicationPid());
    CoreService service(CoreService::Parts{.resolver = std::make_shared<FixedCoreLauncherResolver>(launcher),
                                           .transportFactory = [pipe] { return IpcCoreTransport::create(pipe); },
                                           .timeouts = {},
                                           .events = nullptr});
    CoreController controller(service, [](const QString &) { return QByteArray(); });
    StateContainer container({coreHandlerProvider.overrideWithValue(&controller)});
    globalState().setContainer(&container);

    QTimer::singleShot(0, [&] { runExit(&controller, &container, watchdog); });
    return app.exec();
}
