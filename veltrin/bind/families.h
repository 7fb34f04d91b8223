#pragma once

// The binding tables, filled per screen family: each family_<name>.cpp
// registers the cells its screens read and the commands they run, so a
// screen adds lines only to its own family's file. A command is a one-line
// adaptor over an action method (onAction) or a façade function
// (<family>_calls.h); user flows live in the actions, not here. A new
// family is one line in families.cpp.

#include "veltrin/bind/cell_registry.h"
#include "veltrin/bind/command_table.h"

namespace veltrin::bind {

struct BindTables {
    CellRegistry &cells;
    CommandTable &commands;
};

// The frame: navigation, window size, layout, safe mode, close and exit,
// the clipboard and outside links.
void bindShell(BindTables tables);
// The dashboard's cards.
void bindDashboard(BindTables tables);
// The settings screens: the persisted settings, their managed keys, the
// settings writes.
void bindSettings(BindTables tables);
// The proxies screen.
void bindProxies(BindTables tables);
// The profiles screen.
void bindProfiles(BindTables tables);
// The traffic screens: connections, requests, logs, DNS queries.
void bindTraffic(BindTables tables);
// The editors' scoped items and their drafts.
void bindEditors(BindTables tables);
// The stored resources' screens: rule providers and scripts.
void bindResources(BindTables tables);

// The secondary screens: the about and developer pages.
void bindSecondary(BindTables tables);

} // namespace veltrin::bind
