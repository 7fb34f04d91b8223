#pragma once

// Conversions between the editor's offsets (Unicode scalar values) and
// UTF-16 offsets of strings, and the word-character table that editing,
// navigation and completion share.
//
// Scalar stepping: a high surrogate followed, within the string, by a low
// surrogate is one scalar two units wide; every other unit, a lone
// surrogate included, is one scalar one unit wide.
#include <QList>
#include <QString>
#include <optional>
#include <tuple>
#include <utility>

namespace quillet {

class TextOffsets {
public:
    explicit TextOffsets(const QString &text) : text_(text) {}

    // The UTF-16 offset of a scalar offset; at or beyond the end, the
    // string's length; a negative offset gives 0.
    qsizetype toUtf16Offset(qint64 offset) const;
    // The UTF-16 index reached by stepping `count` scalars from `index`,
    // stopping at the end.
    qsizetype utf16After(qsizetype index, qint64 count) const;
    // The number of scalars before a UTF-16 offset; an offset inside a pair
    // counts the pair.
    qint64 toScalarOffset(qsizetype offset) const;
    // The text between two scalar offsets (end -1: the end of the string).
    QString scalarSubstring(qint64 start, qint64 end = -1) const;
    // Start and end of each UTF-16 range as scalar offsets, in input order;
    // ascending ranges are converted in one pass.
    QList<qint32> toScalarRanges(const QList<std::pair<qsizetype, qsizetype>> &ranges) const;

    // The number of scalars of the whole string.
    qint64 scalarLength() const { return toScalarOffset(text_.size()); }

private:
    qsizetype step(qsizetype at) const;

    const QString &text_;
};

// The number of leading units two strings share, and of trailing ones (at
// most `limit`).
qsizetype commonPrefixLength(const QString &a, const QString &b);
qsizetype commonSuffixLength(const QString &a, const QString &b, qsizetype limit);

// The common prefix and suffix of two strings in UTF-16 units, never
// splitting a surrogate pair: (start, old end, new end); none when equal.
std::optional<std::tuple<qsizetype, qsizetype, qsizetype>> changedSpan(const QString &old, const QString &next);

// Scalar count of a string.
inline qint64 scalarLength(const QString &text) { return TextOffsets(text).scalarLength(); }

// Word characters: ASCII digits and letters, the low line, and the Hebrew,
// Arabic, Arabic Extended-A, Hiragana, Katakana, CJK (extension A, unified,
// compatibility) and Hangul syllable blocks; nothing above 0xFFFF.
bool isWordChar(char32_t code);
// A word character that is not an ASCII digit.
bool isWordStartChar(char32_t code);
// The ranges in regular-expression class syntax ("\u0030-\u0039..."), for
// use between square brackets.
const QString &wordCharClass();

} // namespace quillet
