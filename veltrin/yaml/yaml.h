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
//
// With YamlNumbers::keepText, a plain, untagged scalar that reads as a number
// but is not written as that number's canonical text ("09561058", "+5",
// "0x1F", "1E3", ".5", a digit run past 64 bits) keeps its source text as a
// number text (below), so writing the value back gives the same bytes. Only
// values that travel on to the core ask for it: every other reader gets plain
// numbers. YamlNumbers::textsOnly reads just the number texts, for
// restoreNumberTexts: every other scalar is null, a map leaves out the
// entries that hold no number text, a list keeps its positions.
enum class YamlNumbers { values, keepText, textsOnly };
Json loadPlainYaml(std::string_view text, YamlNumbers numbers = YamlNumbers::values);
Json plainYaml(std::string_view text, bool applyMergeKeys = false, YamlNumbers numbers = YamlNumbers::values);

// A number text: a number as the source wrote it. It is held as a binary
// value of a private subtype, so it is neither a number nor a text to
// readers that do not know it (a typed field that meets one is refused, not
// misread); the writer writes its text as a plain scalar, unchanged.
Json numberText(std::string_view source);
bool isNumberText(const Json &value);
// The source text of a number text (empty for any other value).
std::string_view numberTextOf(const Json &value);
// The number a number text reads as; any other value is returned as it is.
// Readers of typed fields (ports, intervals, counts) read through this.
Json numberValue(const Json &value);
// Replaces every number text below `value` by its number, for a JSON form.
void numberTextsToValues(Json &value);
// Gives the values of `answer` (another reading of the same configuration,
// with plain numbers) the number texts of `source`: where `source` holds a
// number text at the same place (same keys, same list positions) and the
// answer there is that text's number, or the text itself, the answer takes
// the number text. Anything the answer changed keeps its own value.
void restoreNumberTexts(Json &answer, const Json &source);

// The process-wide entry to the YAML writer.
class Yaml {
public:
    std::string encode(const Json &value) const { return writeYaml(value); }
};

const Yaml &yaml();

} // namespace veltrin
