/*
 * Expands the CoreEvent field list into its record and JSON code.
 */
#include "veltrin/payloads/core_event.h"

#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(CoreEvent, VELTRIN_CORE_EVENT_FIELDS)
VELTRIN_RECORD_JSON_IMPL(CoreEvent)

} // namespace veltrin
