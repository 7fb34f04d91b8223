#pragma once

#include <QString>
#include <stdexcept>

namespace veltrin {

// A misuse of the state container: reading a scoped cell outside a scope
// that supplies it, a cell that depends on itself, using a cell's ref after
// the cell was disposed or rebuilt.
class StateError : public std::logic_error {
public:
    explicit StateError(const QString &message) : std::logic_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

} // namespace veltrin
