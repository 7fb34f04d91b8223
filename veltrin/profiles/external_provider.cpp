/*
 * Reads a provider from JSON in two passes, the plain fields first and the subscription info after
 * them, and writes it back as one record.
 */
#include "veltrin/profiles/external_provider.h"

#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(ExternalProvider, VELTRIN_EXTERNAL_PROVIDER_FIELDS)

ExternalProvider ExternalProvider::fromJson(const Json &json) {
    // The subscription member has the core's own keys: read it apart.
    const ExternalProvider provider = rec::readJson<ExternalProvider>(json, "subscription-info");
    const Json *info = rec::presentMember(json, "subscription-info");
    // Without the member the first pass is the whole result, and subscriptionInfo keeps its
    // default of nullopt.
    if (!info)
        return provider;
    return provider.copyWith(
        {.subscriptionInfo = rec::readAt("subscription-info", [info] { return subscriptionInfoFormCore(*info); })});
}

Json ExternalProvider::toJson() const { return rec::writeJson(*this); }

} // namespace veltrin
