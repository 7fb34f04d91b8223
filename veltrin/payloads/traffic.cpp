/*
 * Generates the traffic and IP records and reads the answers of several IP lookup services into
 * one IpInfo. The services differ in their key names and, in one case, in nesting, so the readers
 * pass their keys to shared helpers that fail on the first unusable member.
 */
#include "veltrin/payloads/traffic.h"

#include "veltrin/common/num_ext.h"
#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(Traffic, VELTRIN_TRAFFIC_FIELDS)
VELTRIN_RECORD_JSON_IMPL(Traffic)

VELTRIN_RECORD_IMPL(TrafficShow, VELTRIN_TRAFFIC_SHOW_FIELDS)

TrafficShow TrafficShow::of(const TrafficText &text) { return TrafficShow({.value = text.value, .unit = text.unit}); }

VELTRIN_RECORD_IMPL(IpInfo, VELTRIN_IP_INFO_FIELDS)

namespace {

[[noreturn]] void invalid(const char *what) {
    // The key at fault travels as the second argument, beside the fixed message.
    throw FormatError(QStringLiteral("invalid json"), QString::fromLatin1(what));
}

QString textMember(const Json &object, const char *key) {
    if (!object.is_object())
        invalid(key);
    const auto it = object.find(key);
    // A missing key, a null and a number all fail here, while an empty text is accepted.
    if (it == object.end() || !it->is_string())
        invalid(key);
    return QString::fromStdString(it->get_ref<const std::string &>());
}

IpInfo make(const Json &json, const char *ipKey, const char *countryKey) {
    // Braced initialisers run in order, so a bad IP member is reported before a bad country
    // member.
    return IpInfo({.ip = textMember(json, ipKey), .countryCode = textMember(json, countryKey)});
}

} // namespace

IpInfo IpInfo::fromIpAPIJson(const Json &json) { return make(json, "query", "countryCode"); }
IpInfo IpInfo::fromIpInfoJson(const Json &json) { return make(json, "ip", "country"); }
IpInfo IpInfo::fromSeeIpJson(const Json &json) { return make(json, "ip", "country_code"); }
IpInfo IpInfo::fromIdentMeJson(const Json &json) { return make(json, "ip", "cc"); }

IpInfo IpInfo::fromIpQueryJson(const Json &json) {
    const QString ip = textMember(json, "ip");
    // The textMember call above has already established that json is an object.
    const auto location = json.find("location");
    if (location == json.end() || !location->is_object())
        invalid("location");
    return IpInfo({.ip = ip, .countryCode = textMember(*location, "country_code")});
}

} // namespace veltrin
