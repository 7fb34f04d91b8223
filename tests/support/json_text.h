#pragma once

// JSON values written as text in tests.

#include "veltrin/common/json_fwd.h"

#include <QByteArray>

#include <string>
#include <string_view>
#include <vector>

namespace veltrin::test {

// The value a JSON text stands for; throws on a malformed text. Compiled
// once here: each call of Json::parse in a test file would instantiate the
// whole parser again for its argument type.
Json parse(const char *text);
Json parse(std::string_view text);
Json parse(const QByteArray &text);

// The value, or a discarded one when the text is malformed.
Json parseOrDiscarded(std::string_view text);

// The keys of an object, in their order.
std::vector<std::string> keysOf(const Json &object);

} // namespace veltrin::test
