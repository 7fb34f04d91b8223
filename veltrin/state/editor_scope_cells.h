#pragma once

// The one item an editor form of the custom-profile editor works on: a
// proxy group, a custom proxy, a proxy provider's options or a rule. None
// has a value of its own: the editor opens each form in a child container
// that supplies the item (`StateContainer(parent, {proxyGroupProvider
// .overrideWithValue(group)})`), the form's fields watch selections of it
// and write the changed item back with `setValue` / `update`, and the scope
// goes with the form. Read anywhere else, each fails with the StateError
// "<name>Provider must be overridden before it is read".

#include "veltrin/cells/cells.h"
#include "veltrin/config/custom_proxy.h"
#include "veltrin/config/proxy_group.h"
#include "veltrin/config/proxy_provider_options.h"
#include "veltrin/config/rule.h"

namespace veltrin {

extern const NotifierCell<Notifier<ProxyGroup>> proxyGroupProvider;
extern const NotifierCell<Notifier<CustomProxy>> customProxyProvider;
extern const NotifierCell<Notifier<ProxyProviderOptions>> proxyProviderOptionsProvider;
// One rule of a custom profile or of the added rules (not a rule provider).
extern const NotifierCell<Notifier<Rule>> ruleProvider;

} // namespace veltrin
