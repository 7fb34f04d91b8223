/*
 * Expands the ComputeGroupsState record implementation from the field list in its header.
 */
#include "veltrin/viewdata/compute_groups_state.h"

#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(ComputeGroupsState, VELTRIN_COMPUTE_GROUPS_STATE_FIELDS)

} // namespace veltrin
