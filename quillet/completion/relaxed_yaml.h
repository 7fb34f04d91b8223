#pragma once

// Loosely written YAML for the quick-edit screens: the text goes to the
// caller's parser as written, and only when that fails is it rewritten line
// by line (guided by the map nodes of a schema) and parsed once more. The
// rewrite never parses YAML itself: it mends a full-width colon, a missing
// space after a colon, keys that lost their indentation or letter case, a
// list written on one line or without dashes, and the section's own header
// line or leading dash left over from a larger file.
#include "quillet/completion/yaml_schema.h"

#include <exception>
#include <optional>

namespace quillet {

// The repaired text (always ending with a line break), or none when the
// schema's root is not a map.
std::optional<QString> relaxYaml(const QString &text, EditorSchema schema);

// The parser's result for the text, else for its repair; when both fail,
// the error about the text as written.
template <typename Parser>
auto readRelaxed(const QString &text, EditorSchema schema, Parser &&parser) -> decltype(parser(text)) {
    try {
        return parser(text);
    } catch (...) {
        const std::exception_ptr first = std::current_exception();
        const std::optional<QString> relaxed = relaxYaml(text, schema);
        if (relaxed && *relaxed != text) {
            try {
                return parser(*relaxed);
            } catch (...) {
                // The message about the text as written is the useful one.
            }
        }
        std::rethrow_exception(first);
    }
}

} // namespace quillet
