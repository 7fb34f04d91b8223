#pragma once

// Method calls over the core's pipe: numbers each call, writes it as a
// frame, matches answers by id, bounds every call by an idle and a hard
// deadline, resolves spilled answers, hands pushed events to the event
// dispatcher, and fails the calls in flight when the pipe goes away.
#include "veltrin/core/async_support.h"
#include "veltrin/core/core_method.h"
#include "veltrin/core/core_results.h"
#include "veltrin/core/core_transport.h"

#include <QElapsedTimer>
#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

struct CoreResult {
    Json value;                                           // null when `converted` holds the result
    std::shared_ptr<const CoreConvertedResult> converted; // a result converted off the loop
};

// The result of method M in its own type (core_results.h): the converted
// value when the spill worker made it, else converted from the JSON value.
// Raises the converter's error.
template <CoreMethod M> CoreResultType<M> coreResultAs(const CoreResult &result) {
    if (const CoreResultType<M> *converted = convertedResult<M>(result.converted))
        return *converted;
    return CoreMethodResult<M>::fromJson(result.value);
}

class CoreRpcClient {
public:
    static constexpr std::chrono::seconds kDefaultTimeout{180};
    static constexpr std::chrono::seconds kConnectionWait{10};
    static constexpr std::chrono::seconds kHardCapSlack{30};
    static constexpr int kHardCapFactor = 3;

    explicit CoreRpcClient(DesktopCoreTransportBinding &binding);
    ~CoreRpcClient();
    CoreRpcClient(const CoreRpcClient &) = delete;

    // The result, or none when no answer came in time (logged as a warning)
    // or the core answered null. Raises CoreMethodException.
    QCoro::Task<std::optional<CoreResult>> invoke(CoreMethod method, std::optional<Json> arguments = std::nullopt,
                                                  std::optional<std::chrono::microseconds> timeout = std::nullopt,
                                                  CoreResultKind kind = CoreResultKind::any);

    // The typed call of method M: its result in the method's own type
    // (`call<CoreMethod::getConnections>()` gives a QList<TrackerInfo>), or
    // none as `invoke` gives none. Raises CoreMethodException, and the
    // converter's error for an answer it cannot read.
    template <CoreMethod M>
    QCoro::Task<std::optional<CoreResultType<M>>> call(std::optional<Json> arguments = std::nullopt,
                                                       std::optional<std::chrono::microseconds> timeout = std::nullopt);

    // Typed forms by JSON type: bool, qint64, QString or Json.
    template <typename T>
    QCoro::Task<std::optional<T>> invokeAs(CoreMethod method, std::optional<Json> arguments = std::nullopt,
                                           std::optional<std::chrono::microseconds> timeout = std::nullopt);

    QCoro::Task<void> close();
    bool isClosed() const { return closing_.has_value(); }

    // Hard cap of a call with time-out t: the shorter of 3 t and t + 30 s.
    static std::chrono::microseconds hardCapFor(std::chrono::microseconds timeout);

    // Shortens the wait for a connection (kConnectionWait) in tests.
    void setConnectionWaitForTesting(std::chrono::microseconds wait) { connectionWait_ = wait; }

private:
    using Outcome = std::optional<CoreResult>; // none: abandoned
    struct Pending {
        core_async::Completer<Outcome> completer;
        CoreMethod method;
    };
    // Decimal ids in numeric (= sending) order.
    struct IdOrder {
        bool operator()(const QString &a, const QString &b) const {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        }
    };

    void onFrame(const QByteArray &bytes);
    void onAnswer(CoreMethodResponse response);
    void onCoreCall(const CoreMethodCall &call);
    void onTransportEvent(const DesktopTransportEvent &event);
    void failAll(const CoreMethodException &error);
    void settle(core_async::Completer<Outcome> &completer, const CoreMethodResponse &response);
    QCoro::Task<void> resolveSpilled(core_async::Completer<Outcome> completer, CoreMethodResponse response,
                                     CoreMethod method);
    void removePending(const QString &id);

    DesktopCoreTransportBinding &binding_;
    std::map<QString, Pending, IdOrder> pending_;
    quint64 counter_ = 0;
    std::chrono::microseconds connectionWait_ = kConnectionWait;
    QElapsedTimer lastAnswer_;
    core_async::EventStream<QByteArray>::Subscription frameSubscription_;
    core_async::EventStream<DesktopTransportEvent>::Subscription eventSubscription_;
    std::optional<core_async::Completer<bool>> closing_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

namespace detail {
template <typename T> struct CoreResultType;
template <> struct CoreResultType<bool> {
    static constexpr CoreResultKind kind = CoreResultKind::boolean;
    static bool from(const Json &v) { return v.get<bool>(); }
};
template <> struct CoreResultType<qint64> {
    static constexpr CoreResultKind kind = CoreResultKind::integer;
    static qint64 from(const Json &v) { return v.get<qint64>(); }
};
template <> struct CoreResultType<QString> {
    static constexpr CoreResultKind kind = CoreResultKind::text;
    static QString from(const Json &v) { return QString::fromStdString(v.get_ref<const std::string &>()); }
};
template <> struct CoreResultType<Json> {
    static constexpr CoreResultKind kind = CoreResultKind::any;
    static Json from(const Json &v) { return v; }
};
} // namespace detail

template <typename T>
QCoro::Task<std::optional<T>> CoreRpcClient::invokeAs(CoreMethod method, std::optional<Json> arguments,
                                                      std::optional<std::chrono::microseconds> timeout) {
    using R = detail::CoreResultType<T>;
    std::optional<CoreResult> result = co_await invoke(method, std::move(arguments), timeout, R::kind);
    if (!result)
        co_return std::nullopt;
    co_return R::from(result->value);
}

template <CoreMethod M>
QCoro::Task<std::optional<CoreResultType<M>>> CoreRpcClient::call(std::optional<Json> arguments,
                                                                  std::optional<std::chrono::microseconds> timeout) {
    std::optional<CoreResult> result = co_await invoke(M, std::move(arguments), timeout, CoreMethodResult<M>::kind);
    if (!result)
        co_return std::nullopt;
    co_return coreResultAs<M>(*result);
}

} // namespace veltrin
