/*
 * Scans a rope's text for fold regions, indentation guides, bracket partners and completion words,
 * without ever changing the rope. Folding walks the lines in order through a line iterator built
 * on the rope's chunk visitor, keeping stacks of open brackets and indentation headers. Guides
 * need to look up and down from the viewport, so they go through a per-call cache of line
 * indentation instead. Bracket matching and word collection work on raw chunks and count
 * characters from the UTF-8 bytes themselves. No state survives between calls.
 */
#include "nimbrel/rope/text_scan.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace nimbrel::rope {

namespace {

// Only ASCII white space counts, so a line holding just a no-break space (bytes C2 A0) is not
// blank.
bool isBlankByte(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

// An empty line is blank too, because all_of is true for an empty range.
bool isBlankLine(std::string_view line) { return std::all_of(line.begin(), line.end(), isBlankByte); }

// The result is a view into the caller's buffer and is empty for a blank line.
std::string_view trimEnd(std::string_view line) {
    while (!line.empty() && isBlankByte(line.back()))
        line.remove_suffix(1);
    return line;
}

// Calls `visit(index, line)` for every line from `first` on, in order;
// stops when it returns false.
template <typename F> void forEachLine(const RopeText &text, std::uint64_t first, F &&visit) {
    // Holds the start of a line that runs over a chunk border; it is empty whenever the current
    // line began in the current piece.
    std::string current;
    std::uint64_t index = first;
    bool go = true;
    text.chunks(text.lineToChar(first), text.lenChars(), [&](std::string_view piece) {
        std::size_t at = 0;
        for (;;) {
            std::size_t lf = piece.find('\n', at);
            if (lf == std::string_view::npos) {
                current.append(piece.substr(at));
                return true;
            }
            // A line that lies within one piece is passed on without a copy. Either way the view
            // is only good during the call, since the buffer is cleared and reused.
            if (current.empty()) {
                go = visit(index, piece.substr(at, lf - at));
            } else {
                current.append(piece.substr(at, lf - at));
                go = visit(index, std::string_view(current));
                current.clear();
            }
            ++index;
            if (!go)
                return false;
            at = lf + 1;
        }
    });
    // The last line has no line feed, so the loop above never reports it. Text "a\n" therefore
    // gives two visits, "a" and an empty line, in agreement with lenLines().
    if (go)
        visit(index, std::string_view(current));
}

// Decodes one scalar of valid UTF-8 at `i`, advancing `i`.
std::uint32_t decodeAt(std::string_view s, std::size_t &i) {
    auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80)
        return c;
    // The shift below keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for two, three or
    // four bytes. For E3 81 82 the value goes 3, 0xC1, 0x3042.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    std::uint32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra && i < s.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return cp;
}

// Indentation facts of lines, read from the rope in blocks of 256 lines.
class LineFacts {
public:
    struct Fact {
        bool blank = true;
        std::int32_t columns = 0;
    };

    // Keeps a reference to the rope, which must outlive this object and stay unedited, because
    // cached facts are never refreshed.
    LineFacts(const RopeText &text, std::uint32_t tabSize) : text_(text), tabSize_(tabSize) {}

    // `line` must be below lenLines(): the last block holds only the lines that exist. The
    // returned reference stays valid while further blocks load, since a rehash of unordered_map
    // does not move its elements; blockOf relies on this.
    const Fact &at(std::uint64_t line) {
        std::uint64_t block = line / 256;
        auto it = blocks_.find(block);
        if (it == blocks_.end()) {
            std::vector<Fact> facts;
            for (const auto &l : text_.lines(block * 256, block * 256 + 256))
                facts.push_back({isBlankLine(l), leadingColumns(l, tabSize_)});
            it = blocks_.emplace(block, std::move(facts)).first;
        }
        return it->second[line % 256];
    }

private:
    const RopeText &text_;
    std::uint32_t tabSize_;
    std::unordered_map<std::uint64_t, std::vector<Fact>> blocks_;
};

} // namespace

