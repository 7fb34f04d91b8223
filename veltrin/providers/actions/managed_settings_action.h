#pragma once

// Settings that the subscription provider manages.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class ManagedSettingsAction : public Action {};

extern const NotifierCell<ManagedSettingsAction> managedSettingsActionProvider;

} // namespace veltrin
