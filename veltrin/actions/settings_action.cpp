#include "veltrin/actions/settings_action.h"

#include "veltrin/common/enum_support.h"
#include "veltrin/records/record_view.h"
#include "veltrin/state/managed_cells.h"
#include "veltrin/state/settings_cells.h"

#include <functional>

namespace veltrin {

const NotifierCell<SettingsAction> settingsActionProvider =
    actionCell<SettingsAction>(QStringLiteral("settingsAction"));

namespace {

using FieldWriter = std::function<void(StateContainer &, const QString &path, const QVariant &value)>;

struct SettingsCell {
    QString name;
    FieldWriter write;
};

template <typename N> SettingsCell settingsCell(const QString &name, const NotifierCell<N> &handle) {
    return {name, [handle](StateContainer &container, const QString &path, const QVariant &value) {
                using R = typename N::ValueType;
                // Built before the update, so a bad path or value throws
                // here and leaves the cell untouched.
                const R next = rec::withFieldVariant(container.read(handle), path, value);
                container.controller(handle)->setState(next);
            }};
}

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

} // namespace

void SettingsAction::write(const QString &cell, const QString &path, const QVariant &value, const QString &managedKey) {
    for (const SettingsCell &candidate : settingsCells()) {
        if (candidate.name != cell)
            continue;
        if (!managedKey.isEmpty() && container().read(settingLockedProvider(managedKey)))
            throw ArgumentError(QStringLiteral("the setting ") + managedKey +
                                    QStringLiteral(" is managed by the provider; take it over first"),
                                managedKey);
        candidate.write(container(), path, value);
        return;
    }
    throw ArgumentError(QStringLiteral("no settings cell named ") + cell, cell);
}

QStringList SettingsAction::cells() {
    QStringList names;
    for (const SettingsCell &cell : settingsCells())
        names.append(cell.name);
    return names;
}

} // namespace veltrin
