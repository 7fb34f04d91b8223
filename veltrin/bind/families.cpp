/*
 * Builds one pair of binding tables on first use by running the listed family functions over it,
 * then hands out references to that pair, which is not freed.
 */
#include "veltrin/bind/families.h"

namespace veltrin::bind {

namespace {

struct Tables {
    CellRegistry cells;
    CommandTable commands;
};

Tables &tables() {
    static Tables *filled = [] {
        auto *made = new Tables();
        const BindTables both{made->cells, made->commands};
        // A family must register through the tables it is given: calling cellRegistry() from one
        // would re-enter this static's own initialisation.
        for (void (*family)(BindTables) : {bindShell, bindDashboard, bindSettings, bindProxies, bindProfiles,
                                           bindTraffic, bindEditors, bindResources, bindSecondary})
            family(both);
        return made;
    }();
    return *filled;
}

} // namespace

CellRegistry &cellRegistry() { return tables().cells; }

CommandTable &commandTable() { return tables().commands; }

} // namespace veltrin::bind
