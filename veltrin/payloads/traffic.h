#pragma once

// Traffic as the core reports it, a byte count ready for display, and the
// outbound IP address with its country as an IP lookup service answers.

#include "veltrin/common/json_fwd.h"
#include "veltrin/records/record.h"

namespace veltrin {

struct TrafficText;

#define VELTRIN_TRAFFIC_FIELDS(F, R)                                                                                   \
    F(Number, up, 0)                                                                                                   \
    F(Number, down, 0)

// Either the current rates (bytes per second) or the running totals
// (bytes), depending on which core request answered.
class Traffic {
    VELTRIN_RECORD(Traffic, VELTRIN_TRAFFIC_FIELDS)
    VELTRIN_RECORD_JSON(Traffic)
};

#define VELTRIN_TRAFFIC_SHOW_FIELDS(F, R)                                                                              \
    F(QString, value, {})                                                                                              \
    F(QString, unit, {})

// A byte count as display text: `value` and its unit ("B" ... "TB").
class TrafficShow {
    VELTRIN_RECORD(TrafficShow, VELTRIN_TRAFFIC_SHOW_FIELDS)
public:
    static TrafficShow of(const TrafficText &text);
    // The value followed directly by the unit: "1.5KB".
    QString show() const { return value() + unit(); }
};

#define VELTRIN_IP_INFO_FIELDS(F, R)                                                                                   \
    F(QString, ip, {})                                                                                                 \
    F(QString, countryCode, {})

// Each reader takes one lookup service's decoded answer; both members must
// be texts (for fromIpQueryJson "location" an object), else FormatError
// with the message "invalid json".
class IpInfo {
    VELTRIN_RECORD(IpInfo, VELTRIN_IP_INFO_FIELDS)
public:
    static IpInfo fromIpAPIJson(const Json &json);   // "query", "countryCode"
    static IpInfo fromIpInfoJson(const Json &json);  // "ip", "country"
    static IpInfo fromIpQueryJson(const Json &json); // "ip", "location"."country_code"
    static IpInfo fromSeeIpJson(const Json &json);   // "ip", "country_code"
    static IpInfo fromIdentMeJson(const Json &json); // "ip", "cc"
};

} // namespace veltrin
