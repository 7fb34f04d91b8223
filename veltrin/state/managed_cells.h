#pragma once

// Which settings a subscription provider manages (through the current
// profile's headers and the core options of its own configuration), and,
// per setting key, whether the user owns it, whether it is locked (managed,
// not owned: a change needs confirmation) or releasable (managed and owned).

#include "veltrin/cells/cells.h"
#include "veltrin/profiles/managed_settings.h"

namespace veltrin {

// The managed "clash." keys; written by the profile-settings action. Kept
// alive.
class ManagedClashKeys : public Notifier<SettingKeys> {
public:
    SettingKeys build() override { return {}; }
    // Replaces the value unless both hold the same keys (order does not
    // count).
    void set(const SettingKeys &keys);
};
extern const NotifierCell<ManagedClashKeys> managedClashKeysProvider;

// Application switches, "app.hideIp", "app.vibration", view keys, then the
// managed core keys, in that order.
extern const Cell<SettingKeys> managedSettingsProvider;
extern const CellFamily<QString, Cell<bool>> settingOwnedProvider;
extern const CellFamily<QString, Cell<bool>> settingLockedProvider;
extern const CellFamily<QString, Cell<bool>> settingReleasableProvider;

} // namespace veltrin
