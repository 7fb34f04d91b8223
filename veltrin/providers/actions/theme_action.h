#pragma once

// Theme commands.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class ThemeAction : public Action {};

inline const auto themeActionProvider = actionCell<ThemeAction>(QStringLiteral("themeAction"));

} // namespace veltrin
