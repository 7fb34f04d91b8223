#pragma once

// Whether group and provider filters compile, as the core's own
// regular-expression engine reads them (only the core decides).

#include "veltrin/core/core_controller.h"

#include <QStringList>
#include <optional>

namespace veltrin {

// One text per filter, in order: empty when the filter is valid, else the
// core's error. A list of only empty filters is answered at once without
// the core (also while it is stopped). None when the core gave no usable
// answer (not running, no answer, a list of another length); never throws.
QCoro::Task<std::optional<QStringList>> checkFilters(CoreController &core, QStringList filters);

} // namespace veltrin
