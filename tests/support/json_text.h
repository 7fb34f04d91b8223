#pragma once

// JSON values written as text in tests.

#include "veltrin/common/json_fwd.h"

#include <string>
#include <vector>

namespace veltrin::test {

// The value a JSON text stands for; throws on a malformed text.
Json parse(const char *text);

// The keys of an object, in their order.
std::vector<std::string> keysOf(const Json &object);

} // namespace veltrin::test
