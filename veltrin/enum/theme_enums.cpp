/*
 * Instantiates the macro tables for both theme enums in one place.
 */
#include "veltrin/enum/theme_enums.h"

namespace veltrin {

VELTRIN_ENUM_TABLE(ThemeMode)
VELTRIN_ENUM_TABLE(ColorStyle)

} // namespace veltrin
