#pragma once

// The frames of the core's RPC: calls, answers, the core's error record, the
// method catalogue, and the exception every failed core call raises.
#include "veltrin/common/enum_support.h"
#include "veltrin/common/json.h"
#include "veltrin/common/logger.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

namespace veltrin {

// Wire name = value name. `message` is only sent by the core; `shutdown`,
// `crash` and `updateDns` are never sent but keep their positions.
VELTRIN_ENUM(CoreMethod, message, initClash, getIsInit, forceGc, shutdown, validateConfig, decryptConfig,
             validateProxies, validateFilters, convertProxies, encodeShareLinks, decodeShareLinks, updateConfig,
             getConfig, getProfileBase, getProfileOutbounds, getProxyDefinition, buildProfile, dumpRuleSet,
             compileRuleSet, getProxies, changeProxy, getTraffic, getTotalTraffic, resetTraffic, asyncTestDelay,
             outboundIp, serviceCheck, getConnections, getConnectionCount, closeConnections, resetConnections,
             clearDnsCache, closeConnection, getExternalProviders, getExternalProvider, updateGeoData,
             updateExternalProvider, sideLoadExternalProvider, startLog, setHostActive, stopLog, startListener,
             stopListener, getMemoryStats, getCoreVersion, crash, setupConfig, clearEffect, updateDns, watchRoute,
             checkRoutes, getTunFailed)

// A standard exception that also keeps its text as a QString.
template <typename Base> class CoreError : public Base {
public:
    explicit CoreError(const QString &message) : Base(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// A misuse of an object in its current state ("IPC transport is closed").
class CoreStateError : public CoreError<std::logic_error> {
public:
    using CoreError::CoreError;
};

// Data that does not have the expected shape ("Core transport data is not an
// object", an id that is a number).
class CoreFormatError : public CoreError<std::invalid_argument> {
public:
    using CoreError::CoreError;
};

// A wait that ran out of time.
class CoreTimeoutError : public CoreError<std::runtime_error> {
public:
    using CoreError::CoreError;
};

// The failure of a core call: the core's own error (code, message and
// details unchanged) or one of the application's codes below.
class CoreMethodException : public std::exception {
public:
    CoreMethodException(QString code, QString message, std::optional<Json> details = std::nullopt);

    const QString &code() const { return code_; }
    const QString &message() const { return message_; }
    const std::optional<Json> &details() const { return details_; }

    // "transport_disconnected" or "transport_error".
    bool isCoreUnavailable() const;
    // "CoreMethodException(code, message, details)"; absent details print null.
    QString toString() const;
    const char *what() const noexcept override { return what_.constData(); }

private:
    QString code_;
    QString message_;
    std::optional<Json> details_;
    QByteArray what_;
};

namespace core_error {
inline constexpr const char *transportDisconnected = "transport_disconnected";
inline constexpr const char *transportError = "transport_error";
inline constexpr const char *noResponse = "no_response";
inline constexpr const char *emptyResult = "empty_result";
inline constexpr const char *spillError = "spill_error";
} // namespace core_error

// The level at which a failed core call is logged by those who only log it:
// debug for a time-out or an unavailable core, warning for everything else.
LogLevel coreFailureLogLevel(const std::exception &error);
LogLevel coreFailureLogLevel(std::exception_ptr error);

struct CoreMethodCall {
    std::optional<QString> id;
    CoreMethod method = CoreMethod::message;
    std::optional<Json> arguments; // none is written as null

    bool operator==(const CoreMethodCall &) const = default;

    // {"id", "method", "arguments"}: id only when present, arguments always.
    Json toJson() const;
    // Strict: id text/absent/null, method a known wire name; raises
    // CoreFormatError or ArgumentError.
    static CoreMethodCall fromJson(const Json &json);
};

struct CoreMethodError {
    QString code;
    QString message;
    std::optional<Json> details;

    bool operator==(const CoreMethodError &) const = default;

    Json toJson() const;
    // "code" and "message" must be texts; raises CoreFormatError.
    static CoreMethodError fromJson(const Json &json);
};

// A result converted off the event loop into its method's result type
// (core_results.h).
struct CoreConvertedResult;

struct CoreMethodResponse {
    std::optional<QString> id;
    Json result;
    std::optional<CoreMethodError> error;
    std::optional<QString> file;
    // Set instead of `result` when a converter turned the result into its
    // method's result type.
    std::shared_ptr<const CoreConvertedResult> converted;
    // A non-null "error" that is no error object: not raised, but the answer
    // still carries an error, so its result is never converted.
    Json strayError;

    bool operator==(const CoreMethodResponse &) const = default;

    Json toJson() const;
    // "id" and "file" text/absent/null; "error" decoded only when it is an
    // object, any other non-null "error" kept as `strayError`. Raises
    // CoreFormatError.
    static CoreMethodResponse fromJson(const Json &json);
};

// The UTF-8 bytes of the call's JSON form: one frame.
QByteArray encodeCoreMethodCall(const CoreMethodCall &call);

// One frame from the core: a call when the object has the key "method",
// otherwise an answer. Raises CoreFormatError for bytes that are not UTF-8
// JSON or not an object, and the decoders' errors for bad shapes.
using CoreFrame = std::variant<CoreMethodCall, CoreMethodResponse>;
CoreFrame decodeCoreFrame(const char *data, std::size_t length);

// Text of a JSON value for messages: a text as is, anything else as JSON.
QString messageText(const Json &value);

} // namespace veltrin
