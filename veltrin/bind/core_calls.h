#pragma once

// The calls on the running core that view states make and no cell holds:
// the live connections a page polls and closing them. They reach the core
// facade through the installed container; a failure throws as the facade's
// do (not connected, timed out), and no installed container throws
// `CoreCallsUnavailable`.
#include "veltrin/common/logger.h"
#include "veltrin/payloads/connection.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace veltrin::bind {

class CoreCallsUnavailable : public std::runtime_error {
public:
    CoreCallsUnavailable() : std::runtime_error("no state container installed") {}
};

// The level a failed core call is logged at: debug when the core is simply
// not there (link closed, timed out), warning otherwise.
LogLevel coreCallFailureLevel(const std::exception &error);

QCoro::Task<QList<TrackerInfo>> liveConnections();
QCoro::Task<void> closeConnection(QString id);
QCoro::Task<void> closeAllConnections();

} // namespace veltrin::bind
