#pragma once

#include "veltrin/config/tun.h"

#include <qcoro/qcorotask.h>

namespace veltrin {

// The routes the platform VPN takes: `routeAddress` minus the excluded
// routes (an empty route list counts as all of IPv4 and IPv6), as the fewest
// CIDR blocks. The subtraction runs on a worker; with nothing to route or
// exclude the empty list comes back at once, without one.
QCoro::Task<QStringList> vpnRouteAddress(Tun tun, bool bypassPrivateRoute);

} // namespace veltrin
