/*
 * Expands the NavigationItem record implementation from its header's field list.
 */
#include "veltrin/viewdata/navigation_item.h"

#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(NavigationItem, VELTRIN_NAVIGATION_ITEM_FIELDS)

} // namespace veltrin
