/*
 * Hands the editor a loader that builds the profile's configuration and wraps the text in a
 * document.
 */
#include "veltrin/views/profiles/profile_documents.h"

#include "veltrin/bind/profiles_calls.h"

namespace veltrin::views {

ProfilePreview::ProfilePreview(qint64 profileId, QString title, QObject *parent)
    : QObject(parent), profileId_(profileId), title_(std::move(title)) {}

void ProfilePreview::open(editor::EditorState *editor) const {
    if (!editor)
        return;
    // The loader captures the id by value rather than this, so a load does not need the preview to
    // outlive it.
    editor->open([id = profileId_]() -> QCoro::Task<quillet::QuilletDocument> {
        QCoro::Task<QString> building = bind::profiles::builtConfig(id);
        const QString text = co_await building;
        QCoro::Task<quillet::QuilletDocument> reading = quillet::QuilletDocument::fromText(text);
        quillet::QuilletDocument document = co_await reading;
        co_return document;
    });
}

} // namespace veltrin::views
