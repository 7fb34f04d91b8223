#pragma once

// The running core's version text for the about page: asked of the core
// whenever its status becomes connected, the default version otherwise
// and after any failure on the way. No value while it is being asked.
#include "veltrin/cells/cells.h"

#include <QString>

namespace veltrin {

extern const AsyncCell<QString> coreVersionProvider;

} // namespace veltrin
