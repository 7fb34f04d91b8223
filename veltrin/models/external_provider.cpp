/*
 * Reads and writes ExternalProvider records as JSON. The subscription member goes through its own
 * parser and is put back into the finished record with copyWith.
 */
#include "veltrin/models/external_provider.h"

#include "veltrin/models/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(ExternalProvider, VELTRIN_EXTERNAL_PROVIDER_FIELDS)

ExternalProvider ExternalProvider::fromJson(const Json &json) {
    if (!json.is_object())
        rec::throwNotObject(recordName, json);
    const auto info = json.find("subscription-info");
    if (info == json.end() || info->is_null())
        return rec::readJson<ExternalProvider>(json);
    // The subscription member has the core's own keys: read it apart.
    Json rest = json;
    // Only the copy loses the member: info still points into json, which stays whole until it is
    // parsed below.
    rest.erase("subscription-info");
    ExternalProvider provider = rec::readJson<ExternalProvider>(rest);
    try {
        return provider.copyWith({.subscriptionInfo = subscriptionInfoFormCore(*info)});
    } catch (JsonReadError &e) {
        e.prefixPath(QStringLiteral("subscription-info"));
        throw;
    }
}

Json ExternalProvider::toJson() const { return rec::writeJson(*this); }

} // namespace veltrin
