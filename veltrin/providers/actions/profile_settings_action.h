#pragma once

// Per-profile settings taken from the profile's configuration.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class ProfileSettingsAction : public Action {};

extern const NotifierCell<ProfileSettingsAction> profileSettingsActionProvider;

} // namespace veltrin
