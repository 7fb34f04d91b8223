/*
 * Expands the record implementation macro for Package over its field list.
 */
#include "veltrin/models/package.h"

#include "veltrin/models/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(Package, VELTRIN_PACKAGE_FIELDS)

} // namespace veltrin
