/*
 * Translates core RPC frames between bytes, JSON and typed records, and builds the text and log
 * level of failed calls. An outgoing call is written directly to UTF-8 by encodeCoreMethodCall.
 * Incoming bytes go through decodeCoreFrame, which parses them, insists on an object and hands it
 * to the call or answer decoder; both read their members through the same small helpers, so a
 * wrong shape surfaces as an exception and never as a half-filled record. The functions share no
 * state.
 */
#include "veltrin/core/core_method.h"

#include "veltrin/common/json_limits.h"

namespace veltrin {

VELTRIN_ENUM_TABLE(CoreMethod)

namespace {

// Absent and null both mean none, but a wrong type is refused, not converted: an id of 7 throws,
// while "7" is accepted.
std::optional<QString> optionalText(const Json &object, const char *key, const char *what) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw CoreFormatError(QStringLiteral("%1 \"%2\" must be a text, got %3")
                                  .arg(QLatin1String(what), QLatin1String(key), QString::fromUtf8(it->type_name())));
    return QString::fromStdString(it->get_ref<const std::string &>());
}

// Null counts as missing here, unlike in optionalText; an empty text passes.
QString requiredText(const Json &object, const char *key, const char *what) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        throw CoreFormatError(QStringLiteral("%1 \"%2\" must be a text").arg(QLatin1String(what), QLatin1String(key)));
    return QString::fromStdString(it->get_ref<const std::string &>());
}

// The value under `key`; none when absent or null.
std::optional<Json> optionalValue(const Json &object, const char *key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return *it;
}

void requireObject(const Json &json, const char *what) {
    if (!json.is_object())
        throw CoreFormatError(QStringLiteral("%1 must be an object").arg(QLatin1String(what)));
}

} // namespace

// ------------------------------------------------------------ the exception

CoreMethodException::CoreMethodException(QString code, QString message, std::optional<Json> details)
    : code_(std::move(code)), message_(std::move(message)), details_(std::move(details)) {
    // Built once, after the members toString reads are set, because what() is noexcept and returns
    // a pointer that has to stay valid as long as the exception does.
    what_ = toString().toUtf8();
}

bool CoreMethodException::isCoreUnavailable() const {
    return code_ == QLatin1String(core_error::transportDisconnected) ||
           code_ == QLatin1String(core_error::transportError);
}

QString CoreMethodException::toString() const {
    const QString details = details_ ? messageText(*details_) : QStringLiteral("null");
    return QStringLiteral("CoreMethodException(") + code_ + QStringLiteral(", ") + message_ + QStringLiteral(", ") +
           details + u')';
}

LogLevel coreFailureLogLevel(const std::exception &error) {
    if (dynamic_cast<const CoreTimeoutError *>(&error))
        return LogLevel::debug;
    if (const auto *core = dynamic_cast<const CoreMethodException *>(&error); core && core->isCoreUnavailable())
        return LogLevel::debug;
    return LogLevel::warning;
}

// Rethrows to recover the concrete type the other overload tests with dynamic_cast. The pointer
// must not be null; something not derived from std::exception counts as a warning.
LogLevel coreFailureLogLevel(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return coreFailureLogLevel(e);
    } catch (...) {
        return LogLevel::warning;
    }
}

QString messageText(const Json &value) {
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    // dump throws when a nested string is not valid UTF-8.
    return QString::fromStdString(value.dump());
}

// ------------------------------------------------------------------ frames

Json CoreMethodCall::toJson() const {
    Json out = Json::object();
    if (id)
        out["id"] = id->toStdString();
    out["method"] = wireName(method).toStdString();
    out["arguments"] = arguments ? *arguments : Json();
    return out;
}

CoreMethodCall CoreMethodCall::fromJson(const Json &json) {
    requireObject(json, "A core call");
    CoreMethodCall call;
    call.id = optionalText(json, "id", "Core call");
    call.method = decodeEnum<CoreMethod>(requiredText(json, "method", "Core call"));
    call.arguments = optionalValue(json, "arguments");
    return call;
}

Json CoreMethodError::toJson() const {
    Json out = Json::object();
    out["code"] = code.toStdString();
    out["message"] = message.toStdString();
    out["details"] = details ? *details : Json();
    return out;
}

CoreMethodError CoreMethodError::fromJson(const Json &json) {
    requireObject(json, "A core error");
    CoreMethodError error;
    error.code = requiredText(json, "code", "Core error");
    error.message = requiredText(json, "message", "Core error");
    error.details = optionalValue(json, "details");
    return error;
}

Json CoreMethodResponse::toJson() const {
    Json out = Json::object();
    if (id)
        out["id"] = id->toStdString();
    out["result"] = result;
    // A decoded error takes precedence over strayError; fromJson fills at most one of them.
    // `converted` has no JSON form here and is left out.
    if (error)
        out["error"] = error->toJson();
    else if (!strayError.is_null())
        out["error"] = strayError;
    if (file)
        out["file"] = file->toStdString();
    return out;
}

CoreMethodResponse CoreMethodResponse::fromJson(const Json &json) {
    requireObject(json, "A core answer");
    CoreMethodResponse response;
    response.id = optionalText(json, "id", "Core answer");
    response.file = optionalText(json, "file", "Core answer");
    // A missing result stays null, so it cannot be told apart from an explicit null afterwards.
    if (auto result = json.find("result"); result != json.end())
        response.result = *result;
    // An object must be a full error record or decoding throws. "error": "boom" is kept in
    // strayError, and "error": null leaves that member null, which reads as no error.
    if (auto error = json.find("error"); error != json.end()) {
        if (error->is_object())
            response.error = CoreMethodError::fromJson(*error);
        else
            response.strayError = *error;
    }
    return response;
}

// For example, id "7" with getTraffic and no arguments gives
// {"id":"7","method":"getTraffic","arguments":null}.
QByteArray encodeCoreMethodCall(const CoreMethodCall &call) {
    // Written straight from the values, in the frame's key order, so the
    // bytes never pass through an intermediate text.
    std::string out;
    out.reserve(64);
    out += '{';
    if (call.id) {
        out += "\"id\":";
        // Dumping through Json adds the quotes and escapes the id needs; the method name below is
        // a plain identifier and goes in raw.
        out += Json(call.id->toStdString()).dump();
        out += ',';
    }
    out += "\"method\":\"";
    out += wireName(call.method).toStdString();
    out += "\",\"arguments\":";
    // Compact output, with strict handling: invalid UTF-8 in the arguments throws nlohmann's own
    // exception instead of being replaced.
    out += call.arguments ? call.arguments->dump(-1, ' ', false, Json::error_handler_t::strict) : "null";
    out += '}';
    return QByteArray(out.data(), qsizetype(out.size()));
}

CoreFrame decodeCoreFrame(const char *data, std::size_t length) {
    Json value;
    try {
        // Nesting is bounded by a quick scan first; nlohmann then rejects
        // malformed UTF-8 while it reads strings.
        value = parseBoundedJson(std::string_view(data, length));
    } catch (const Json::exception &e) {
        throw CoreFormatError(QString::fromUtf8(e.what()));
    }
    if (!value.is_object())
        throw CoreFormatError(QStringLiteral("Core transport data is not an object"));
    // The key's presence decides, not its value: {"method": null} goes to the call decoder and
    // fails there, while {} becomes an answer without an id.
    if (value.contains("method"))
        return CoreMethodCall::fromJson(value);
    return CoreMethodResponse::fromJson(value);
}

} // namespace veltrin
