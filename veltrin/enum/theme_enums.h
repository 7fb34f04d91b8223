#pragma once

// The theme's two settings vocabularies that the stored settings carry:
// the toolkit's three-valued appearance mode and the colour style by which
// a scheme is derived from its seed colour. The theme code uses the same
// types, so they live below both.

#include "veltrin/common/enum_support.h"

namespace veltrin {

VELTRIN_ENUM(ThemeMode, system, light, dark)
VELTRIN_ENUM(ColorStyle, vivid, tinted, soft, monochrome)

} // namespace veltrin
