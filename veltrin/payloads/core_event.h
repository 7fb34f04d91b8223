#pragma once

// One event the core pushes through its `message` calls: its type and its
// data, kept as it came. The dispatcher (veltrin/core/core_events.h) turns
// the data into the event type's record (Log, Delay, TrackerInfo, DnsQuery,
// RouteSnapshot ...).

#include "veltrin/common/json.h"
#include "veltrin/enum/enums.h"
#include "veltrin/records/record.h"

namespace veltrin {

// "type" must be one of the eleven wire names (ArgumentError otherwise);
// "data" is taken unchanged (absent gives null).
#define VELTRIN_CORE_EVENT_FIELDS(F, R)                                                                                \
    R(CoreEventType, type)                                                                                             \
    F(Json, data, {})

class CoreEvent {
    VELTRIN_RECORD(CoreEvent, VELTRIN_CORE_EVENT_FIELDS)
    VELTRIN_RECORD_JSON(CoreEvent)
};

} // namespace veltrin
