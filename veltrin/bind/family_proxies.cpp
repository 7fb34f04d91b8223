// The proxies screen's cells and commands (families.h).
#include "veltrin/actions/proxies_action.h"
#include "veltrin/bind/cell_registry_impl.h"
#include "veltrin/bind/command_table_impl.h"
#include "veltrin/bind/families.h"
#include "veltrin/bind/proxies_calls.h"
#include "veltrin/state/settings_cells.h"

namespace veltrin::bind {

namespace proxies {

void changeProxy(QString group, QString proxy, StateContainer *in) {
    callTarget(in).controller(proxiesActionProvider)->changeProxyDebounce(group, proxy);
}

QCoro::Task<void> delayTestGroup(QString group, StateContainer *in) {
    return callTarget(in).controller(proxiesActionProvider)->delayTestPageGroup(group);
}

} // namespace proxies

void bindProxies(BindTables tables) {
    CellRegistry &cells = tables.cells;
    // How the proxies show: type, sort, layout, icons, cards.
    cells.addValue(proxiesStyleSettingProvider);

    CommandTable &commands = tables.commands;
    commands.call<QString, QString>(QStringLiteral("proxies.changeProxy"), &proxies::changeProxy);
    commands.call<QString>(QStringLiteral("proxies.delayTestGroup"), &proxies::delayTestGroup);
}

} // namespace veltrin::bind
