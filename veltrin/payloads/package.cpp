/*
 * Generates the out-of-line members of the Package record from its field list.
 */
#include "veltrin/payloads/package.h"

#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(Package, VELTRIN_PACKAGE_FIELDS)

} // namespace veltrin
