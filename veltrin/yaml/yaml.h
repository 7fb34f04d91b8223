#pragma once

#include "veltrin/yaml/yaml_exception.h"
#include "veltrin/yaml/yaml_writer.h"

#include <string>
#include <string_view>

namespace veltrin {

// YAML text to plain values (maps with text keys, lists, text, integers,
// reals, booleans, null), built straight from libyaml's events.
// - Exactly one document; an empty text or comments only give null; a
//   second document is an error.
// - Plain scalars are typed by the YAML 1.2 core schema; quoted and block
//   scalars are text; "!!float 1" is the real 1.0.
// - A scalar key is its source text ("0x10", "1.50", "~" stay as written),
//   as the core reads its maps with text keys; a key with an explicit type
//   tag ("!!int 0x10") takes that type's standard text ("16"), a collection
//   key its compact JSON text.
// - Aliases stand for a fresh copy of the anchored node, and every copied
//   node counts: at most 2,000,000 node conversions and no node deeper than
//   512 levels below the root, else "The YAML expands past what can be read".
// Malformed text throws YamlException with the reader's message and position.
//
// loadPlainYaml resolves merge keys ("<<": explicit keys win, then the merge
// sources in order); plainYaml leaves "<<" as an ordinary key unless asked.
// Only a plain, untagged "<<" or one tagged "!!merge" is a merge key; a
// quoted or "!!str" one is a text key like any other.
Json loadPlainYaml(std::string_view text);
Json plainYaml(std::string_view text, bool applyMergeKeys = false);

// The process-wide entry to the YAML writer.
class Yaml {
public:
    std::string encode(const Json &value) const { return writeYaml(value); }
};

const Yaml &yaml();

} // namespace veltrin
