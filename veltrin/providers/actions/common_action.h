#pragma once

// Commands several screens share: traffic reads, the running toggle, the
// outbound mode and update checks.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class CommonAction : public Action {
public:
    // Whether a traffic read is in flight; a tick that finds one running is
    // dropped.
    bool trafficReading = false;
};

extern const NotifierCell<CommonAction> commonActionProvider;

} // namespace veltrin
