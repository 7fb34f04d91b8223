#pragma once

// The proxies screen's calls (calls.h), the bodies of "proxies.*".

#include "veltrin/bind/calls.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace veltrin::bind::proxies {

// Picks `proxy` in the selector group `group` (taps in quick succession
// send the last one).
void changeProxy(QString group, QString proxy, StateContainer *in = nullptr);
// Tests the delays of the group's members that match the proxies search
// (a second call while the group is being tested does nothing).
QCoro::Task<void> delayTestGroup(QString group, StateContainer *in = nullptr);

} // namespace veltrin::bind::proxies
