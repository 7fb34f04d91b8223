#pragma once

// The core handler over an RPC client: the raw call is the client's
// `invoke` with the same values. The desktop service wires the same call
// beside the core's lifecycle; this one serves wherever a client already
// exists (tests, tools).
#include "veltrin/core/core_handler.h"
#include "veltrin/core/core_rpc_client.h"

namespace veltrin {

class RpcCoreHandler : public CoreHandlerInterface {
public:
    // The client must outlive the handler.
    explicit RpcCoreHandler(CoreRpcClient &client) : client_(client) {}

    QCoro::Task<std::optional<CoreResult>> invokeMethod(CoreMethod method, std::optional<Json> arguments,
                                                        std::optional<std::chrono::microseconds> timeout,
                                                        CoreResultKind kind) override;

    CoreRpcClient &client() const { return client_; }

private:
    CoreRpcClient &client_;
};

} // namespace veltrin
