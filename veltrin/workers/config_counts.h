#pragma once

// The sizes of a running configuration: the build yields them
// (configCountsOf) and the global state keeps those of the configuration the
// core last accepted.

#include <QtGlobal>

namespace veltrin {

// Lengths of "proxy-groups", "proxies" and "rules".
struct ConfigCounts {
    qint64 groups = 0;
    qint64 proxies = 0;
    qint64 rules = 0;

    bool operator==(const ConfigCounts &) const = default;
};

} // namespace veltrin
