/*
 * Splits a string in one pass into runs of word, space and symbol characters, with bounds counted
 * in scalars and the end exclusive.
 */
#include "quillet/word_runs.h"

namespace quillet {

std::vector<CharRun> charRuns(const QString &text) {
    std::vector<CharRun> runs;
    qint64 scalar = 0;
    for (qsizetype i = 0; i < text.size();) {
        char32_t code = text.at(i).unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        }
        // isSpace() sees one unit, so it is asked only when no pair was read.
        CharClass kind = isWordChar(code)                     ? CharClass::word
                         : width == 1 && text.at(i).isSpace() ? CharClass::space
                                                              : CharClass::symbol;
        // Extending the last run keeps neighbours different in kind: "ab !" gives 0-2, 2-3 and
        // 3-4.
        if (!runs.empty() && runs.back().kind == kind)
            runs.back().end = scalar + 1;
        else
            runs.push_back({kind, scalar, scalar + 1});
        ++scalar;
        i += width;
    }
    return runs;
}

} // namespace quillet
