// The editors' cells and commands (families.h).
#include "veltrin/bind/cell_registry_impl.h"
#include "veltrin/bind/command_table_impl.h"
#include "veltrin/bind/families.h"
#include "veltrin/common/enum_support.h"
#include "veltrin/state/editor_scope_cells.h"

namespace veltrin::bind {

void bindEditors(BindTables tables) {
    CellRegistry &cells = tables.cells;
    // The editors' items, each supplied by its DraftScope (read and
    // written there only).
    cells.addScoped(customProxyProvider);
    cells.addScoped(proxyGroupProvider);
    cells.addScoped(ruleProvider);
    cells.addScoped(proxyProviderOptionsProvider);

    CommandTable &commands = tables.commands;
    // draft.write(cell, field path, value): a draft's field in the
    // editor's scope (DraftScope), never a saved item.
    commands.add<QString, QString, QVariant>(
        QStringLiteral("draft.write"), [](StateContainer &container, QString cell, QString path, QVariant value) {
            const CellEntry *entry = cellRegistry().find(cell);
            if (!entry || !entry->write)
                throw ArgumentError(QStringLiteral("no scoped cell named ") + cell, cell);
            entry->write(container, path, value);
        });
}

} // namespace veltrin::bind
