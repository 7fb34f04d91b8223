/*
 * Forwards the calls to the facade held by the installed container, awaits the task and hands the
 * result on. The memory statistics look at the connection first; the other calls go straight
 * through.
 */
#include "veltrin/bind/core_calls.h"

#include "veltrin/bind/cell_registry.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/core/core_method.h"
#include "veltrin/core/filter_check.h"
#include "veltrin/state/core_handler_cell.h"
#include "veltrin/state/runtime_cells.h"

namespace veltrin::bind {

namespace {

// Looked up anew at each call, so nothing here keeps a facade from an earlier container.
CoreController &facade() { return *callTarget(nullptr).read(coreHandlerProvider); }

} // namespace

LogLevel coreCallFailureLevel(const std::exception &error) { return coreFailureLogLevel(error); }

QCoro::Task<QList<TrackerInfo>> liveConnections() {
    QCoro::Task<QList<TrackerInfo>> reading = facade().getConnections();
    QList<TrackerInfo> connections = co_await reading;
    co_return connections;
}

QCoro::Task<void> closeConnection(QString id) {
    QCoro::Task<void> closing = facade().closeConnection(id);
    co_await closing;
}

QCoro::Task<void> closeAllConnections() {
    QCoro::Task<void> closing = facade().closeConnections();
    co_await closing;
}

QCoro::Task<std::optional<CoreMemoryStats>> coreMemoryStats() {
    // Checked before the facade is touched, so a page that polls while the core is away gets
    // nothing instead of an exception.
    if (callTarget(nullptr).read(coreStatusProvider) != CoreStatus::connected)
        co_return std::nullopt;
    QCoro::Task<std::optional<CoreMemoryStats>> reading = facade().getMemoryStats();
    std::optional<CoreMemoryStats> stats = co_await reading;
    co_return stats;
}

QCoro::Task<bool> releaseCoreMemory() {
    QCoro::Task<bool> collecting = facade().handler().forceGc();
    const bool released = co_await collecting;
    co_return released;
}

QCoro::Task<std::optional<QString>> filterPatternProblem(QString pattern) {
    QCoro::Task<std::optional<QStringList>> checking = checkFilters(facade(), {pattern});
    const std::optional<QStringList> answer = co_await checking;
    // One pattern goes in, so only the first entry counts: an answer of {"missing )"} returns that
    // text, while {""} means the pattern compiled.
    if (!answer || answer->isEmpty() || answer->first().isEmpty())
        co_return std::nullopt;
    co_return answer->first();
}

} // namespace veltrin::bind
