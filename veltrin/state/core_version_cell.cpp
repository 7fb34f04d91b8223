/*
 * Turns the core's status into a version text. The status is watched, so each change of it runs
 * the computation again, and the core is asked only when connected. An exception and an empty
 * answer both end as an empty text, which the last step replaces with the default.
 */
#include "veltrin/state/core_version_cell.h"

#include "veltrin/core/core_controller.h"
#include "veltrin/state/core_handler_cell.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/runtime_cells.h"

namespace veltrin {

const AsyncCell<QString> coreVersionProvider =
    asyncCell<QString>(QStringLiteral("coreVersion"),
                       [](CellRef ref) -> QCoro::Task<QString> {
                           const CoreStatus status = ref.watch(coreStatusProvider);
                           QString version;
                           if (status == CoreStatus::connected) {
                               try {
                                   CoreController *core = ref.read(coreHandlerProvider);
                                   QCoro::Task<QString> asking = core->getCoreVersion();
                                   version = co_await asking;
                               } catch (...) {
                                   // Swallowing the exception lets the cell end with a value, so
                                   // its watchers see no error.
                                   version.clear();
                               }
                           }
                           co_return version.isEmpty() ? QString(kDefaultCoreVersion) : version;
                       },
                       {.retry = noRetry()});

} // namespace veltrin
