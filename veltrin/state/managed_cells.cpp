/*
 * Derives the set of managed setting keys from the current profile's headers and the clash keys,
 * then answers questions about single keys. managedSettingsProvider merges the sources; the locked
 * and releasable families combine membership in that set with the user's ownership through
 * ownedIfManaged(). Nothing here stores ownership: it is read from the application settings.
 */
#include "veltrin/state/managed_cells.h"

#include "veltrin/profiles/provider_headers.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/settings_cells.h"

namespace veltrin {

namespace {
// With equal sizes, containment in one direction is enough, provided that neither side holds a key
// twice: {a, b} matches {b, a}, while {a, b} and {a, c} fail at b.
bool sameKeys(const SettingKeys &a, const SettingKeys &b) {
    if (a.size() != b.size())
        return false;
    for (const QString &key : a) {
        if (!b.contains(key))
            return false;
    }
    return true;
}

// Whether the key is managed; the owned state is watched only then, so an
// ownership change of an unmanaged key wakes nobody.
std::optional<bool> ownedIfManaged(CellRef ref, const QString &key) {
    if (!ref.watch(managedSettingsProvider.select([key](const SettingKeys &keys) { return keys.contains(key); })))
        return std::nullopt;
    return ref.watch(settingOwnedProvider(key));
}
} // namespace

void ManagedClashKeys::set(const SettingKeys &keys) {
    if (sameKeys(value(), keys))
        return;
    setValue(keys);
}

const NotifierCell<ManagedClashKeys> managedClashKeysProvider =
    notifierCell<ManagedClashKeys>(QStringLiteral("managedClashKeys"), {.keepAlive = true});

const Cell<SettingKeys> managedSettingsProvider = cell<SettingKeys>(QStringLiteral("managedSettings"), [](CellRef ref) {
    // The watches below select single header values, so a profile change that leaves these values
    // alone does not rebuild the set.
    const bool switches = ref.watch(currentProfileProvider.select(
        [](const std::optional<Profile> &p) { return p && p->headers().appSwitches().has_value(); }));
    const std::optional<ViewRequest> view = ref.watch(currentProfileProvider.select(
        [](const std::optional<Profile> &p) { return p ? p->headers().view() : std::optional<ViewRequest>(); }));
    const bool hideIp = ref.watch(
        currentProfileProvider.select([](const std::optional<Profile> &p) { return p && p->headers().hideIp(); }));
    const bool noVibration = ref.watch(
        currentProfileProvider.select([](const std::optional<Profile> &p) { return p && p->headers().noVibration(); }));
    const SettingKeys clashKeys = ref.watch(managedClashKeysProvider);

    SettingKeys out;
    // The presence of the switches header alone makes all keys of appSwitchWordKeys() managed,
    // whatever the header says about a particular switch.
    if (switches) {
        for (const auto &[word, key] : appSwitchWordKeys())
            out = out.inserted(key);
    }
    if (hideIp)
        out = out.inserted(QString(appkeys::hideIp));
    if (noVibration)
        out = out.inserted(QString(appkeys::vibration));
    for (const QString &key : managedViewKeysOf(view))
        out = out.inserted(key);
    for (const QString &key : clashKeys)
        out = out.inserted(key);
    return out;
});

const CellFamily<QString, Cell<bool>> settingOwnedProvider =
    cellFamily<bool, QString>(QStringLiteral("settingOwned"), [](CellRef ref, const QString &key) {
        return ref.watch(
            appSettingProvider.select([key](const AppSettingProps &a) { return a.ownedSettings().contains(key); }));
    });

const CellFamily<QString, Cell<bool>> settingLockedProvider =
    cellFamily<bool, QString>(QStringLiteral("settingLocked"), [](CellRef ref, const QString &key) {
        const std::optional<bool> owned = ownedIfManaged(ref, key);
        // Unmanaged (no value) gives false, managed and owned gives false, managed and not owned
        // gives true.
        return owned.has_value() && !*owned;
    });

const CellFamily<QString, Cell<bool>> settingReleasableProvider =
    cellFamily<bool, QString>(QStringLiteral("settingReleasable"), [](CellRef ref, const QString &key) {
        const std::optional<bool> owned = ownedIfManaged(ref, key);
        // An unmanaged key gives false here as well, so a key is never locked and releasable at
        // once, and an unmanaged one is neither.
        return owned.value_or(false);
    });

} // namespace veltrin
