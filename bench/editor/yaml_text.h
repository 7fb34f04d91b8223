#pragma once

// A configuration-like YAML text of about `bytes` bytes: nested mappings
// and lists, averaging 100 bytes a line.
#include <string>

namespace bench {

inline std::string yamlText(std::size_t bytes) {
    std::string out;
    out.reserve(bytes + 256);
    for (std::size_t i = 0; out.size() < bytes; ++i) {
        switch (i % 8) {
        case 0:
            out += "group-" + std::to_string(i) + ":\n";
            break;
        case 1:
            out += "  name: \"proxy group number " + std::to_string(i) + " with a long descriptive name\"\n";
            break;
        case 2:
            out += "  proxies: [alpha-" + std::to_string(i) + ", beta, gamma, delta, epsilon, zeta, eta, theta]\n";
            break;
        case 3:
            out += "  options:\n";
            break;
        default:
            out += "    key-" + std::to_string(i) + ": value-" + std::to_string(i * 7) +
                   " # a comment that makes the line about a hundred bytes\n";
            break;
        }
    }
    out.resize(bytes);
    return out;
}

} // namespace bench
