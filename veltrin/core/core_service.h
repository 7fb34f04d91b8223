#pragma once

// The core handler of the desktop build (every typed operation of
// CoreHandlerInterface runs over its raw call): the process-wide owner of the core
// lifecycle (with the launch policy behind its resolver), the RPC client
// over the lifecycle's transport binding, and the link that turns a lost
// core session into a crash event.
#include "veltrin/core/core_events.h"
#include "veltrin/core/core_handler.h"
#include "veltrin/core/core_lifecycle.h"
#include "veltrin/core/core_rpc_client.h"

#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

class CoreService : public CoreHandlerInterface {
public:
    // The parts a service is made of; `coreService()` uses the defaults.
    struct Parts {
        std::shared_ptr<CoreLauncherResolver> resolver;
        DesktopCoreLifecycle::TransportFactory transportFactory;
        DesktopCoreTimeouts timeouts;
        CoreEventManager *events = nullptr; // crash events go here
    };

    explicit CoreService(Parts parts);
    ~CoreService() override;
    CoreService(const CoreService &) = delete;
    CoreService &operator=(const CoreService &) = delete;

    // The raw call: the result, or none when no answer came (or a null
    // answer). Raises CoreMethodException; after `close`, "Core RPC client
    // is closed".
    QCoro::Task<std::optional<CoreResult>> invokeMethod(CoreMethod method, std::optional<Json> arguments = std::nullopt,
                                                        std::optional<std::chrono::microseconds> timeout = std::nullopt,
                                                        CoreResultKind kind = CoreResultKind::any) override;

    CoreLifecycleFuture start() { return lifecycle_->start(); }
    CoreLifecycleFuture restart() { return lifecycle_->restart(); }
    // Closes the lifecycle, then the client, then ends the crash link; every
    // call returns the first call's future.
    CoreLifecycleFuture close();

    DesktopCoreLifecycle &lifecycle() { return *lifecycle_; }
    CoreRpcClient &client() { return *client_; }

    // The crash text of a lost session: its crash headline, else its
    // cause's text, else "core done".
    static QString crashText(const DesktopCoreFailure &failure);

private:
    QCoro::Task<void> runClose(CoreLifecycleFuture done);

    std::unique_ptr<DesktopCoreLifecycle> lifecycle_;
    std::unique_ptr<CoreRpcClient> client_;
    core_async::EventStream<DesktopCoreFailure>::Subscription crashSubscription_;
    std::optional<CoreLifecycleFuture> closing_;
};

// The application's one service, made on first use: the launch policy
// (through the helper when it is ready, else directly) on the core beside
// the executable, transports on the application's pipe
// name. Never destroyed (the core's process dies with the application).
CoreService &coreService();

} // namespace veltrin
