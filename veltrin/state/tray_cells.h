#pragma once

// trayState: everything the tray icon, tooltip and menu are drawn from.
// Rebuilt on any change of its inputs (each a selection of the larger
// records); the tray layer redraws only when the value differs. Dropped
// when unwatched.

#include "veltrin/cells/cells.h"
#include "veltrin/viewdata/tray_state.h"

namespace veltrin {

extern const Cell<TrayState> trayStateProvider;

} // namespace veltrin
