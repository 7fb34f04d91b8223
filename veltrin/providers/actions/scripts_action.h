/*
 * Declares a memberless action type and the provider for it.
 */
#pragma once

// Scripts.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class ScriptsAction : public Action {};

extern const NotifierCell<ScriptsAction> scriptsActionProvider;

} // namespace veltrin
