/*
 * Writes single fields of the persisted settings records, addressed by a cell name and a field
 * path. A table of type-erased writers maps each name to its cell, so callers need not know the
 * record types. write and patch first refuse keys the provider manages, writeTakingOver asks the
 * user to take such keys over and then goes through write, and set skips that check. Whichever way
 * is taken, the cell's writer builds the complete new record before storing it once.
 */
#include "veltrin/actions/settings_action.h"

#include "veltrin/actions/managed_settings_action.h"
#include "veltrin/common/enum_support.h"
#include "veltrin/profiles/managed_settings.h"
#include "veltrin/records/record_view.h"
#include "veltrin/state/managed_cells.h"
#include "veltrin/state/settings_cells.h"

#include <functional>

namespace veltrin {

const NotifierCell<SettingsAction> settingsActionProvider =
    actionCell<SettingsAction>(QStringLiteral("settingsAction"));

namespace {

// Writes each (path, value) in order into the cell's value, then stores
// the result once.
using FieldsWriter = std::function<void(StateContainer &, const QList<std::pair<QString, QVariant>> &fields)>;

// One row of the table: the std::function hides the cell's record type, so cells of different
// types fit in one list.
struct SettingsCell {
    QString name;
    FieldsWriter write;
};

template <typename N> SettingsCell settingsCell(const QString &name, const NotifierCell<N> &handle) {
    return {name, [handle](StateContainer &container, const QList<std::pair<QString, QVariant>> &fields) {
                using R = typename N::ValueType;
                // Built before the update, so a bad path or value throws
                // here and leaves the cell untouched.
                R next = container.read(handle);
                // Each step works on the result of the one before, so fields not named keep their
                // current values and later pairs build on earlier ones.
                for (const auto &[path, value] : fields)
                    next = rec::withFieldVariant(next, path, value);
                container.controller(handle)->setState(next);
            }};
}

// Built on the first call, because the providers are globals of other source files and C++ sets no
// order between their initialisations. A cell added here becomes writable and also appears in
// cells().
const QList<SettingsCell> &settingsCells() {
    static const QList<SettingsCell> cells = {
        settingsCell(QStringLiteral("appSetting"), appSettingProvider),
        settingsCell(QStringLiteral("networkSetting"), networkSettingProvider),
        settingsCell(QStringLiteral("vpnSetting"), vpnSettingProvider),
        settingsCell(QStringLiteral("themeSetting"), themeSettingProvider),
        settingsCell(QStringLiteral("proxiesStyleSetting"), proxiesStyleSettingProvider),
        settingsCell(QStringLiteral("windowSetting"), windowSettingProvider),
        settingsCell(QStringLiteral("patchClashConfig"), patchClashConfigProvider),
    };
    return cells;
}

// The match is exact and case-sensitive. The reference stays valid because the list is static and
// not changed after it is built.
const SettingsCell &settingsCellNamed(const QString &cell) {
    for (const SettingsCell &candidate : settingsCells()) {
        if (candidate.name == cell)
            return candidate;
    }
    throw ArgumentError(QStringLiteral("no settings cell named ") + cell, cell);
}

// The first key of the field that the provider manages and the user has not
// taken over, or none.
std::optional<QString> lockedKeyOf(StateContainer &container, const QString &cell, const QString &path) {
    for (const QString &key : managedKeysOfField(cell, path)) {
        if (container.read(settingLockedProvider(key)))
            return key;
    }
    return std::nullopt;
}

// The error carries the managed key, which may differ from the field's path.
void refuseLocked(StateContainer &container, const QString &cell, const QString &path) {
    if (const std::optional<QString> key = lockedKeyOf(container, cell, path))
        throw ArgumentError(QStringLiteral("the setting ") + *key +
                                QStringLiteral(" is managed by the provider; take it over first"),
                            *key);
}

} // namespace

// The checks run in the order cell name, lock, then path and value, so a locked field is reported
// as locked even when the value is bad too.
void SettingsAction::write(const QString &cell, const QString &path, const QVariant &value) {
    const SettingsCell &target = settingsCellNamed(cell);
    refuseLocked(container(), cell, path);
    target.write(container(), {{path, value}});
}

void SettingsAction::set(const QString &cell, const QString &path, const QVariant &value) {
    settingsCellNamed(cell).write(container(), {{path, value}});
}

// Every lock is checked before the one write, so a locked last field stops the earlier ones as
// well. QVariantMap iterates in key order, not the caller's: "authentication" would be applied
// before "authentication.enable".
void SettingsAction::patch(const QString &cell, const QVariantMap &fields) {
    const SettingsCell &target = settingsCellNamed(cell);
    QList<std::pair<QString, QVariant>> pairs;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        refuseLocked(container(), cell, it.key());
        pairs.append({it.key(), it.value()});
    }
    target.write(container(), pairs);
}

QCoro::Task<bool> SettingsAction::writeTakingOver(QString cell, QString path, QVariant value) {
    // Looked up for its exception alone: an unknown cell fails before the user is asked anything.
    settingsCellNamed(cell);
    // The action can be disposed while the question is open; the flag is tested before any member
    // is used again.
    const Alive alive = this->alive();
    const std::shared_ptr<ManagedSettingsAction> managed = container().controller(managedSettingsActionProvider);
    // Looked up afresh after each answer, since one field may stand for several managed keys: with
    // two locked, the user is asked twice.
    while (const std::optional<QString> key = lockedKeyOf(container(), cell, path)) {
        QCoro::Task<bool> confirming = managed->confirmTakeOver(*key);
        const bool confirmed = co_await confirming;
        if (!confirmed || !alive)
            co_return false;
    }
    // Nothing suspends between the last lock check and this write, which repeats the check itself.
    write(cell, path, value);
    co_return true;
}

QStringList SettingsAction::cells() {
    QStringList names;
    for (const SettingsCell &cell : settingsCells())
        names.append(cell.name);
    return names;
}

} // namespace veltrin
