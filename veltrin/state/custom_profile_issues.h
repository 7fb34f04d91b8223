#pragma once

// What is wrong in a custom profile, and in the custom proxies all custom
// profiles share, as cells the editors and the DNS and NTP screens watch.
// The rules themselves are in veltrin/profiles/custom_checks.h; these cells
// feed them the loaded lists. Both are dropped when unwatched.

#include "veltrin/cells/cells.h"
#include "veltrin/profiles/custom_profile.h"

namespace veltrin {

// The profile's groups, rules, dialer links of used proxies, DNS and NTP
// overrides; the empty record while the profile's data is not loaded.
extern const CellFamily<qint64, Cell<CustomProfileIssues>> customProfileIssuesProvider;

// Custom proxy id -> its issues (name issues against every custom profile's
// group names and the other proxies, then the core's rejection), in list
// order, only proxies with issues.
extern const Cell<IssuesById> customProxyListIssuesProvider;

} // namespace veltrin
