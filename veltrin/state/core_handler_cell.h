#pragma once

// The core facade as the state cells reach it: the application's one
// controller; tests seed it with a controller over the stand-in core.
#include "veltrin/cells/cells.h"

namespace veltrin {

class CoreController;

// Kept alive. Never null.
extern const Cell<CoreController *> coreHandlerProvider;

} // namespace veltrin
