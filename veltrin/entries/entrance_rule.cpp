#include "veltrin/entries/entrance_rule.h"

#include "veltrin/navigation/pop_scope.h"
#include "veltrin/navigation/route.h"
#include "veltrin/navigation/route_animation.h"
#include "veltrin/widgets/motion.h"

namespace veltrin::entries {

bool isRouteArriving(QQuickItem *item) {
    if (!item)
        return false;
    const navigation::Route *route = navigation::RouteScope::on(item)->route();
    if (!route || !route->animation())
        return false;
    return route->animation()->status() != navigation::RouteAnimation::Completed;
}

bool skipsEntrance(QQuickItem *item) { return widgets::Motion::instance()->reduced() || isRouteArriving(item); }

} // namespace veltrin::entries
