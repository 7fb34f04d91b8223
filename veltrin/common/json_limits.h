#pragma once

// JSON that comes from outside the process (the core's frames, stored
// files, HTTP answers) is parsed through here. The parser itself is
// iterative, but copying, comparing and destroying a value recurse once per
// level, so a small text of a few ten thousand brackets would exhaust the
// stack later on. Nesting is bounded before any value is built.

#include "veltrin/common/json.h"

#include <cstddef>
#include <string_view>

namespace veltrin {

// The deepest nesting accepted: the YAML loader's bound. Real data stays far
// below it.
inline constexpr int kJsonDepthLimit = 512;

// The offset of the first "[" or "{" that opens a level past `limit`
// (brackets inside strings do not count), or npos. Malformed text is left to
// the parser.
std::size_t jsonDepthOverflow(std::string_view text, int limit = kJsonDepthLimit);

// Json::parse with the nesting bound. Deeper text fails as a parse error
// ("... nests deeper than 512 levels") like any other malformed text, or,
// with allowExceptions false, gives a discarded value.
Json parseBoundedJson(std::string_view text, bool allowExceptions = true);

} // namespace veltrin
