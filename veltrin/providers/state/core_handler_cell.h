#pragma once

// The cell that hands out the core facade: actions and cells reach the core
// through it, so tests can put a facade over a stand-in core in its place
// (`coreHandlerProvider.overrideWithValue(&controller)`).

#include "veltrin/cells/cells.h"

namespace veltrin {

class CoreController;

// The application's one facade (`coreController()`); created on first use
// and kept.
extern const Cell<CoreController *> coreHandlerProvider;

} // namespace veltrin