bool isWordCodePoint(std::uint32_t cp) {
    // Both ends of a range are included, so {0x5F, 0x5F} admits the underscore alone.
    static constexpr std::uint32_t kRanges[][2] = {
        {0x30, 0x39},     {0x41, 0x5A},     {0x5F, 0x5F},     {0x61, 0x7A},     {0x590, 0x5FF},
        {0x600, 0x6FF},   {0x8A0, 0x8FF},   {0x3040, 0x309F}, {0x30A0, 0x30FF}, {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF}, {0xAC00, 0xD7AF}, {0xF900, 0xFAFF},
    };
    for (const auto &r : kRanges)
        if (cp >= r[0] && cp <= r[1])
            return true;
    return false;
}

std::int32_t leadingColumns(std::string_view line, std::uint32_t tabSize) {
    std::int32_t columns = 0;
    for (char c : line) {
        // With a tab size of 4, a tab after two spaces gives (2 / 4 + 1) * 4 = 4 columns, and one
        // at column 4 moves on to 8.
        if (c == ' ')
            ++columns;
        else if (c == '\t')
            columns = tabSize > 0
                          ? (columns / static_cast<std::int32_t>(tabSize) + 1) * static_cast<std::int32_t>(tabSize)
                          : columns + 1;
        else
            break;
    }
    return columns;
}

std::vector<FoldSpan> computeFolds(const RopeText &text, std::uint32_t tabSize) {
    constexpr int kKinds = 3;
    // Both hold one entry per line, with -1 for no end. Entries are appended before a line is
    // examined, so any opener's index is already valid.
    std::vector<std::int32_t> bracketEnd, indentEnd;
    bracketEnd.reserve(text.lenLines());
    indentEnd.reserve(text.lenLines());
    // Open brackets per kind, as the lines that opened them.
    std::vector<std::int32_t> open[kKinds];
    struct Header {
        std::int32_t line;
        std::int32_t columns;
    };
    // Lines ending in ":" whose block is still open. Popping before each push keeps their columns
    // strictly increasing from bottom to top.
    std::vector<Header> headers;
    std::int32_t lastNonBlank = -1;

    forEachLine(text, 0, [&](std::uint64_t index, std::string_view line) {
        auto self = static_cast<std::int32_t>(index);
        bracketEnd.push_back(-1);
        indentEnd.push_back(-1);
        for (char c : line) {
            int kind = c == '{' || c == '}' ? 0 : c == '[' || c == ']' ? 1 : c == '(' || c == ')' ? 2 : -1;
            if (kind < 0)
                continue;
            if (c == '{' || c == '[' || c == '(') {
                open[kind].push_back(self);
            } else if (!open[kind].empty()) {
                std::int32_t opener = open[kind].back();
                open[kind].pop_back();
                // The first later line that closes one of the opener's brackets wins; brackets
                // closed on their own line fold nothing.
                if (opener != self && bracketEnd[opener] < 0)
                    bracketEnd[opener] = self;
            }
        }
        if (isBlankLine(line))
            return true;
        std::int32_t columns = leadingColumns(line, tabSize);
        while (!headers.empty() && headers.back().columns >= columns) {
            if (lastNonBlank > headers.back().line)
                indentEnd[headers.back().line] = lastNonBlank;
            headers.pop_back();
        }
        // back() needs a non-empty view, which the blank-line return above guarantees.
        if (trimEnd(line).back() == ':')
            headers.push_back({self, columns});
        lastNonBlank = self;
        return true;
    });
    // Headers still open at the end of the text run to its last non-blank line.
    for (const auto &h : headers)
        if (lastNonBlank > h.line)
            indentEnd[h.line] = lastNonBlank;

    std::vector<FoldSpan> out;
    for (std::size_t i = 0; i < bracketEnd.size(); ++i) {
        std::int32_t a = bracketEnd[i], b = indentEnd[i];
        // The earlier of the two ends, or the one that exists: 5 and 3 give 3, -1 and 3 give 3.
        // When both are missing the result is -1, which the next test drops.
        std::int32_t end = a < 0 ? b : b < 0 ? a : std::min(a, b);
        if (end > static_cast<std::int32_t>(i))
            out.push_back({static_cast<std::int32_t>(i), end});
    }
    return out;
}

