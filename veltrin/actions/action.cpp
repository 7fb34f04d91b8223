/*
 * Defines the action base's destructor and its immediately finished task.
 */
#include "veltrin/actions/action.h"

namespace veltrin {

Action::~Action() = default;

QCoro::Task<void> Action::noWork() { co_return; }

} // namespace veltrin
