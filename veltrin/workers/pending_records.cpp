/*
 * Expands the shared record implementation macro once for each of the three state records, using
 * the field lists their declarations use.
 */
#include "veltrin/workers/pending_records.h"

#include "veltrin/models/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(SelectedProxyState, VELTRIN_SELECTED_PROXY_STATE_FIELDS)
VELTRIN_RECORD_IMPL(ComputeGroupsState, VELTRIN_COMPUTE_GROUPS_STATE_FIELDS)
VELTRIN_RECORD_IMPL(MakeRealProfileState, VELTRIN_MAKE_REAL_PROFILE_STATE_FIELDS)

} // namespace veltrin
