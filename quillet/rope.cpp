/*
 * Forwards text operations to the native rope behind the bridge, converting between signed offsets
 * and the bridge's unsigned ones. Loading is asynchronous and yields a Rope only once the native
 * side has finished. Length and line count are fetched on first use and kept in the shared caches,
 * which insert and remove clear; an edit made directly on the bridge would leave them stale.
 */
#include "quillet/rope.h"

namespace quillet {

Rope::Rope(const QString &text) : bridge_(veltrin::RopeBridge::create(text)) {}

// Takes the bytes by value so that the coroutine frame keeps them alive across each suspension.
QCoro::Task<Rope> Rope::fromUtf8(QByteArray bytes) {
    if (bytes.size() <= kChunkBytes) {
        QCoro::Task<veltrin::RopeBridge> made = veltrin::RopeBridge::fromUtf8(bytes);
        veltrin::RopeBridge bridge = co_await made;
        co_return Rope(bridge);
    }
    veltrin::RopeUpload upload = veltrin::RopeUpload::create(static_cast<quint64>(bytes.size()));
    try {
        // Each push is awaited before the next, which keeps the chunks in order. mid() shortens
        // the last one: 600,000 bytes go as 262,144, 262,144 and 75,712.
        for (qsizetype at = 0; at < bytes.size(); at += kChunkBytes) {
            QCoro::Task<void> pushed = upload.push(bytes.mid(at, kChunkBytes));
            co_await pushed;
        }
        QCoro::Task<veltrin::RopeBridge> finished = upload.finish();
        veltrin::RopeBridge bridge = co_await finished;
        upload.dispose();
        co_return Rope(bridge);
    } catch (...) {
        // Frees the upload on failure too, then passes the error on to the awaiting caller.
        upload.dispose();
        throw;
    }
}

QCoro::Task<Rope> Rope::openFile(QString path) {
    QCoro::Task<veltrin::RopeBridge> opened = veltrin::RopeBridge::openFile(path);
    veltrin::RopeBridge bridge = co_await opened;
    co_return Rope(bridge);
}

qint64 Rope::length() const {
    // A const method can fill the cache because it lies behind a pointer.
    if (!caches_->length)
        caches_->length = static_cast<qint64>(bridge_.lenChars());
    return *caches_->length;
}

qint64 Rope::lineCount() const {
    if (!caches_->lineCount)
        caches_->lineCount = static_cast<qint64>(bridge_.lenLines());
    return *caches_->lineCount;
}

void Rope::insert(qint64 offset, const QString &text) {
    // Cleared before the native call, so no old count survives even if that call throws.
    caches_->length.reset();
    caches_->lineCount.reset();
    bridge_.insert(static_cast<quint64>(offset), text);
}

void Rope::remove(qint64 start, qint64 end) {
    caches_->length.reset();
    caches_->lineCount.reset();
    bridge_.remove(static_cast<quint64>(start), static_cast<quint64>(end));
}

QString Rope::substring(qint64 start, qint64 end) const {
    // A negative end, the default, means the end of the rope. A negative start has no such
    // meaning: the cast would make it a huge offset.
    if (end < 0)
        end = length();
    return bridge_.slice(static_cast<quint64>(start), static_cast<quint64>(end));
}

QString Rope::getText() const { return bridge_.getText(); }

QString Rope::getLineText(qint64 line) const { return bridge_.line(static_cast<quint64>(line)); }

qint64 Rope::getLineStartOffset(qint64 line) const {
    return static_cast<qint64>(bridge_.lineToChar(static_cast<quint64>(line)));
}

qint64 Rope::getLineAtOffset(qint64 offset) const {
    return static_cast<qint64>(bridge_.charToLine(static_cast<quint64>(offset)));
}

QStringList Rope::cachedLinesRange(qint64 start, qint64 end) const {
    return bridge_.cachedLinesRange(static_cast<quint64>(start), static_cast<quint64>(end));
}

bool Rope::sameText(const Rope &other, qint64 spliceStart, qint64 spliceLength, const QString &spliceText) const {
    return bridge_.sameText(other.bridge_, static_cast<quint64>(spliceStart), static_cast<quint64>(spliceLength),
                            spliceText);
}

// The new Rope gets caches of its own, so edits to one do not clear or change the counts of the
// other.
Rope Rope::snapshot() const { return Rope(bridge_.snapshot()); }

QCoro::Task<QByteArray> Rope::utf8Bytes() const { return bridge_.utf8Bytes(); }

void Rope::dispose() { bridge_.dispose(); }

} // namespace quillet
