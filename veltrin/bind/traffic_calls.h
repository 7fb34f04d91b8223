#pragma once

// The traffic screens' calls (calls.h), the bodies of "logs.export" and
// "core.clearDnsCache".

#include "veltrin/bind/calls.h"

#include <qcoro/qcorotask.h>

namespace veltrin::bind::traffic {

// The logs page's export: the whole buffer offered for saving; "Export
// successful" once saved, nothing when cancelled, a failure logged and shown.
QCoro::Task<void> exportLogs(StateContainer *in = nullptr);
// The DNS page's action: the core's answer said as a message; a failure
// (the core stopped, say) is logged and counts as false.
QCoro::Task<void> clearDnsCache(StateContainer *in = nullptr);

} // namespace veltrin::bind::traffic
