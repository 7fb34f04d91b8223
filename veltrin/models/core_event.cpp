/*
 * Expands the record and JSON implementation macros for CoreEvent.
 */
#include "veltrin/models/core_event.h"

#include "veltrin/models/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(CoreEvent, VELTRIN_CORE_EVENT_FIELDS)
VELTRIN_RECORD_JSON_IMPL(CoreEvent)

} // namespace veltrin
