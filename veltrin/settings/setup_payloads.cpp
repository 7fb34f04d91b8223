/*
 * Implements the JSON forms of the payload records exchanged with the core and the virtual-adapter
 * service. All five are written through rec::writeJson; only ProfileBase is also read, after
 * checks of its own.
 */
#include "veltrin/settings/setup_payloads.h"

#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(SetupBase, VELTRIN_SETUP_BASE_FIELDS)
Json SetupBase::toJson() const { return rec::writeJson(*this); }

VELTRIN_RECORD_IMPL(SetupParams, VELTRIN_SETUP_PARAMS_FIELDS)
Json SetupParams::toJson() const { return rec::writeJson(*this); }

VELTRIN_RECORD_IMPL(ProfileBase, VELTRIN_PROFILE_BASE_FIELDS)

ProfileBase ProfileBase::fromJson(const Json &json) {
    if (!json.is_object())
        rec::throwNotObject(recordName, json);
    // Both required fields are declared with defaults, so their presence is checked here before
    // readJson.
    const Json &config = rec::requiredMember(json, "config");
    if (!config.is_object())
        rec::throwWrongKindAt("config", "an object", config);
    // Called only for its check; the result is not used.
    rec::requiredMember(json, "digest");
    return rec::readJson<ProfileBase>(json);
}

Json ProfileBase::toJson() const { return rec::writeJson(*this); }

VELTRIN_RECORD_IMPL(InitParams, VELTRIN_INIT_PARAMS_FIELDS)
Json InitParams::toJson() const { return rec::writeJson(*this); }

VELTRIN_RECORD_IMPL(VpnOptions, VELTRIN_VPN_OPTIONS_FIELDS)
Json VpnOptions::toJson() const { return rec::writeJson(*this); }

} // namespace veltrin
