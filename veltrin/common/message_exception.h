#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

namespace veltrin {

// The one failure whose text reaches the user unchanged: actions and editors
// throw it with an already localised message, and error reporting shows its
// text form (the message alone, no prefix).
class MessageException : public std::runtime_error {
public:
    explicit MessageException(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}

    const QString &message() const { return message_; }
    QString toString() const { return message_; }

private:
    QString message_;
};

// A failure whose text form is for the log (its class name, codes, ids):
// what the user reads instead when no localised rule speaks for it.
class UserErrorText {
public:
    virtual ~UserErrorText() = default;
    // Its own message, without class name or codes; empty when it has none.
    virtual QString userText() const = 0;
    // The failure it reports, whose user text stands in for an empty one.
    virtual std::exception_ptr userTextCause() const { return nullptr; }
};

// A failure of the file system (open, write, rename, delete ...), carrying
// the path and the operating system's text. Only these are retried where a
// rename is retried.
class FileSystemException : public std::runtime_error {
public:
    FileSystemException(const QString &operation, const QString &path, const QString &osError)
        : std::runtime_error((operation + QStringLiteral(" failed, path = '") + path + QStringLiteral("' (") + osError +
                              QStringLiteral(")"))
                                 .toStdString()),
          operation_(operation), path_(path), osError_(osError) {}

    const QString &operation() const { return operation_; }
    const QString &path() const { return path_; }
    const QString &osError() const { return osError_; }

private:
    QString operation_;
    QString path_;
    QString osError_;
};

} // namespace veltrin
