/*
 * Chooses a completion source by language and wraps it in a callable; a language without one gets
 * an empty result.
 */
#include "quillet/completion/editor_completion_source.h"

#include "quillet/completion/clash_completion.h"
#include "quillet/completion/script_completion.h"

#include <memory>

namespace quillet {

QuilletCompletionSource editorCompletionSource(Language language, EditorSchema schema) {
    switch (language) {
    case Language::yaml: {
        // Shared ownership lets copies of the lambda use one source object, and with it one set of
        // caches.
        auto source = std::make_shared<ClashCompletionSource>(editorSchemaRoot(schema));
        return [source](const QuilletCompletionRequest &request) { return (*source)(request); };
    }
    case Language::javascript: {
        auto source = std::make_shared<ScriptCompletionSource>();
        return [source](const QuilletCompletionRequest &request) { return (*source)(request); };
    }
    default:
        return {};
    }
}

} // namespace quillet
