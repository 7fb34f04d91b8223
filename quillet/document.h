#pragma once

// A loaded text: a rope plus, when it was built from a short string, that
// string. Consumers take a snapshot of the rope; the creator disposes the
// document when done.
#include "quillet/rope.h"
#include "veltrin/common/message_exception.h"

#include <optional>

namespace quillet {

// The bytes or the file are not UTF-8 text (the library's message).
class QuilletFormatException : public std::runtime_error {
public:
    explicit QuilletFormatException(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// No file at the path: an operating-system error with the library's
// message and code -1.
class QuilletPathNotFoundException : public veltrin::FileSystemException {
public:
    QuilletPathNotFoundException(const QString &path, const QString &osMessage)
        : veltrin::FileSystemException(QStringLiteral("Open"), path, osMessage) {}
    int osErrorCode() const { return -1; }
};

class QuilletDocument {
public:
    // Texts from this many UTF-16 units on are encoded off the event loop.
    static constexpr qsizetype kBackgroundThreshold = 131072;

    // Line breaks are normalised (CR LF and lone CR to LF) at every size;
    // the text is kept only below the threshold.
    static QCoro::Task<QuilletDocument> fromText(QString text);
    // A native open failure becomes a QuilletFormatException.
    static QCoro::Task<QuilletDocument> fromUtf8(QByteArray bytes);
    // notFound: QuilletPathNotFoundException; notUtf8:
    // QuilletFormatException; unreadable: FileSystemException.
    static QCoro::Task<QuilletDocument> openFile(QString path);

    QuilletDocument() = default;
    QuilletDocument(Rope rope, std::optional<QString> text) : rope_(std::move(rope)), text_(std::move(text)) {}

    const Rope &rope() const { return rope_; }
    const std::optional<QString> &text() const { return text_; }
    void dispose() { rope_.dispose(); }

private:
    Rope rope_;
    std::optional<QString> text_;
};

} // namespace quillet
