/*
 * Converts a log line to and from JSON: writing keeps the line's own time, while reading takes
 * over just the level and payload.
 */
#include "veltrin/payloads/log_json.h"

#include "veltrin/enum/enums.h"
#include "veltrin/records/record_impl.h"

namespace veltrin {

Log logFromJson(const Json &json) {
    if (!json.is_object())
        rec::throwNotObject("Log", json);
    // Supplies the fallback level and payload for the reads below.
    Log log = Log::app(QString());
    log.logLevel = rec::readMember(json, "LogLevel", log.logLevel);
    log.payload = rec::readMember(json, "Payload", log.payload);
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
