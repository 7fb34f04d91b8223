#pragma once

// The effects of subscription headers on the settings.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class ProfileHeadersAction : public Action {};

extern const NotifierCell<ProfileHeadersAction> profileHeadersActionProvider;

} // namespace veltrin
