#pragma once

// The delay the stand-in core reports for a proxy, from its name alone, so
// that tests and benchmarks know every result in advance: one name in ten
// times out (-1, as the core reports a time-out), as does every name holding
// "timeout" or "fail" in any letter case; the others take 30 to 800 ms.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace standin {

inline constexpr long long kDelayTimedOut = -1;

inline long long delayOfName(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower.find("timeout") != std::string::npos || lower.find("fail") != std::string::npos)
        return kDelayTimedOut;
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (unsigned char c : name)
        hash = (hash ^ c) * 16777619u;
    if (hash % 10 == 0)
        return kDelayTimedOut;
    return 30 + (hash / 10) % 771;
}

} // namespace standin
