/*
 * Checks CIDR blocks and subtracts one set of them from another. Blocks are parsed into inclusive
 * number ranges, sorted into IPv4 and IPv6, merged, subtracted and split back into aligned blocks.
 * Each stage relies on the one before: subtract() needs the sorted, disjoint ranges that merge()
 * produces. The task variant runs the same calculation on a worker.
 */
#include "veltrin/common/cidr.h"

#include "veltrin/common/worker.h"

#include <QRegularExpression>
#include <algorithm>
#include <arpa/inet.h>
#include <bit>
#include <cstring>
#include <vector>

namespace veltrin {

namespace {

// 128 bits hold every IPv6 value; the one quantity that does not fit (the
// size 2^128 of the whole IPv6 family) is never formed: ranges are kept as
// inclusive (start, end) pairs and every "end + 1" is guarded.
using U128 = unsigned __int128;

constexpr U128 kMax128 = ~U128(0);

struct Range {
    U128 start;
    U128 end; // inclusive
};

struct Families {
    std::vector<Range> v4;
    std::vector<Range> v6;
};

// Shifting a 128-bit value by 128 is undefined, so the full width is handled apart, here and in
// hostMask().
U128 familyMax(int width) { return width == 128 ? kMax128 : (U128(1) << width) - 1; }

// Host bits of a block with `prefix` in a family of `width` bits.
U128 hostMask(int width, int prefix) {
    const int hostBits = width - prefix;
    return hostBits >= 128 ? kMax128 : (U128(1) << hostBits) - 1;
}

// Matches 0 to 999 without leading zeros, so "10" passes and "010" does not; callers check the
// upper limit themselves.
const QRegularExpression &decimalPart() {
    static const QRegularExpression re(QStringLiteral("^(0|[1-9][0-9]{0,2})$"));
    return re;
}

// A colon decides the family. The bytes are read in network order, so numeric order is address
// order and ranges can be compared as plain numbers.
bool parseAddress(const QString &text, int &width, U128 &value) {
    const QByteArray latin = text.toLatin1();
    if (text.contains(u':')) {
        in6_addr a6{};
        if (::inet_pton(AF_INET6, latin.constData(), &a6) != 1)
            return false;
        value = 0;
        for (unsigned char byte : a6.s6_addr)
            value = (value << 8) | byte;
        width = 128;
        return true;
    }
    in_addr a4{};
    if (::inet_pton(AF_INET, latin.constData(), &a4) != 1)
        return false;
    value = ntohl(a4.s_addr);
    width = 32;
    return true;
}

// More lenient than isCidr(): spaces around either half and a prefix such as "08" are accepted.
// The outputs count only when it returns true.
bool parseBlock(const QString &text, int &width, Range &range) {
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0)
        return false;
    U128 value = 0;
    if (!parseAddress(text.left(slash).trimmed(), width, value))
        return false;
    bool ok = false;
    const int prefix = text.mid(slash + 1).trimmed().toInt(&ok);
    if (!ok || prefix < 0 || prefix > width)
        return false;
    const U128 mask = hostMask(width, prefix);
    range.start = value & ~mask;
    range.end = range.start | mask;
    return true;
}

Families parseAll(const QStringList &texts) {
    Families out;
    for (const QString &text : texts) {
        int width = 0;
        Range range{};
        if (parseBlock(text, width, range))
            (width == 32 ? out.v4 : out.v6).push_back(range);
    }
    return out;
}

std::vector<Range> merge(std::vector<Range> ranges) {
    // With ranges sorted by start, a new one can touch only the last one kept, so a single pass is
    // enough.
    std::sort(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) { return a.start < b.start; });
    std::vector<Range> out;
    for (const Range &r : ranges) {
        // Overlapping or directly adjacent; the end + 1 of the top address
        // would wrap, and every range touches a range ending there.
        if (!out.empty() && (out.back().end == kMax128 || r.start <= out.back().end + 1))
            out.back().end = std::max(out.back().end, r.end);
        else
            out.push_back(r);
    }
    return out;
}

