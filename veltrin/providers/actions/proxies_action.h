#pragma once

// Proxy selection, delay tests and the refresh of proxy groups.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class ProxiesAction : public Action {};

inline const auto proxiesActionProvider = actionCell<ProxiesAction>(QStringLiteral("proxiesAction"));

} // namespace veltrin
