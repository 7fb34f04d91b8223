#pragma once

// The editor's whole-document computations over a rope text: foldable
// regions, indentation guides of a viewport, bracket matching and the words
// offered for completion. Standard library only.
#include "nimbrel/rope/rope.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nimbrel::rope {

struct FoldSpan {
    std::int32_t firstLine = 0;
    std::int32_t lastLine = 0;
    bool operator==(const FoldSpan &) const = default;
};

struct Guide {
    std::int32_t startLine = 0;
    std::int32_t endLine = 0; // first line after the block
    std::int32_t indentLevel = 0;
    std::int32_t leadingColumns = 0;
    bool operator==(const Guide &) const = default;
};

// Width of the leading white space: a space is one column, a tab advances to
// the next multiple of `tabSize` (one column when it is 0).
std::int32_t leadingColumns(std::string_view line, std::uint32_t tabSize);

// Every foldable region, in line order. A line folds to the earlier of two
// ends: its bracket end (the first later line that closes one of the
// brackets the line left open; braces, square brackets and parentheses are
// counted separately, quotes and comments are not recognised) and, for a
// line ending in ":", its indentation end (the last non-blank line before
// the first non-blank line indented no deeper than it). One pass over the
// text.
std::vector<FoldSpan> computeFolds(const RopeText &text, std::uint32_t tabSize);

// The indentation blocks that touch lines [firstLine, lastLine]: a
// non-blank line whose next non-blank line is indented deeper opens a block
// that ends (exclusive) after the last line indented deeper than it.
// Scans at most kGuideScanLimit lines beyond the viewport in each
// direction; a block that reaches past that ends at the limit.
inline constexpr std::uint64_t kGuideScanLimit = 20000;
std::vector<Guide> viewportGuides(const RopeText &text, std::uint64_t firstLine, std::uint64_t lastLine,
                                  std::uint32_t tabSize);

// The offset of the bracket that matches the one at `offset`, counting only
// brackets of its own kind; none for another character, a bracket without
// partner, or a partner farther than kBracketScanLimit chars away.
inline constexpr std::uint64_t kBracketScanLimit = 1000000;
std::optional<std::uint64_t> matchingBracket(const RopeText &text, std::uint64_t offset);

// The distinct words of the text: runs of word characters that start with a
// non-digit, two to kWordMaxChars characters long; at most kWordLimit words.
inline constexpr std::size_t kWordMaxChars = 100;
inline constexpr std::size_t kWordLimit = 100000;
std::vector<std::string> extractWords(const RopeText &text);

// The editor's word characters: ASCII letters and digits, the low line, and
// the Hebrew, Arabic, Hiragana, Katakana, CJK and Hangul blocks.
bool isWordCodePoint(std::uint32_t cp);

} // namespace nimbrel::rope
