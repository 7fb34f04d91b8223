#pragma once

// Adding, updating, importing, exporting and ordering profiles.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class ProfilesAction : public Action {};

extern const NotifierCell<ProfilesAction> profilesActionProvider;

} // namespace veltrin
