#pragma once

// The calls on the running core that view states make and no cell holds:
// the live connections a page polls and closing them, the core's memory
// statistics and its garbage collection. They reach the core
// facade through the installed container; a failure throws as the facade's
// do (not connected, timed out), and no installed container throws
// `CallsUnavailable` (calls.h).
#include "veltrin/bind/calls.h"
#include "veltrin/common/logger.h"
#include "veltrin/payloads/connection.h"
#include "veltrin/payloads/core_payloads.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace veltrin::bind {

// The level a failed core call is logged at: debug when the core is simply
// not there (link closed, timed out), warning otherwise.
LogLevel coreCallFailureLevel(const std::exception &error);

QCoro::Task<QList<TrackerInfo>> liveConnections();
QCoro::Task<void> closeConnection(QString id);
QCoro::Task<void> closeAllConnections();

// The core's memory statistics while the core is connected; nothing while
// it is not (no call is made then) or when it gave no statistics.
QCoro::Task<std::optional<CoreMemoryStats>> coreMemoryStats();
// Asks the core to collect its garbage: the core's own answer, false when
// it gave none.
QCoro::Task<bool> releaseCoreMemory();

// The core's own complaint about one filter pattern; nothing when it
// compiles, and nothing when the check could not run (the core stopped,
// no usable answer), so such a filter is taken unchecked.
QCoro::Task<std::optional<QString>> filterPatternProblem(QString pattern);

} // namespace veltrin::bind
