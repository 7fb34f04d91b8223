/*
 * An Action subclass without members, plus its provider handle.
 */
#pragma once

// Icon sets.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class IconSetsAction : public Action {};

extern const NotifierCell<IconSetsAction> iconSetsActionProvider;

} // namespace veltrin
