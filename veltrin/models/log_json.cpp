/*
 * Converts Log entries to and from JSON. Reading starts from an app log with an empty payload and
 * overwrites only what the input holds, so an absent or null member keeps its starting value.
 */
#include "veltrin/models/log_json.h"

#include "veltrin/enum/enums.h"
#include "veltrin/models/record_impl.h"

namespace veltrin {

Log logFromJson(const Json &json) {
    if (!json.is_object())
        rec::throwNotObject("Log", json);
    Log log = Log::app(QString());
    if (const auto it = json.find("LogLevel"); it != json.end() && !it->is_null()) {
        try {
            log.logLevel = rec::readValue<LogLevel>(*it);
        } catch (JsonReadError &e) {
            e.prefixPath(QStringLiteral("LogLevel"));
            throw;
        }
    }
    if (const auto it = json.find("Payload"); it != json.end() && !it->is_null()) {
        try {
            log.payload = rec::readValue<QString>(*it);
        } catch (JsonReadError &e) {
            e.prefixPath(QStringLiteral("Payload"));
            throw;
        }
    }
    // A dateTime in the input is not read, although logToJson writes one: the result keeps what
    // Log::app gave it.
    return log;
}

Json logToJson(const Log &log) {
    Json out = Json::object();
    out["LogLevel"] = wireName(log.logLevel).toStdString();
    out["Payload"] = log.payload.toStdString();
    out["dateTime"] = log.dateTime.toStdString();
    return out;
}

} // namespace veltrin
