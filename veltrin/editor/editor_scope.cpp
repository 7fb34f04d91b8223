/*
 * Carries the EditorState through the scope as a QObject pointer in a QVariant; reading casts it
 * back and gives null for anything else.
 */
#include "veltrin/editor/editor_scope.h"

namespace veltrin::editor {

EditorScope::EditorScope(QObject *owner) : ScopeAttached(owner) { resolve(); }

EditorState *EditorScope::state() const { return qobject_cast<EditorState *>(current().value<QObject *>()); }

void EditorScope::setState(EditorState *state) { publish(QVariant::fromValue<QObject *>(state)); }

ScopeAttached *EditorScope::existingOn(QQuickItem *item) const {
    // False keeps the lookup from creating a missing attached object.
    return qobject_cast<EditorScope *>(qmlAttachedPropertiesObject<EditorScope>(item, false));
}

} // namespace veltrin::editor
