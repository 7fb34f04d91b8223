#pragma once

// The sweep of updating keys.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class UpdatingAction : public Action {};

inline const auto updatingActionProvider = actionCell<UpdatingAction>(QStringLiteral("updatingAction"));

} // namespace veltrin
