#pragma once

// Everything the tray icon, tooltip and menu are built from. The tray is
// redrawn whenever a new value is unequal to the previous one, so every
// field takes part in equality, even those the menu does not show.

#include "veltrin/enum/enums.h"
#include "veltrin/payloads/group.h"
#include "veltrin/records/record.h"
#include "veltrin/records/values.h"
#include "veltrin/settings/hotkey_action.h"

namespace veltrin {

using TrayHotKeys = KeyedMap<HotAction, HotKeyAction>;

#define VELTRIN_TRAY_STATE_FIELDS(F, R)                                                                                \
    R(Mode, mode)                                                                                                      \
    R(qint64, port)                                                                                                    \
    R(bool, autoLaunch)                                                                                                \
    R(bool, systemProxy)                                                                                               \
    R(bool, tunEnable)                                                                                                 \
    R(bool, isStart)                                                                                                   \
    R(bool, suspended)                                                                                                 \
    F(QList<Group>, groups, {})                                                                                        \
    F(OrderedMap<QString>, selectedMap, {})                                                                            \
    R(bool, showTrayTitle)                                                                                             \
    R(bool, monochromeTrayIcon)                                                                                        \
    R(bool, safeMode)                                                                                                  \
    R(bool, menuBarMode)                                                                                               \
    F(TrayHotKeys, hotKeys, {})                                                                                        \
    R(bool, globalModeAllowed)                                                                                         \
    R(bool, onlyTun)

// `suspended`: started, but on a Wi-Fi network the user excluded (always
// false while not started). The tray counts as active only when started
// and not suspended.
class TrayState {
    VELTRIN_RECORD(TrayState, VELTRIN_TRAY_STATE_FIELDS)
public:
    bool isActive() const { return isStart() && !suspended(); }
};

// The hotkeys the tray shows: every action with a key, at least one of
// control, alt, shift and meta, and a registration that did not fail
// (`failed`); a later entry for an action replaces an earlier one.
TrayHotKeys trayHotKeysOf(const QList<HotKeyAction> &actions, const QList<HotAction> &failed = {});

} // namespace veltrin
