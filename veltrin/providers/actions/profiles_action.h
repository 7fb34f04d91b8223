#pragma once

// Adding, updating, importing, exporting and ordering profiles.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class ProfilesAction : public Action {};

inline const auto profilesActionProvider = actionCell<ProfilesAction>(QStringLiteral("profilesAction"));

} // namespace veltrin
