/*
 * Measures the nesting of raw JSON text in one pass over its characters and lets only text within
 * the limit reach the parser.
 */
#include "veltrin/common/json_limits.h"

#include <string>

namespace veltrin {

std::size_t jsonDepthOverflow(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    for (const char *p = begin; p < end; ++p) {
        const char c = *p;
        if (inString) {
            if (c == '\\')
                ++p; // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // The bracket is counted before the comparison: with limit 2, "[[[" returns offset 2,
            // the third bracket, while "[[" passes.
            if (++depth > limit)
                return std::size_t(p - begin);
            break;
        case ']':
        case '}':
            // A stray closer can take the depth below zero; such text is malformed, and the parser
            // reports it.
            --depth;
            break;
        default:
            break;
        }
    }
    return std::string_view::npos;
}

Json parseBoundedJson(std::string_view text, bool allowExceptions) {
    if (const std::size_t at = jsonDepthOverflow(text); at != std::string_view::npos) {
        if (!allowExceptions)
            return Json(Json::value_t::discarded);
        // The library counts error positions from one, hence at + 1.
        throw Json::parse_error::create(
            101, at + 1, "JSON nests deeper than " + std::to_string(kJsonDepthLimit) + " levels", nullptr);
    }
    return Json::parse(text.begin(), text.end(), nullptr, allowExceptions);
}

} // namespace veltrin
