#pragma once

// The editor page's state for the views the editor component builds in its
// slots (the find panel, the completion popup): `EditorScope.state:
// editorState` on the page publishes it, `EditorScope.state` below reads it.
#include "veltrin/editor/editor_state.h"
#include "veltrin/ui/scope.h"

namespace veltrin::editor {

class EditorScope : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("EditorScope is an attached type")
    QML_ATTACHED(veltrin::editor::EditorScope)
    Q_PROPERTY(veltrin::editor::EditorState *state READ state WRITE setState NOTIFY stateChanged)
public:
    explicit EditorScope(QObject *owner);
    static EditorScope *qmlAttachedProperties(QObject *object) { return new EditorScope(object); }

    EditorState *state() const;
    void setState(EditorState *state);

signals:
    void stateChanged();

protected:
    QVariant fallback() const override { return QVariant::fromValue<QObject *>(nullptr); }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit stateChanged(); }
};

} // namespace veltrin::editor
