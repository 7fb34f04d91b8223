#pragma once

// A configuration-like YAML text of `bytes` bytes: nested mappings and
// lists in lines of 100 bytes (the line feed included), so 10 MB hold
// 100,000 lines.
#include <string>

namespace bench {

inline std::string yamlText(std::size_t bytes) {
    std::string out;
    out.reserve(bytes + 128);
    for (std::size_t i = 0; out.size() < bytes; ++i) {
        std::string line;
        switch (i % 8) {
        case 0:
            line = "group-" + std::to_string(i) + ": # a group of proxies";
            break;
        case 1:
            line = "  name: \"proxy group number " + std::to_string(i) + "\"";
            break;
        case 2:
            line = "  proxies: [alpha-" + std::to_string(i) + ", beta, gamma, delta, epsilon, zeta]";
            break;
        case 3:
            line = "  options:";
            break;
        default:
            line = "    key-" + std::to_string(i) + ": value-" + std::to_string(i * 7) + " # a comment";
            break;
        }
        line.resize(99, ' ');
        out += line;
        out += '\n';
    }
    out.resize(bytes);
    return out;
}

} // namespace bench
