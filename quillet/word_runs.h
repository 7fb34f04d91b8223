#pragma once

// Runs of one character class in a line, for word moves and word deletes:
// word characters, white space, and everything else ("symbols"). Works on
// scalars: a surrogate pair is one (symbol) character.
#include "quillet/text_offsets.h"

#include <QString>
#include <vector>

namespace quillet {

enum class CharClass { word, space, symbol };

struct CharRun {
    CharClass kind;
    qint64 start; // scalar offsets in the scanned text
    qint64 end;
};

std::vector<CharRun> charRuns(const QString &text);

} // namespace quillet
