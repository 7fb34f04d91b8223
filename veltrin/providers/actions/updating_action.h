#pragma once

// The sweep of updating keys.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class UpdatingAction : public Action {};

extern const NotifierCell<UpdatingAction> updatingActionProvider;

} // namespace veltrin
