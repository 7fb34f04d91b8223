/*
 * Implements the setup records and their JSON forms on top of the generic record reader and
 * writer. SetupParams adds its nested base by hand, and ProfileBase checks its required members
 * before the generic read.
 */
#include "veltrin/models/setup_payloads.h"

#include "veltrin/models/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(SetupBase, VELTRIN_SETUP_BASE_FIELDS)
Json SetupBase::toJson() const { return rec::writeJson(*this); }

VELTRIN_RECORD_IMPL(SetupParams, VELTRIN_SETUP_PARAMS_FIELDS)
Json SetupParams::toJson() const {
    Json out = rec::writeJson(*this);
    // A null base adds no key here.
    if (base())
        out["base"] = base()->toJson();
    return out;
}

VELTRIN_RECORD_IMPL(ProfileBase, VELTRIN_PROFILE_BASE_FIELDS)

ProfileBase ProfileBase::fromJson(const Json &json) {
    if (!json.is_object())
        rec::throwNotObject(recordName, json);
    // Null counts as missing, and config is checked before digest, so input lacking both is
    // reported for config.
    const auto config = json.find("config");
    if (config == json.end() || config->is_null())
        rec::throwMissing("config");
    if (!config->is_object()) {
        // Caught at once only to put the member's name into the error path.
        try {
            rec::throwWrongKind("an object", *config);
        } catch (JsonReadError &e) {
            e.prefixPath(QStringLiteral("config"));
            throw;
        }
    }
    const auto digest = json.find("digest");
    if (digest == json.end() || digest->is_null())
        rec::throwMissing("digest");
    return rec::readJson<ProfileBase>(json);
}

Json ProfileBase::toJson() const { return rec::writeJson(*this); }

VELTRIN_RECORD_IMPL(InitParams, VELTRIN_INIT_PARAMS_FIELDS)
Json InitParams::toJson() const { return rec::writeJson(*this); }

VELTRIN_RECORD_IMPL(VpnOptions, VELTRIN_VPN_OPTIONS_FIELDS)
Json VpnOptions::toJson() const { return rec::writeJson(*this); }

} // namespace veltrin