std::vector<Guide> viewportGuides(const RopeText &text, std::uint64_t firstLine, std::uint64_t lastLine,
                                  std::uint32_t tabSize) {
    std::vector<Guide> out;
    const std::uint64_t lines = text.lenLines();
    if (firstLine >= lines)
        return out;
    // Clamping first also keeps the sum in scanEnd from overflowing for a huge lastLine.
    lastLine = std::min(lastLine, lines - 1);
    if (lastLine < firstLine)
        return out;
    // Neighbouring blocks scan the same lines again and again; the cache means the rope is read
    // once per 256-line block.
    LineFacts facts(text, tabSize);
    const std::uint64_t scanEnd = std::min(lines, lastLine + 1 + kGuideScanLimit);

    // The block opened by `h`, if any: end is the line after the last line
    // indented deeper than it.
    auto blockOf = [&](std::uint64_t h) -> std::optional<Guide> {
        const auto &head = facts.at(h);
        if (head.blank)
            return std::nullopt;
        // Blank lines neither extend nor end a block, so trailing blank lines stay outside it.
        // Still equal to `h` after the loop means nothing deeper follows and there is no block.
        std::uint64_t lastDeeper = h;
        for (std::uint64_t j = h + 1; j < scanEnd; ++j) {
            const auto &f = facts.at(j);
            if (f.blank)
                continue;
            if (f.columns <= head.columns)
                break;
            lastDeeper = j;
        }
        if (lastDeeper == h)
            return std::nullopt;
        std::int32_t level = tabSize > 0 ? head.columns / static_cast<std::int32_t>(tabSize) : head.columns;
        return Guide{static_cast<std::int32_t>(h), static_cast<std::int32_t>(lastDeeper + 1), level, head.columns};
    };

    // Enclosing blocks that open above the viewport, outermost last.
    std::vector<Guide> above;
    std::int32_t reach = -1; // indentation of the first non-blank line from firstLine
    // May look below the viewport when its first lines are blank. If only blank lines are found,
    // reach stays -1 and the upward scan does not run.
    for (std::uint64_t j = firstLine; j < scanEnd && reach < 0; ++j)
        if (!facts.at(j).blank)
            reach = facts.at(j).columns;
    const std::uint64_t scanStart = firstLine > kGuideScanLimit ? firstLine - kGuideScanLimit : 0;
    // Going up, only a line indented less than everything accepted so far can enclose the
    // viewport. With a reach of 8, lines at 4, 6 and 0 columns give blocks for 4 and 0; the scan
    // stops at column 0 because nothing can enclose that.
    for (std::uint64_t j = firstLine; j-- > scanStart && reach > 0;) {
        const auto &f = facts.at(j);
        if (f.blank || f.columns >= reach)
            continue;
        reach = f.columns;
        if (auto block = blockOf(j); block && static_cast<std::uint64_t>(block->endLine) > firstLine)
            above.push_back(*block);
    }
    // Collected from the inside out, so reversing puts the guides in order of start line, ahead of
    // those opened within the viewport.
    out.assign(above.rbegin(), above.rend());
    for (std::uint64_t h = firstLine; h <= lastLine; ++h)
        if (auto block = blockOf(h))
            out.push_back(*block);
    return out;
}

