#pragma once

// What the application knows about one outbound IP address: which lookup
// service answered, what kind of network it belongs to, who holds it, and
// whether it is flagged. Kept as JSON text in the IP-quality table so a
// recent answer is reused.

#include "veltrin/common/json_fwd.h"
#include "veltrin/enum/enums.h"
#include "veltrin/records/record.h"

namespace veltrin {

#define VELTRIN_IP_QUALITY_FIELDS(F, R)                                                                                \
    R(QString, ip)                                                                                                     \
    R(IpQualitySource, source)                                                                                         \
    R(IpType, type)                                                                                                    \
    F(std::optional<QString>, organization, std::nullopt)                                                              \
    F(std::optional<qint64>, asn, std::nullopt)                                                                        \
    F(bool, isProxy, false)                                                                                            \
    F(bool, isVpn, false)                                                                                              \
    F(bool, isTor, false)                                                                                              \
    F(bool, isAbuser, false)

class IpQuality {
    VELTRIN_RECORD(IpQuality, VELTRIN_IP_QUALITY_FIELDS)
    VELTRIN_RECORD_JSON(IpQuality)
public:
    // Risky for a Tor exit or a known abuser; otherwise good for
    // residential, mobile and business networks and normal for hosting.
    // Proxy and VPN flags do not change it.
    IpQualityLevel level() const;
};

} // namespace veltrin
