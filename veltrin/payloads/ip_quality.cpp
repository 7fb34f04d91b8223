/*
 * Rates an address by its flags first, then by its network type.
 */
#include "veltrin/payloads/ip_quality.h"

#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(IpQuality, VELTRIN_IP_QUALITY_FIELDS)
VELTRIN_RECORD_JSON_IMPL(IpQuality)

IpQualityLevel IpQuality::level() const {
    if (isTor() || isAbuser())
        return IpQualityLevel::risky;
    switch (type()) {
    case IpType::residential:
    case IpType::mobile:
    case IpType::business:
        return IpQualityLevel::good;
    case IpType::hosting:
        return IpQualityLevel::normal;
    }
    // Reached only when type() holds a value that no case lists; it rates as normal.
    return IpQualityLevel::normal;
}

} // namespace veltrin
