#pragma once

// Per-profile settings taken from the profile's configuration.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class ProfileSettingsAction : public Action {};

inline const auto profileSettingsActionProvider =
    actionCell<ProfileSettingsAction>(QStringLiteral("profileSettingsAction"));

} // namespace veltrin
