/*
 * Wraps the JSON parser for the text types tests use, with a throwing and a non-throwing form, and
 * lists an object's keys.
 */
#include "tests/support/json_text.h"

#include "veltrin/common/json.h"

namespace veltrin::test {

Json parse(const char *text) { return Json::parse(std::string_view(text)); }

Json parse(std::string_view text) { return Json::parse(text); }

Json parse(const QByteArray &text) { return Json::parse(std::string_view(text.constData(), text.size())); }

// The false turns exceptions off; malformed text then yields a value that is neither an object nor
// an array.
Json parseOrDiscarded(std::string_view text) { return Json::parse(text, nullptr, false); }

std::vector<std::string> keysOf(const Json &object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

} // namespace veltrin::test
