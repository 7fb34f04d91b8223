#pragma once

// Theme commands.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class ThemeAction : public Action {};

extern const NotifierCell<ThemeAction> themeActionProvider;

} // namespace veltrin
