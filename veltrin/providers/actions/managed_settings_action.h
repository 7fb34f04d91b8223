#pragma once

// Settings that the subscription provider manages.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class ManagedSettingsAction : public Action {};

inline const auto managedSettingsActionProvider =
    actionCell<ManagedSettingsAction>(QStringLiteral("managedSettingsAction"));

} // namespace veltrin
