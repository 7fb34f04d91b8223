#pragma once

// System proxy, the TUN switch, tray, window and the exit sequence.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class SystemAction : public Action {};

extern const NotifierCell<SystemAction> systemActionProvider;

} // namespace veltrin
