#pragma once

// The core's NTP section and its six overridable keys.

#include "veltrin/common/json_fwd.h"
#include "veltrin/config/config_defaults.h"
#include "veltrin/config/section_overrides.h"
#include "veltrin/records/record.h"

#include <string_view>

namespace veltrin {

VELTRIN_ENUM(NtpOverrideKey, enable, server, port, interval, dialerProxy, writeToSystem)
template <> struct IsOverrideKey<NtpOverrideKey> : std::true_type {};

using NtpOverrideKeys = OrderedSet<NtpOverrideKey>;

#define VELTRIN_NTP_FIELDS(F, R)                                                                                       \
    F(bool, enable, false)                                                                                             \
    F(QString, server, QString::fromLatin1(configDefaults::kNtpServer))                                                \
    F(qint64, port, 123)                                                                                               \
    F(qint64, interval, 30)                                                                                            \
    F(QString, dialerProxy, {}, field::key("dialer-proxy"))                                                            \
    F(bool, writeToSystem, false, field::key("write-to-system"))

struct NtpOverrideResult;

class Ntp {
    VELTRIN_RECORD(Ntp, VELTRIN_NTP_FIELDS)
    VELTRIN_RECORD_JSON(Ntp)
public:
    // Tolerant reading ("ntp config").
    static Ntp safeNtpFromJson(const Json &json);

    Json overrideJson(const NtpOverrideKeys &keys) const;
    std::string overrideYaml(const NtpOverrideKeys &keys) const;
    // YAML typed by the user (label "NTP"). Throws OverrideFormatError,
    // YamlException or the strict reader's error; this record is unchanged.
    NtpOverrideResult applyOverrideYaml(std::string_view text) const;
};

struct NtpOverrideResult {
    NtpOverrideKeys keys;
    Ntp ntp;
};

} // namespace veltrin
