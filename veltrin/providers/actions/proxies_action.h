#pragma once

// Proxy selection, delay tests and the refresh of proxy groups.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class ProxiesAction : public Action {};

extern const NotifierCell<ProxiesAction> proxiesActionProvider;

} // namespace veltrin
