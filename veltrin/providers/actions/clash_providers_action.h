#pragma once

// Proxy and rule providers.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class ClashProvidersAction : public Action {};

inline const auto clashProvidersActionProvider =
    actionCell<ClashProvidersAction>(QStringLiteral("clashProvidersAction"));

} // namespace veltrin
