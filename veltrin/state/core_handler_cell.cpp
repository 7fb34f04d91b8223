/*
 * Gives state cells a non-owning pointer to the controller that `coreController()` returns by
 * reference.
 */
#include "veltrin/state/core_handler_cell.h"

#include "veltrin/core/core_controller.h"

namespace veltrin {

const Cell<CoreController *> coreHandlerProvider =
    cell<CoreController *>("coreHandler", [](CellRef) { return &coreController(); }, {.keepAlive = true});

} // namespace veltrin
