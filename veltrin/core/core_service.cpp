/*
 * Puts a core lifecycle and an RPC client together into one object and forwards calls to them. The
 * client is built on the lifecycle's binding and so depends on the lifecycle, whose failures go
 * through a subscription to the crash reporter. Closing runs once, through `runClose`, and
 * `coreService` builds the shared instance on first use.
 */
#include "veltrin/core/core_service.h"

#include "veltrin/common/constants.h"
#include "veltrin/common/logger.h"
#include "veltrin/core/helper_launch.h"

namespace veltrin {

CoreService::CoreService(Parts parts)
    : lifecycle_(std::make_unique<DesktopCoreLifecycle>(std::move(parts.resolver), std::move(parts.transportFactory),
                                                        parts.timeouts)),
      client_(std::make_unique<CoreRpcClient>(lifecycle_->binding())) {
    // The listener holds this pointer and not the service, so the event manager must live until
    // the subscription is cancelled.
    CoreEventManager *events = parts.events ? parts.events : &coreEventManager();
    crashSubscription_ = lifecycle_->failures().listen(
        [events](const DesktopCoreFailure &failure) { reportCoreCrash(failure.crashHeadline, failure.cause, events); });
}

CoreService::~CoreService() { crashSubscription_.cancel(); }

QString CoreService::crashText(const DesktopCoreFailure &failure) {
    return coreCrashText(failure.crashHeadline, failure.cause);
}

QCoro::Task<std::optional<CoreResult>> CoreService::invokeMethod(CoreMethod method, std::optional<Json> arguments,
                                                                 std::optional<std::chrono::microseconds> timeout,
                                                                 CoreResultKind kind) {
    // `closing_` is not checked here: calls still reach the client while the lifecycle closes, and
    // are refused once the client's own close has begun.
    auto pendingInvoke = client_->invoke(method, std::move(arguments), timeout, kind);
    std::optional<CoreResult> result = co_await pendingInvoke;
    co_return result;
}

CoreLifecycleFuture CoreService::close() {
    return core_async::runOnce(closing_, [this] { runClose(*closing_); });
}

QCoro::Task<void> CoreService::runClose(CoreLifecycleFuture done) {
    CoreLifecycleFuture closed = lifecycle_->close();
    std::optional<CoreLifecycleResult> result;
    std::exception_ptr error;
    try {
        auto pendingResult = closed.result();
        result = co_await pendingResult;
    } catch (...) {
        // Kept until the end, so the client is closed and the crash link cut even when the
        // lifecycle failed to close. Without an error `result` is set, which the final `complete`
        // relies on.
        error = std::current_exception();
    }
    try {
        auto pendingClose = client_->close();
        co_await pendingClose;
    } catch (const std::exception &e) {
        commonPrint().log(QStringLiteral("Core RPC client close failed: ") + compactError(e), LogLevel::warning);
    }
    crashSubscription_.cancel();
    if (error)
        done.fail(error);
    else
        done.complete(*result);
}

// The shared pointer to the helper client has an empty deleter because it does not own the object.
CoreService &coreService() {
    // Every start pings the helper: ready, the core goes through it (with a
    // direct start when it cannot verify or launch the core); otherwise the
    // core is started directly.
    static const std::shared_ptr<HelperClient> client(&helperClient(), [](HelperClient *) {});
    static CoreService *service = new CoreService(CoreService::Parts{
        .resolver = std::make_shared<HelperLauncherResolver>(std::make_shared<DirectCoreLauncher>(),
                                                             std::make_shared<HelperLauncher>(client, isProcessAlive),
                                                             [] { return client->readiness(); }),
        .transportFactory = [] { return IpcCoreTransport::create(windowsPipeName()); },
        .timeouts = {},
        .events = nullptr,
    });
    return *service;
}

} // namespace veltrin
