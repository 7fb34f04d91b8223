#pragma once

// The profiles screen's calls (calls.h), the bodies of "profiles.*".

#include "veltrin/bind/calls.h"

#include <qcoro/qcorotask.h>

namespace veltrin::bind::profiles {

// Updates every subscription in list order, one at a time; the first
// failure ends the loop and is the call's.
QCoro::Task<void> updateAll(StateContainer *in = nullptr);

} // namespace veltrin::bind::profiles
