/*
 * Hands the call to the client and returns the client's task without awaiting it, so this function
 * is not itself a coroutine.
 */
#include "veltrin/core/rpc_core_handler.h"

namespace veltrin {

QCoro::Task<std::optional<CoreResult>> RpcCoreHandler::invokeMethod(CoreMethod method, std::optional<Json> arguments,
                                                                    std::optional<std::chrono::microseconds> timeout,
                                                                    CoreResultKind kind) {
    return client_.invoke(method, std::move(arguments), timeout, kind);
}

} // namespace veltrin
