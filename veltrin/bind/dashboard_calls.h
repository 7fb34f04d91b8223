#pragma once

// The dashboard cards' calls (calls.h), the bodies of "setup.pickMode",
// "takeover.setTun" and "core.restart".

#include "veltrin/bind/calls.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace veltrin::bind::dashboard {

// The outbound mode by its wire name ("rule", "global", "direct"); asks
// first while the provider manages "clash.mode"; an unknown or unoffered
// mode does nothing.
QCoro::Task<void> pickMode(QString mode, StateContainer *in = nullptr);
// The TUN switch: a locked key is offered first, a refusal writes nothing.
QCoro::Task<void> setTun(bool enable, StateContainer *in = nullptr);
// Asks `question`, then restarts the core; a failure is shown.
QCoro::Task<void> restartCore(QString question, StateContainer *in = nullptr);

} // namespace veltrin::bind::dashboard
