#pragma once

// Downloaded resources.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class ResourcesAction : public Action {};

extern const NotifierCell<ResourcesAction> resourcesActionProvider;

} // namespace veltrin
