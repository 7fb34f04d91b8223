// The traffic screens' cells and commands (families.h).
#include "veltrin/bind/cell_registry_impl.h"
#include "veltrin/bind/families.h"
#include "veltrin/state/runtime_cells.h"

namespace veltrin::bind {

void bindTraffic(BindTables tables) {
    CellRegistry &cells = tables.cells;
    // The feeds: requests, DNS queries and log lines, oldest first.
    cells.addFeed<TrackerInfo>(requestsProvider);
    cells.addFeed<DnsQuery>(dnsQueriesProvider);
    cells.addFeed<Log>(logsProvider,
                       {QStringLiteral("logLevel"), QStringLiteral("payload"), QStringLiteral("dateTime")},
                       [](const Log &log) {
                           return QVariantList{wireName(log.logLevel), log.payload, log.dateTime};
                       });
}

} // namespace veltrin::bind
