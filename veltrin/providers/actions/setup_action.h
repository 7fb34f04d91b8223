#pragma once

// Applying the active profile, hot settings, the running state and TUN.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class SetupAction : public Action {};

inline const auto setupActionProvider = actionCell<SetupAction>(QStringLiteral("setupAction"));

} // namespace veltrin
