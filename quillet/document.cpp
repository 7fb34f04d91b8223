/*
 * Builds a document's rope from a string, from bytes or from a file, and turns the rope's open
 * errors into exceptions a caller can tell apart. A short string becomes a rope at once; a long
 * one is encoded in a worker and then takes the fromUtf8 path, error handling included.
 */
#include "quillet/document.h"

#include "quillet/line_breaks.h"
#include "veltrin/common/worker.h"

namespace quillet {

QCoro::Task<QuilletDocument> QuilletDocument::fromText(QString text) {
    if (text.size() < kBackgroundThreshold) {
        QString normal = normalizeLineBreaks(text);
        co_return QuilletDocument(Rope(normal), normal);
    }
    QCoro::Task<QByteArray> encoded = veltrin::runInWorker([text] { return normalizeLineBreaks(text).toUtf8(); });
    QByteArray bytes = co_await encoded;
    QCoro::Task<QuilletDocument> made = fromUtf8(bytes);
    co_return co_await made;
}

QCoro::Task<QuilletDocument> QuilletDocument::fromUtf8(QByteArray bytes) {
    try {
        QCoro::Task<Rope> made = Rope::fromUtf8(bytes);
        Rope rope = co_await made;
        co_return QuilletDocument(rope, std::nullopt);
    } catch (const veltrin::EditorOpenError &e) {
        throw QuilletFormatException(e.message());
    }
}

QCoro::Task<QuilletDocument> QuilletDocument::openFile(QString path) {
    try {
        QCoro::Task<Rope> opened = Rope::openFile(path);
        Rope rope = co_await opened;
        co_return QuilletDocument(rope, std::nullopt);
    } catch (const veltrin::EditorOpenError &e) {
        switch (e.kind()) {
        case veltrin::EditorOpenErrorKind::notFound:
            throw QuilletPathNotFoundException(path, e.message());
        case veltrin::EditorOpenErrorKind::notUtf8:
            throw QuilletFormatException(e.message());
        // Leaves the switch for the general file exception below; a kind with no case of its own
        // would end there too.
        case veltrin::EditorOpenErrorKind::unreadable:
            break;
        }
        throw veltrin::FileSystemException(QStringLiteral("Read"), path, e.message());
    }
}

} // namespace quillet
