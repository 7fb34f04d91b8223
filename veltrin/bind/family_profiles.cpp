// The profiles screen's cells and commands (families.h).
#include "veltrin/actions/profiles_action.h"
#include "veltrin/bind/cell_registry_impl.h"
#include "veltrin/bind/command_table_impl.h"
#include "veltrin/bind/families.h"
#include "veltrin/bind/profiles_calls.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/settings_cells.h"

namespace veltrin::bind {

namespace profiles {

QCoro::Task<void> updateAll(StateContainer *in) {
    return callTarget(in).controller(profilesActionProvider)->updateProfiles();
}

} // namespace profiles

void bindProfiles(BindTables tables) {
    CellRegistry &cells = tables.cells;
    // The stored profiles and which one is current.
    cells.addRecordList(profilesProvider);
    cells.addValue(currentProfileIdProvider);

    CommandTable &commands = tables.commands;
    commands.call<>(QStringLiteral("profiles.updateAll"), &profiles::updateAll);
}

} // namespace veltrin::bind
