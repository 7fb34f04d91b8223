#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrin {

using Json = nlohmann::ordered_json;

// The only YAML emitter. Its output is a fixed function of the value (the
// MD5 of the running configuration's text decides whether it is applied
// again), so every byte below is deliberate:
// - block style, two-space indentation, LF line ends, a final LF;
// - map entries in the map's own order; a list under a key is indented two
//   spaces deeper than the key, a collection in a list starts on the dash line;
// - text is double-quoted, or a literal block ("|" / "|-") when it is
//   multi-line and needs no escapes; never plain, never single-quoted;
// - keys are plain unless they could read back as something else ("<<"
//   included, which would merge); a key longer than the 1,024 characters a
//   reader takes as an implicit key is written explicitly ("? key" / ": ");
// - reals are the shortest text that reads back as the same double;
// - a number text (see yaml.h) is its source text, plain and unchanged.
// Records are written through their JSON form (call toJson first). Fails with
// YamlException only for other binary or discarded values, which have no
// YAML form.
std::string writeYaml(const Json &value);

// One entry of a top-level map written by reference. With `items` set, the
// value is the list of those values (and `value` is not read), so a list can
// be written from elements that live in different places.
struct YamlEntry {
    std::string_view key;
    const Json *value;
    const std::vector<const Json *> *items = nullptr;
};

// The text writeYaml gives for a map holding these entries in this order
// (keys are expected to be distinct), without building that map: a caller
// can write a map assembled from parts of other values without copying them.
// When given, `written` also gets the text in stretches as it is written: in
// order, each one final (the writer never goes back into it), together the
// whole text, so a reader of the text (a hash, say) can work beside the
// writer. A stretch is valid only during the call.
std::string writeYamlEntries(const std::vector<YamlEntry> &entries,
                             const std::function<void(std::string_view)> &written = {});

// The text as one double-quoted scalar on a single line, as writeYaml quotes
// texts: line breaks, control characters, the quote and the backslash are
// escaped, so it reads back as the same text.
std::string writeYamlQuoted(std::string_view text);

// Whether a single-quoted scalar gives the text back unchanged: it holds no
// line break (a reader folds one, a carriage return included, to a space)
// and no character that only an escape can carry.
bool fitsYamlSingleQuotes(std::string_view text);

} // namespace veltrin
