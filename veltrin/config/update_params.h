/*
 * One field list drives this record: the same macro goes to VELTRIN_RECORD in the class and to
 * VELTRIN_RECORD_IMPL in the source file, so both see the same settings. A line in it gives the
 * type, the name, the default and, where needed, options such as a JSON key that differs from the
 * name. The TUN settings are kept as a whole Tun and take the core's shape only when toJson runs.
 */
#pragma once

// The arguments of the core's live update call: the settings a running core
// takes without rebuilding its configuration.

#include "veltrin/common/json_fwd.h"
#include "veltrin/config/tun.h"
#include "veltrin/enum/enums.h"
#include "veltrin/records/record.h"

namespace veltrin {

using TextMap = OrderedMap<QString>;

// `authentication` holds "user:password" entries: masked like the secret.
#define VELTRIN_UPDATE_PARAMS_FIELDS(F, R)                                                                             \
    F(Tun, tun, {})                                                                                                    \
    F(qint64, mixedPort, 7890, field::key("mixed-port"))                                                               \
    F(bool, allowLan, false, field::key("allow-lan"))                                                                  \
    F(FindProcessMode, findProcessMode, FindProcessMode::always, field::key("find-process-mode"))                      \
    F(Mode, mode, Mode::rule)                                                                                          \
    F(LogLevel, logLevel, LogLevel::error, field::key("log-level"))                                                    \
    F(bool, ipv6, true)                                                                                                \
    F(bool, tcpConcurrent, true, field::key("tcp-concurrent"))                                                         \
    F(QString, externalController, {}, field::key("external-controller"))                                              \
    F(QString, secret, {}, field::secret)                                                                              \
    F(bool, unifiedDelay, true, field::key("unified-delay"))                                                           \
    F(QStringList, authentication, {}, field::secret)                                                                  \
    F(bool, geoAutoUpdate, false, field::key("geo-auto-update"))                                                       \
    F(qint64, geoUpdateInterval, 24, field::key("geo-update-interval"))                                                \
    F(TextMap, geoXUrl, {}, field::key("geox-url"))                                                                    \
    F(bool, skipCertVerify, false, field::key("skip-cert-verify"))

// Declares its own toJson instead of using VELTRIN_RECORD_JSON as Tun does, because the generic
// form of the TUN record is not what the call sends: Tun::coreJson adds "auto-route", for which
// Tun has no field. A plain setting added to the list needs no change in toJson; one whose JSON
// differs from its record form needs an override there, as "tun" has.
class UpdateParams {
    VELTRIN_RECORD(UpdateParams, VELTRIN_UPDATE_PARAMS_FIELDS)
public:
    // The call's JSON: "tun" as the core's TUN block (Tun::coreJson).
    Json toJson() const;
};

} // namespace veltrin
