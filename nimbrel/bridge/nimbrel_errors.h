#pragma once

#include <QString>
#include <stdexcept>

namespace veltrin {

// Base of every failure the native bridge raises; `message()` is its text.
class NimbrelException : public std::runtime_error {
public:
    explicit NimbrelException(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// The bridge is used in the wrong state: not initialised, initialised twice,
// a library built from another interface definition, a disposed handle.
class NimbrelStateError : public NimbrelException {
public:
    using NimbrelException::NimbrelException;
};

// The library could not be opened, or an export is missing.
class NimbrelLoadError : public NimbrelException {
public:
    using NimbrelException::NimbrelException;
};

// A reply that cannot be decoded (malformed payload, unknown outcome byte,
// invalid UTF-8, enumeration index out of range).
class NimbrelDecodeError : public NimbrelException {
public:
    using NimbrelException::NimbrelException;
};

// A native failure (outcome 3), an error reply the call cannot decode, or
// any other error met while issuing a call.
class NimbrelFailure : public NimbrelException {
public:
    using NimbrelException::NimbrelException;
};

// The error reply of a call whose error is a text (bind, send, setHotKeys,
// evaluateScript, hotKeyEvents): the library's own words.
class NimbrelCallError : public NimbrelException {
public:
    using NimbrelException::NimbrelException;
};

enum class EditorOpenErrorKind { notFound, notUtf8, unreadable };

// A rope could not be made from a file or from bytes: the file is missing,
// is not UTF-8 text, or cannot be read (the library's own words).
class EditorOpenError : public NimbrelException {
public:
    EditorOpenError(EditorOpenErrorKind kind, const QString &message) : NimbrelException(message), kind_(kind) {}
    EditorOpenErrorKind kind() const { return kind_; }

private:
    EditorOpenErrorKind kind_;
};

} // namespace veltrin
