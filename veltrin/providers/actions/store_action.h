#pragma once

// Saving and clearing the settings.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class StoreAction : public Action {};

inline const auto storeActionProvider = actionCell<StoreAction>(QStringLiteral("storeAction"));

} // namespace veltrin
