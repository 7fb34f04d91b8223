#include "veltrin/lists/entrance_rule.h"

#include "veltrin/kit/motion.h"
#include "veltrin/sheets/route_settling.h"

namespace veltrin::lists {

// Every route that carries the item counts, a sheet's own page navigator's
// included.
bool isRouteArriving(QQuickItem *item) { return item && sheets::isRouteArriving(item); }

bool skipsEntrance(QQuickItem *item) { return kit::Motion::instance()->reduced() || isRouteArriving(item); }

} // namespace veltrin::lists
