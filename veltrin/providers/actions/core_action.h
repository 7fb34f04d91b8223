#pragma once

// Starting, restarting and recovering the core.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class CoreAction : public Action {};

extern const NotifierCell<CoreAction> coreActionProvider;

} // namespace veltrin
