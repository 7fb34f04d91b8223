#pragma once

// Icon sets.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class IconSetsAction : public Action {};

inline const auto iconSetsActionProvider = actionCell<IconSetsAction>(QStringLiteral("iconSetsAction"));

} // namespace veltrin
