#pragma once

// The core handler over the real RPC client, the real pipe and the
// stand-in core; the stand-in writes every call it receives to a log that
// the tests read back ("what was sent").
#include "core_fixture.h"
#include "tests/support/stand_in_calls.h"
#include "veltrin/core/rpc_core_handler.h"

#include <QFile>
#include <chrono>
#include <optional>

namespace veltrin::test {

// Records the limit each operation asks for; with `callLimit` set, the call
// itself waits at most that long (a test need not sit out 180 s).
class LimitRecordingHandler : public RpcCoreHandler {
public:
    using RpcCoreHandler::RpcCoreHandler;

    std::optional<std::chrono::microseconds> lastLimit;
    std::optional<CoreMethod> lastMethod;
    std::optional<std::chrono::microseconds> callLimit;

    QCoro::Task<std::optional<CoreResult>> invokeMethod(CoreMethod method, std::optional<Json> arguments,
                                                        std::optional<std::chrono::microseconds> timeout,
                                                        CoreResultKind kind) override {
        lastMethod = method;
        lastLimit = timeout;
        if (callLimit)
            timeout = callLimit;
        return RpcCoreHandler::invokeMethod(method, std::move(arguments), timeout, kind);
    }
};

class HandlerTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        callLog_ = root() + QStringLiteral("/calls.jsonl");
        qputenv("VELTRIN_STAND_IN_CALL_LOG", callLog_.toUtf8());
        handler_ = std::make_unique<LimitRecordingHandler>(*client_);
    }

    void TearDown() override {
        handler_.reset();
        CoreTest::TearDown();
        qunsetenv("VELTRIN_STAND_IN_CALL_LOG");
    }

    // Every call the stand-in received, in order: {"method", "arguments"}.
    QList<Json> receivedCalls() const { return standInCalls(callLog_); }

    // The arguments of the last call of `method` the stand-in received.
    std::optional<Json> lastSent(CoreMethod method) const {
        const QList<Json> calls = receivedCalls();
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if ((*it)["method"] == wireName(method).toStdString())
                return (*it)["arguments"];
        return std::nullopt;
    }

    QString callLog_;
    std::unique_ptr<LimitRecordingHandler> handler_;
};

} // namespace veltrin::test
