#include "veltrin/entries/entrance_rule.h"

#include "veltrin/sheets/route_settling.h"
#include "veltrin/widgets/motion.h"

namespace veltrin::entries {

// Every route that carries the item counts, a sheet's own page navigator's
// included.
bool isRouteArriving(QQuickItem *item) { return item && sheets::isRouteArriving(item); }

bool skipsEntrance(QQuickItem *item) { return widgets::Motion::instance()->reduced() || isRouteArriving(item); }

} // namespace veltrin::entries
