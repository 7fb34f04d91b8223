/*
 * Moves setting keys in and out of the user's ownership and applies the provider's values again
 * when keys are handed back. Each change is one update of appSettingProvider that builds a new
 * AppSettingProps from the current one. Taking over does not re-apply anything; releasing changes
 * the ownership first and re-applies afterwards.
 */
#include "veltrin/actions/managed_settings_action.h"

#include "veltrin/actions/profile_headers_action.h"
#include "veltrin/actions/profile_settings_action.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/profiles/header_settings.h"
#include "veltrin/profiles/managed_settings.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/managed_cells.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/settings_cells.h"

namespace veltrin {

namespace {

// The provider's header-driven settings again (owned keys stay), then the
// profile's core options, started and not awaited: that action logs its
// own failures.
void reapplyProviderValues(StateContainer &cells, const std::optional<Profile> &profile) {
    cells.controller(profileHeadersActionProvider)->apply(profileHeaderSettingsOf(profile));
    cells.controller(profileSettingsActionProvider)->apply(profileSettingsSourceOf(profile));
}

} // namespace

// False means the key was not taken over, either because the user declined or because the action
// ended during the dialog. The key is taken by value, so it outlives the caller's argument while
// the dialog is open.
QCoro::Task<bool> ManagedSettingsAction::confirmTakeOver(QString key) {
    if (!container().read(settingLockedProvider(key)))
        co_return true;
    const Alive alive = this->alive();
    const AppLocalizations &texts = currentAppLocalizations();
    QCoro::Task<bool> asking =
        dialogs().showConfirm(texts.managedByProvider(), texts.managedByProviderTip(), texts.takeOver());
    const bool confirmed = co_await asking;
    // The container may have ended while the dialog was open: nothing was
    // taken over.
    if (!alive || !confirmed)
        co_return false;
    takeOver(key);
    co_return true;
}

void ManagedSettingsAction::takeOver(const QString &key) {
    // Ownership and backup change in one update, so no listener sees the key owned with its old
    // backup still there.
    container().controller(appSettingProvider)->update([&key](const AppSettingProps &props) {
        return props.copyWith({.ownedSettings = props.ownedSettings().inserted(key),
                               .headerBackup = headerBackupWithout(props.headerBackup(), key)});
    });
}

// Takes over without asking, unlike confirmTakeOver, and leaves an unlocked key alone.
void ManagedSettingsAction::takeOverIfLocked(const QString &key) {
    if (container().read(settingLockedProvider(key)))
        takeOver(key);
}

void ManagedSettingsAction::disown(const QString &key) {
    container().controller(appSettingProvider)->update([&key](const AppSettingProps &props) {
        return props.copyWith({.ownedSettings = props.ownedSettings().removed(key)});
    });
}

void ManagedSettingsAction::release(const QString &key) {
    // Must come before reapply, which leaves owned keys as they are: in the other order this
    // setting would keep the user's value.
    disown(key);
    reapply();
}

void ManagedSettingsAction::releaseAll() {
    // Clears all keys in one update, so the provider's values are applied once rather than once
    // per key.
    container().controller(appSettingProvider)->update([](const AppSettingProps &props) {
        return props.copyWith({.ownedSettings = SettingKeys()});
    });
    reapply();
}

// The profile is read at the time of the call and may be none. A function set through
// setReapplyForTesting replaces the default as a whole.
void ManagedSettingsAction::reapply() {
    StateContainer &cells = container();
    const std::optional<Profile> profile = cells.read(currentProfileProvider);
    (reapply_ ? reapply_ : Reapply(reapplyProviderValues))(cells, profile);
}

} // namespace veltrin
