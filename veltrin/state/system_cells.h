#pragma once

// Derived answers for the running state, the system integration and the
// tray: running, suspended on an excluded Wi-Fi network, the provider's
// header switches (simplified interface, locked dashboard, TUN only, no
// global mode), hot-key entries and the options the core's listener runs
// with (vpnOptions, with its route list vpnRouteAddress computed on a
// worker). They write nothing.

#include "veltrin/cells/cells.h"
#include "veltrin/settings/hotkey_action.h"
#include "veltrin/settings/setup_payloads.h"
#include "veltrin/viewdata/tray_state.h"

namespace veltrin {

extern const Cell<bool> suspendProvider;
extern const Cell<bool> isStartProvider;
extern const Cell<bool> simpleModeProvider;
extern const Cell<bool> widgetEditingDeniedProvider;
extern const Cell<bool> androidSecureProvider;
extern const Cell<bool> systemProxyAllowedProvider;
extern const Cell<bool> globalModeAllowedProvider;
// The hot keys the tray shows (with a key, a real modifier and no failed
// registration).
extern const Cell<TrayHotKeys> trayHotKeysProvider;
extern const CellFamily<HotAction, Cell<HotKeyAction>> getHotKeyActionProvider;
// Kept alive: the route subtraction is cached for the run.
extern const AsyncCell<QStringList> vpnRouteAddressProvider;
extern const AsyncCell<VpnOptions> vpnOptionsProvider;

} // namespace veltrin
