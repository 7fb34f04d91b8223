#pragma once

// Saving and clearing the settings.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class StoreAction : public Action {};

extern const NotifierCell<StoreAction> storeActionProvider;

} // namespace veltrin
