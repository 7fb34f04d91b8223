#pragma once

// Downloaded resources.
//
// For now the refresh of one rule provider from its URL (the custom-profile
// import loads the rule providers it creates through it).

#include "veltrin/payloads/clash_provider.h"
#include "veltrin/providers/actions/action.h"

#include <qcoro/qcorotask.h>

namespace veltrin {

class ResourcesAction : public Action {
public:
    // Downloads the provider's rule set (http or https only) into its file
    // and stores the provider, while its updating key is shown. Failures
    // reach the caller and leave the previous file.
    QCoro::Task<void> updateRuleProvider(ClashProvider provider);
};

extern const NotifierCell<ResourcesAction> resourcesActionProvider;

} // namespace veltrin
