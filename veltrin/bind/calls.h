#pragma once

// What the per-family façades (settings_calls.h, dashboard_calls.h,
// shell_calls.h, proxies_calls.h, profiles_calls.h; core_calls.h and
// view_calls.h for what no command runs) share. A façade function is the
// body of its family's command and a typed call for a screen's C++, which
// includes no cell or action header: its last parameter, `in`, is the
// container it acts on, which a command passes (its scope's) and a screen
// leaves out (the installed one). Without either a call throws
// `CallsUnavailable`. Failures are the actions' own (ArgumentError for a
// wrong name or value, …).

#include <stdexcept>

namespace veltrin {
class StateContainer;
} // namespace veltrin

namespace veltrin::bind {

class CallsUnavailable : public std::runtime_error {
public:
    CallsUnavailable() : std::runtime_error("no state container installed") {}
};

// `*in`, else the installed container; throws CallsUnavailable without one.
StateContainer &callTarget(StateContainer *in);

} // namespace veltrin::bind
