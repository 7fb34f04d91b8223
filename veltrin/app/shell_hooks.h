#pragma once

// What the shell installs into the layers below it once the state
// container exists: the state the HTTP rules read, the desktop parts of the
// system action (clipboard, tray shutdown), the platform brightness, the
// desktop notifications of the profiles action and the shell's dialogs.

#include "veltrin/cells/cells.h"
#include "veltrin/http/proxy_rule.h"
#include "veltrin/viewdata/app_state.h"

namespace veltrin {

class AppTray;

// The inputs of the process-wide HTTP rule, read from the cells now.
http::ProxyRuleInputs proxyRuleInputsOf(StateContainer &container);

// The platform's brightness: dark when the palette's window colour is dark.
Brightness platformBrightness();

// `tray` (kept by the caller for the whole run) becomes the system action's
// tray.
void installShellHooks(StateContainer &container, AppTray &tray);

} // namespace veltrin
