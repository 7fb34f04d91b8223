#pragma once

// Scripts.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class ScriptsAction : public Action {};

inline const auto scriptsActionProvider = actionCell<ScriptsAction>(QStringLiteral("scriptsAction"));

} // namespace veltrin
