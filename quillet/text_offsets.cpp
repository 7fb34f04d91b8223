/*
 * Converts between scalar and UTF-16 offsets by walking the string from its start, so the cost
 * grows with the offset. Single conversions take 64 units at once where a block holds no surrogate
 * and fall back to step() elsewhere. TextOffsets holds a reference, so the string must outlive it.
 * The prefix and suffix scans compare in blocks of the same size and feed changedSpan, which then
 * adjusts its bounds around surrogate pairs.
 */
#include "quillet/text_offsets.h"

#include <algorithm>
#include <cstring>

namespace quillet {

namespace {

constexpr char32_t kWordRanges[][2] = {
    {0x0030, 0x0039}, {0x0041, 0x005A}, {0x005F, 0x005F}, {0x0061, 0x007A}, {0x0590, 0x05FF},
    {0x0600, 0x06FF}, {0x08A0, 0x08FF}, {0x3040, 0x309F}, {0x30A0, 0x30FF}, {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF}, {0xAC00, 0xD7AF}, {0xF900, 0xFAFF},
};

// Units are looked at in blocks of 64: a block without any surrogate is one
// scalar per unit. The test looks at four units per 64-bit word: a lane is
// a surrogate when its top five bits are 11011.
constexpr qsizetype kBlock = 64;

// Mask and xor turn a surrogate lane into zero: 0xD83D becomes 0xD800, then 0. Subtracting one
// from a zero lane sets its high bit, while 0x0041 gives 0xD800, which ~v rules out. A borrow can
// flag a neighbour only when a real zero lane exists, so the answer for the block is exact. It
// reads 64 units, so callers check the bounds first.
bool surrogateFree(const ushort *units) {
    constexpr quint64 top = 0xF800F800F800F800ull;
    constexpr quint64 surrogate = 0xD800D800D800D800ull;
    constexpr quint64 ones = 0x0001000100010001ull;
    constexpr quint64 highs = 0x8000800080008000ull;
    quint64 found = 0;
    for (qsizetype i = 0; i < kBlock; i += 4) {
        quint64 word;
        std::memcpy(&word, units + i, sizeof word);
        const quint64 v = (word & top) ^ surrogate; // a zero lane is a surrogate
        found |= (v - ones) & ~v & highs;
    }
    return found == 0;
}

bool equalBlock(const ushort *a, const ushort *b) { return std::memcmp(a, b, kBlock * sizeof(ushort)) == 0; }

} // namespace

qsizetype commonPrefixLength(const QString &a, const QString &b) {
    const qsizetype limit = std::min(a.size(), b.size());
    const ushort *x = a.utf16();
    const ushort *y = b.utf16();
    qsizetype p = 0;
    while (p + kBlock <= limit && equalBlock(x + p, y + p))
        p += kBlock;
    while (p < limit && x[p] == y[p])
        ++p;
    return p;
}

qsizetype commonSuffixLength(const QString &a, const QString &b, qsizetype limit) {
    limit = std::min({limit, a.size(), b.size()});
    const ushort *x = a.utf16() + a.size();
    const ushort *y = b.utf16() + b.size();
    qsizetype s = 0;
    while (s + kBlock <= limit && equalBlock(x - s - kBlock, y - s - kBlock))
        s += kBlock;
    while (s < limit && x[-1 - s] == y[-1 - s])
        ++s;
    return s;
}

qsizetype TextOffsets::step(qsizetype at) const {
    if (QChar::isHighSurrogate(text_.at(at).unicode()) && at + 1 < text_.size() &&
        QChar::isLowSurrogate(text_.at(at + 1).unicode()))
        return at + 2;
    return at + 1;
}

qsizetype TextOffsets::utf16After(qsizetype index, qint64 count) const {
    const ushort *units = text_.utf16();
    const qsizetype size = text_.size();
    while (count > 0 && index < size) {
        // Without surrogates 64 units are 64 scalars and no pair straddles the block's end, so
        // both counters move together.
        if (count >= kBlock && index + kBlock <= size && surrogateFree(units + index)) {
            index += kBlock;
            count -= kBlock;
        } else {
            index = step(index);
            --count;
        }
    }
    return index;
}

qsizetype TextOffsets::toUtf16Offset(qint64 offset) const {
    if (offset <= 0)
        return 0;
    // A string never has more scalars than units, so this offset needs no walk.
    if (offset >= text_.size())
        return text_.size();
    return utf16After(0, offset);
}

qint64 TextOffsets::toScalarOffset(qsizetype offset) const {
    const ushort *units = text_.utf16();
    const qsizetype end = std::min(offset, text_.size());
    qsizetype at = 0;
    qint64 count = 0;
    while (at < end) {
        // The block must fit below end, not just within the string, or units past the offset would
        // be counted.
        if (at + kBlock <= end && surrogateFree(units + at)) {
            at += kBlock;
            count += kBlock;
        } else {
            at = step(at);
            ++count;
        }
    }
    return count;
}

QString TextOffsets::scalarSubstring(qint64 start, qint64 end) const {
    qsizetype from = toUtf16Offset(start);
    qsizetype to = end < 0 ? text_.size() : toUtf16Offset(end);
    if (to <= from)
        return QString();
    return text_.mid(from, to - from);
}

QList<qint32> TextOffsets::toScalarRanges(const QList<std::pair<qsizetype, qsizetype>> &ranges) const {
    QList<qint32> out;
    out.reserve(ranges.size() * 2);
    qsizetype at = 0;
    qint64 count = 0;
    auto convert = [&](qsizetype offset) {
        // The position and count carry over between calls, and a smaller offset restarts the walk.
        // An offset inside a pair leaves the position one unit beyond it, so repeating that offset
        // restarts too.
        if (offset < at) {
            at = 0;
            count = 0;
        }
        while (at < offset && at < text_.size()) {
            at = step(at);
            ++count;
        }
        return static_cast<qint32>(count);
    };
    for (const auto &[start, end] : ranges) {
        out.append(convert(start));
        out.append(convert(end));
    }
    return out;
}

bool isWordChar(char32_t code) {
    for (const auto &r : kWordRanges)
        if (code >= r[0] && code <= r[1])
            return true;
    return false;
}

bool isWordStartChar(char32_t code) { return isWordChar(code) && !(code >= 0x30 && code <= 0x39); }

const QString &wordCharClass() {
    static const QString cls = [] {
        QString out;
        // Four hex digits are enough because no bound exceeds 0xFFFF.
        for (const auto &r : kWordRanges)
            out += QStringLiteral("\\u%1-\\u%2")
                       .arg(static_cast<uint>(r[0]), 4, 16, QLatin1Char('0'))
                       .arg(static_cast<uint>(r[1]), 4, 16, QLatin1Char('0'));
        return out;
    }();
    return cls;
}

// The common prefix and suffix of two strings in UTF-16 units, never
// splitting a surrogate pair: (start, old end, new end).
std::optional<std::tuple<qsizetype, qsizetype, qsizetype>> changedSpan(const QString &old, const QString &next) {
    if (old == next)
        return std::nullopt;
    qsizetype p = commonPrefixLength(old, next);
    // Pairs that share only their high surrogate, D83D DE00 and D83D DE01, give p = 1; stepping
    // back to 0 puts the whole pair in the changed span.
    if (p > 0 && p < old.size() && old.at(p).isLowSurrogate())
        --p;
    // Subtracting p keeps the suffix from overlapping the prefix: for "aa" and "aaa" p is 2, the
    // limit 0 and the span (2, 2, 3).
    qsizetype s = commonSuffixLength(old, next, std::min(old.size(), next.size()) - p);
    const qsizetype q = old.size() - s;
    if (s > 0 && q > 0 && q < old.size() && old.at(q).isLowSurrogate())
        --s;
    return std::make_tuple(p, old.size() - s, next.size() - s);
}

} // namespace quillet
