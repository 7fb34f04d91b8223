#pragma once

// Proxy and rule providers.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class ClashProvidersAction : public Action {};

extern const NotifierCell<ClashProvidersAction> clashProvidersActionProvider;

} // namespace veltrin
