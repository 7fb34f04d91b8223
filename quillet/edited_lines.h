#pragma once

#include <QtGlobal>

namespace quillet {

// Lines touched by edits: the first line, how many following lines the old
// text had in the touched range and how many the new text has.
struct EditedLines {
    qint64 line = 0;
    qint64 removed = 0;
    qint64 inserted = 0;
    bool operator==(const EditedLines &) const = default;

    // Composes `next` (in the coordinates after this range's edit) into this
    // range (in the coordinates before it).
    EditedLines composedWith(const EditedLines &next) const;
};

} // namespace quillet