std::vector<Range> subtract(const std::vector<Range> &ranges, const std::vector<Range> &excluded) {
    std::vector<Range> out;
    std::size_t index = 0;
    for (const Range &r : ranges) {
        // Exclusions that end before this route also end before the later ones, so they are
        // skipped for good. The inner loop uses its own counter, since one exclusion can reach
        // into several routes.
        while (index < excluded.size() && excluded[index].end < r.start)
            ++index;
        U128 cursor = r.start;
        bool passed = false; // the cursor went beyond r.end (or beyond the top)
        for (std::size_t i = index; i < excluded.size() && excluded[i].start <= r.end; ++i) {
            const Range &x = excluded[i];
            // Taking 10 to 19 out of 0 to 255 emits 0 to 9 here, moves the cursor to 20 and leaves
            // 20 to 255 for the push after the loop.
            if (x.start > cursor)
                out.push_back({cursor, x.start - 1});
            // Leaving here also keeps x.end + 1 below from wrapping to 0 when the exclusion ends
            // at the top address.
            if (x.end >= r.end) {
                passed = true;
                break;
            }
            cursor = std::max(cursor, x.end + 1);
        }
        if (!passed)
            out.push_back({cursor, r.end});
    }
    return out;
}

int trailingZeros(U128 v, int width) {
    // Address 0 is aligned to a block of any size, so the whole width is returned.
    if (v == 0)
        return width;
    const auto low = static_cast<std::uint64_t>(v);
    if (low != 0)
        return std::countr_zero(low);
    return 64 + std::countr_zero(static_cast<std::uint64_t>(v >> 64));
}

int bitLength(U128 v) {
    const auto high = static_cast<std::uint64_t>(v >> 64);
    if (high != 0)
        return 128 - std::countl_zero(high);
    return 64 - std::countl_zero(static_cast<std::uint64_t>(v));
}

QString formatAddress(int width, U128 value) {
    char buffer[INET6_ADDRSTRLEN] = {};
    if (width == 32) {
        in_addr a4{};
        a4.s_addr = htonl(static_cast<std::uint32_t>(value));
        ::inet_ntop(AF_INET, &a4, buffer, sizeof buffer);
    } else {
        in6_addr a6{};
        for (int i = 15; i >= 0; --i) {
            a6.s6_addr[i] = static_cast<unsigned char>(value & 0xff);
            value >>= 8;
        }
        ::inet_ntop(AF_INET6, &a6, buffer, sizeof buffer);
    }
    return QString::fromLatin1(buffer);
}

void toCidrs(int width, const Range &range, QStringList &out) {
    U128 cursor = range.start;
    for (;;) {
        const int align = trailingZeros(cursor, width);
        // floor(log2(end - cursor + 1)) without forming 2^128.
        const U128 span = range.end - cursor;
        const int bound = span == kMax128 ? 128 : bitLength(span + 1) - 1;
        const int bits = std::min(align, bound);
        out.append(formatAddress(width, cursor) + u'/' + QString::number(width - bits));
        const U128 blockEnd = cursor | hostMask(width, width - bits);
        // The end is tested before the step, so the cursor never moves past the top address.
        if (blockEnd >= range.end)
            return;
        cursor = blockEnd + 1;
    }
}

} // namespace

bool isCidr(const QString &text) {
    const qsizetype slash = text.lastIndexOf(u'/');
    if (slash < 0)
        return false;
    const QString address = text.left(slash);
    const QString prefixText = text.mid(slash + 1);
    if (!decimalPart().match(prefixText).hasMatch())
        return false;
    if (address.contains(u'%'))
        return false;
    int width = 0;
    if (address.contains(u':')) {
        in6_addr a6{};
        if (address != address.trimmed() || ::inet_pton(AF_INET6, address.toLatin1().constData(), &a6) != 1)
            return false;
        width = 128;
    } else {
        const QStringList parts = address.split(u'.');
        if (parts.size() != 4)
            return false;
        for (const QString &part : parts)
            if (!decimalPart().match(part).hasMatch() || part.toInt() > 255)
                return false;
        width = 32;
    }
    return prefixText.toInt() <= width;
}

QStringList subtractCidrs(const QStringList &routes, const QStringList &excluded) {
    const Families routeRanges = parseAll(routes);
    const Families excludedRanges = parseAll(excluded);
    QStringList out;
    for (int width : {32, 128}) {
        std::vector<Range> family = width == 32 ? routeRanges.v4 : routeRanges.v6;
        // This also applies when none of the family's entries parsed. With IPv4 routes alone, the
        // result still holds all of IPv6 less its exclusions.
        if (family.empty())
            family.push_back({0, familyMax(width)});
        const auto remaining =
            subtract(merge(std::move(family)), merge(width == 32 ? excludedRanges.v4 : excludedRanges.v6));
        for (const Range &range : remaining)
            toCidrs(width, range, out);
    }
    return out;
}

QCoro::Task<QStringList> subtractCidrsTask(QStringList routes, QStringList excluded) {
    // The lists are moved into the closure, so the worker has its own data after this function
    // returns.
    return runInWorker(
        [routes = std::move(routes), excluded = std::move(excluded)] { return subtractCidrs(routes, excluded); });
}

} // namespace veltrin
