#pragma once

// A notification in the shell's message queue, from a view state that
// reports the end of its own work ("Memory released"). Nothing is shown
// without a presenter (headless runs).

#include "veltrin/enum/enums.h"

#include <QString>

namespace veltrin::bind {

void showNotifier(const QString &text, MessageLevel level);

} // namespace veltrin::bind
