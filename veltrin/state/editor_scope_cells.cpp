/*
 * Creates the four cells with the scoped option and no initial value. The name passed leaves out
 * the suffix "Provider", which the error text of a cell without a supplied value adds.
 */
#include "veltrin/state/editor_scope_cells.h"

namespace veltrin {

const NotifierCell<Notifier<ProxyGroup>> proxyGroupProvider =
    notifierCell<Notifier<ProxyGroup>>("proxyGroup", {.scoped = true});
const NotifierCell<Notifier<CustomProxy>> customProxyProvider =
    notifierCell<Notifier<CustomProxy>>("customProxy", {.scoped = true});
const NotifierCell<Notifier<ProxyProviderOptions>> proxyProviderOptionsProvider =
    notifierCell<Notifier<ProxyProviderOptions>>("proxyProviderOptions", {.scoped = true});
const NotifierCell<Notifier<Rule>> ruleProvider = notifierCell<Notifier<Rule>>("rule", {.scoped = true});

} // namespace veltrin