std::optional<std::uint64_t> matchingBracket(const RopeText &text, std::uint64_t offset) {
    if (offset >= text.lenChars())
        return std::nullopt;
    std::string at = text.slice(offset, offset + 1);
    static constexpr std::string_view kOpen = "([{", kClose = ")]}";
    // A multi-byte character becomes 0 and matches no bracket. Comparing single bytes below is
    // sound as well, since UTF-8 uses no ASCII byte inside a longer character.
    char c = at.size() == 1 ? at[0] : 0;
    std::size_t open = c ? kOpen.find(c) : std::string_view::npos;
    std::size_t close = c ? kClose.find(c) : std::string_view::npos;
    if (open == std::string_view::npos && close == std::string_view::npos)
        return std::nullopt;
    // Counts nested pairs of the same kind still to be closed; the partner is the opposite bracket
    // met at depth 0.
    std::uint64_t depth = 0;
    if (open != std::string_view::npos) {
        const char closer = kClose[open];
        std::uint64_t pos = offset + 1;
        std::optional<std::uint64_t> found;
        text.chunks(offset + 1, std::min(text.lenChars(), offset + 1 + kBracketScanLimit), [&](std::string_view piece) {
            for (char b : piece) {
                if (b == c) {
                    ++depth;
                } else if (b == closer) {
                    if (depth == 0) {
                        found = pos;
                        return false;
                    }
                    --depth;
                }
                // Continuation bytes do not advance the offset. In "(é)" from offset 0, pos starts
                // at 1, the two bytes of é move it to 2, and the closer is found there.
                if ((static_cast<unsigned char>(b) & 0xC0) != 0x80)
                    ++pos;
            }
            return true;
        });
        return found;
    }
    const char opener = kOpen[close];
    const std::uint64_t floor = offset > kBracketScanLimit ? offset - kBracketScanLimit : 0;
    std::uint64_t end = offset;
    while (end > floor) {
        // chunks() only runs forwards, so the backward search copies slices of up to 65536 chars
        // and reads each from its end. Depth carries over from one slice to the next.
        std::uint64_t start = end - std::min<std::uint64_t>(65536, end - floor);
        std::string block = text.slice(start, end);
        std::uint64_t pos = end;
        for (std::size_t i = block.size(); i-- > 0;) {
            char b = block[i];
            // Read backwards, a character's lead byte comes last, so pos drops to the character's
            // own offset before the comparison.
            if ((static_cast<unsigned char>(b) & 0xC0) != 0x80)
                --pos;
            if (b == c) {
                ++depth;
            } else if (b == opener) {
                if (depth == 0)
                    return pos;
                --depth;
            }
        }
        end = start;
    }
    return std::nullopt;
}

std::vector<std::string> extractWords(const RopeText &text) {
    std::unordered_set<std::string> seen;
    std::vector<std::string> out;
    // The word in progress outlives a piece, so a word split across two chunks is still collected
    // whole.
    std::string word;
    std::size_t wordChars = 0;
    bool skipping = false; // inside a run that starts with a digit
    auto finish = [&] {
        // insert() comes last so that only words passing the length and limit tests enter `seen`.
        // The length counts characters, not bytes.
        if (!skipping && wordChars >= 2 && wordChars <= kWordMaxChars && out.size() < kWordLimit &&
            seen.insert(word).second)
            out.push_back(word);
        word.clear();
        wordChars = 0;
        skipping = false;
    };
    text.chunks(0, text.lenChars(), [&](std::string_view piece) {
        for (std::size_t i = 0; i < piece.size();) {
            std::size_t from = i;
            // Decoding piece by piece works because leaf chunks are cut at character boundaries.
            std::uint32_t cp = decodeAt(piece, i);
            if (!isWordCodePoint(cp)) {
                if (wordChars > 0 || skipping)
                    finish();
                continue;
            }
            // A leading digit rejects the whole run: "2nd" yields nothing, not "nd", while "n2" is
            // kept.
            if (wordChars == 0 && !skipping && cp >= '0' && cp <= '9')
                skipping = true;
            if (!skipping) {
                word.append(piece.substr(from, i - from));
                ++wordChars;
            }
        }
        // Tested once per piece; within a piece, finish() itself holds the list at the limit.
        return out.size() < kWordLimit;
    });
    // Text that ends inside a word has no separator to trigger this.
    finish();
    return out;
}

} // namespace nimbrel::rope
