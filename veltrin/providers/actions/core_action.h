#pragma once

// Starting, restarting and recovering the core.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class CoreAction : public Action {};

inline const auto coreActionProvider = actionCell<CoreAction>(QStringLiteral("coreAction"));

} // namespace veltrin
