#pragma once

// The completion source for an editor's language: YAML completes from the
// configuration schema given, JavaScript from the script vocabulary, and
// anything else has no source (the controller then completes the
// document's words). The editor page asks again whenever the language or
// the schema changes; each call makes a fresh source with empty caches.
#include "quillet/completion/yaml_schema.h"
#include "quillet/completion_records.h"
#include "quillet/syntax_highlighter.h"

namespace quillet {

QuilletCompletionSource editorCompletionSource(Language language, EditorSchema schema);

} // namespace quillet
