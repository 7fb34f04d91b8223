#pragma once

// The documents the profiles screens open in the editor page: the running
// configuration one profile builds to (read-only, built as the setup
// action would build it for the core, nothing applied).

#include "veltrin/editor/editor_state.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace veltrin::views {

// The preview of one profile's built configuration.
class ProfilePreview : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profiles page for a card")
    Q_PROPERTY(QString title READ title CONSTANT)
public:
    ProfilePreview(qint64 profileId, QString title, QObject *parent = nullptr);

    QString title() const { return title_; }
    // Opens the built text in the page's editor (the empty text when the
    // build failed; the failure has been shown).
    Q_INVOKABLE void open(veltrin::editor::EditorState *editor) const;

private:
    qint64 profileId_;
    QString title_;
};

} // namespace veltrin::views
