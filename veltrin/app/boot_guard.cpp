/*
 * Supplies a guard without logic of its own, whose evaluate returns the default-built decision and
 * whose coroutines finish at once, and passes the edition test on to the import code.
 */
#include "veltrin/app/boot_guard.h"

#include "veltrin/migration/stable_import.h"

namespace veltrin {

VELTRIN_ENUM_TABLE(BootRecovery)

BootDecision BootGuard::evaluate(std::optional<qint64> /*currentProfileId*/) const { return decision_; }

QCoro::Task<void> BootGuard::confirmStarted() { co_return; }

QCoro::Task<void> BootGuard::markCleanExit() { co_return; }

BootGuard &bootGuard() {
    static BootGuard guard;
    return guard;
}

bool isPreExecutable(const QString &path) { return isPreDesktopAppPath(path); }

} // namespace veltrin
