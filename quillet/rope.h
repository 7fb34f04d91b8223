#pragma once

// The editor's handle on one native rope, with its length and line count
// cached until the next change made through it (copies share the handle
// and the caches). Offsets count Unicode scalar
// values; line i ends just before the start of line i + 1.
#include "nimbrel/bridge/nimbrel_lib.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace quillet {

class Rope {
public:
    // Byte arrays longer than this cross the bridge in chunks of this size.
    static constexpr qsizetype kChunkBytes = 262144;

    Rope() = default; // an empty handle; see isNull()
    explicit Rope(const QString &text);
    explicit Rope(veltrin::RopeBridge bridge) : bridge_(std::move(bridge)) {}

    // Raise veltrin::EditorOpenError.
    static QCoro::Task<Rope> fromUtf8(QByteArray bytes);
    static QCoro::Task<Rope> openFile(QString path);

    bool isNull() const { return bridge_.isDisposed(); }

    qint64 length() const;
    qint64 lineCount() const;
    void insert(qint64 offset, const QString &text);
    void remove(qint64 start, qint64 end);
    QString substring(qint64 start, qint64 end = -1) const;
    QString getText() const;
    QString getLineText(qint64 line) const;
    qint64 getLineStartOffset(qint64 line) const;
    qint64 getLineAtOffset(qint64 offset) const;
    QStringList cachedLinesRange(qint64 start, qint64 end) const;
    bool sameText(const Rope &other, qint64 spliceStart = 0, qint64 spliceLength = 0,
                  const QString &spliceText = QString()) const;
    Rope snapshot() const;
    QCoro::Task<QByteArray> utf8Bytes() const;
    void dispose();

    const veltrin::RopeBridge &bridge() const { return bridge_; }

private:
    // Copies of a Rope share the handle and so its caches.
    struct Caches {
        std::optional<qint64> length;
        std::optional<qint64> lineCount;
    };

    veltrin::RopeBridge bridge_;
    std::shared_ptr<Caches> caches_ = std::make_shared<Caches>();
};

} // namespace quillet
