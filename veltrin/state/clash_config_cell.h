#pragma once

// clashConfig(profileId): the outbounds of a profile's own configuration
// file (groups, rules, proxies, provider names), as the core reads them,
// parsed on a worker. A custom profile has no file: its value is the empty
// configuration at once, without the core. Fails with the core's error
// (an empty answer: "empty_result", "Core returned no outbounds").

#include "veltrin/cells/cells.h"
#include "veltrin/config/clash_config.h"

namespace veltrin {

extern const CellFamily<qint64, AsyncCell<ClashConfig>> clashConfigProvider;

} // namespace veltrin
