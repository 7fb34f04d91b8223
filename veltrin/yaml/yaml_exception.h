#pragma once

#include <stdexcept>
#include <string>

namespace veltrin {

// A YAML text that cannot be read (malformed, a second document, past the
// loader's limits) or a value that cannot be written. what() is the message
// alone; line and column (1-based, 0 when unknown) tell where the reader
// stopped.
class YamlException : public std::runtime_error {
public:
    explicit YamlException(const std::string &message, int line = 0, int column = 0)
        : std::runtime_error(message), line_(line), column_(column) {}

    int line() const { return line_; }
    int column() const { return column_; }

private:
    int line_;
    int column_;
};

} // namespace veltrin
