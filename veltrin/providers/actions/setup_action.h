#pragma once

// Applying the active profile, hot settings, the running state and TUN.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class SetupAction : public Action {};

extern const NotifierCell<SetupAction> setupActionProvider;

} // namespace veltrin
