/*
 * Reads held lines by index, checking the range first because QList::at only asserts it.
 */
#include "quillet/completion_records.h"

#include <stdexcept>

namespace quillet {

QString ListedLines::at(qint64 index) const {
    if (index < 0 || index >= lines_.size())
        throw std::out_of_range("line index out of range");
    return lines_.at(index);
}

} // namespace quillet
