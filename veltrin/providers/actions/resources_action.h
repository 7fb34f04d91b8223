#pragma once

// Downloaded resources.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class ResourcesAction : public Action {};

inline const auto resourcesActionProvider = actionCell<ResourcesAction>(QStringLiteral("resourcesAction"));

} // namespace veltrin
