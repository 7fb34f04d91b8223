/*
 * Reads the NTP section, shows chosen keys of it as JSON or YAML, and lays YAML typed by the user
 * over it.
 */
#include "veltrin/config/ntp.h"

#include "veltrin/config/section_overrides_impl.h"
#include "veltrin/records/record_impl.h"
#include "veltrin/records/salvage.h"
#include "veltrin/yaml/yaml_writer.h"

namespace veltrin {

VELTRIN_ENUM_TABLE(NtpOverrideKey, wire(NtpOverrideKey::dialerProxy, "dialer-proxy"),
                   wire(NtpOverrideKey::writeToSystem, "write-to-system"))

VELTRIN_RECORD_IMPL(Ntp, VELTRIN_NTP_FIELDS)
VELTRIN_RECORD_JSON_IMPL(Ntp)

Ntp Ntp::safeNtpFromJson(const Json &json) {
    return decodeSalvaging(QStringLiteral("ntp config"), json, [](const Json &j) { return Ntp::fromJson(j); });
}

Json Ntp::overrideJson(const NtpOverrideKeys &keys) const { return overrideJsonOf(toJson(), keys); }

std::string Ntp::overrideYaml(const NtpOverrideKeys &keys) const { return writeYaml(overrideJson(keys)); }

NtpOverrideResult Ntp::applyOverrideYaml(std::string_view text) const {
    Json json = toJson();
    // The helper edits this JSON copy. Without a key set the result is an empty set and the
    // unchanged record; otherwise the edited copy goes through the strict reader, whose errors
    // reach the caller.
    const auto keys = applyOverrideYamlOf<NtpOverrideKey>(text, json, QStringLiteral("NTP"));
    if (!keys)
        return {{}, *this};
    return {*keys, Ntp::fromJson(json)};
}

} // namespace veltrin
