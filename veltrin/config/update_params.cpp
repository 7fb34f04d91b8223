/*
 * Starts from the generic record writer's JSON, then overwrites its "tun" entry with the block the
 * core expects.
 */
#include "veltrin/config/update_params.h"

#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(UpdateParams, VELTRIN_UPDATE_PARAMS_FIELDS)

Json UpdateParams::toJson() const {
    Json json = rec::writeJson(*this);
    json["tun"] = tun().coreJson();
    return json;
}

} // namespace veltrin
