#pragma once

// What a setup run takes from features that live elsewhere: the custom
// proxies of a custom profile as a configuration, a rule provider made
// ready before it is injected, and the download of a subscription whose
// file is missing.

#include "veltrin/common/json.h"
#include "veltrin/payloads/clash_provider.h"
#include "veltrin/profiles/setup_state.h"

#include <qcoro/qcorotask.h>

namespace veltrin {

// A map with the single key "proxies": appProxiesPayload of the setup's
// custom proxies, dialer links and groups (the proxies some group lists,
// each with its link; a link that leads back to its proxy is dropped and
// logged).
Json customProxiesConfig(const SetupState &state);

// The rule provider with its core file in place; on failure it is logged
// and the provider is used as it was.
QCoro::Task<ClashProvider> prepareRuleProvider(ClashProvider provider);

// Downloads the subscription profile again when it exists and stores it.
QCoro::Task<void> fetchMissingProfileFile(qint64 profileId);

} // namespace veltrin
