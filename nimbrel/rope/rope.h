#pragma once

// The editor's text storage: a persistent B-tree of UTF-8 chunks. Every node
// carries the byte, scalar and line-feed counts of its subtree, so offset and
// line queries and edits cost O(log n). Nodes are immutable once built and
// shared between versions: a copy of a RopeText is O(1) and later edits of
// either copy never show in the other (an edit copies the path it touches).
//
// Offsets count Unicode scalar values; lines are separated by a single line
// feed. The text is valid UTF-8 without carriage returns: every entry point
// that takes outside text normalises CR LF and lone CR to LF first.
// Standard library only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::rope {

struct Node;
using NodePtr = std::shared_ptr<const Node>;

struct Counts {
    std::uint64_t bytes = 0;
    std::uint64_t chars = 0;
    std::uint64_t lineFeeds = 0;
};

struct Node {
    Counts counts;
    bool leaf = true;
    std::string text;          // a leaf's chunk
    std::vector<NodePtr> kids; // an inner node's children, all of one height
};

// Leaf chunks are cut at character boundaries; an inner node holds at most
// kMaxKids children.
inline constexpr std::size_t kLeafTarget = 1024;
inline constexpr std::size_t kLeafMax = 2048;
inline constexpr std::size_t kLeafMin = 256;
inline constexpr std::size_t kMaxKids = 16;
inline constexpr std::size_t kMinKids = 4;

// Replaces CR LF and every lone CR by LF; gives the text unchanged (one copy)
// when it holds no CR.
std::string normalizeLineBreaks(std::string_view text);
// The number of scalar values of valid UTF-8.
std::uint64_t countChars(std::string_view utf8);

class RopeText {
public:
    RopeText();
    // `utf8` must be valid UTF-8; its line breaks are normalised.
    static RopeText fromUtf8(std::string_view utf8);

    std::uint64_t lenChars() const { return root_->counts.chars; }
    std::uint64_t lenBytes() const { return root_->counts.bytes; }
    std::uint64_t lenLines() const { return root_->counts.lineFeeds + 1; }

    // Offsets beyond the text are clamped to its end, line indices to the
    // last line: outside callers never make the rope read out of bounds.
    std::uint64_t lineToChar(std::uint64_t line) const;
    std::uint64_t charToLine(std::uint64_t offset) const;
    std::string slice(std::uint64_t start, std::uint64_t end) const;
    std::string line(std::uint64_t index) const;
    std::vector<std::string> lines(std::uint64_t start, std::uint64_t end) const;
    std::string utf8() const;

    // `text` must be valid UTF-8; its line breaks are normalised.
    void insert(std::uint64_t offset, std::string_view text);
    void remove(std::uint64_t start, std::uint64_t end);

    // Whether this text with chars [spliceStart, spliceStart + spliceLength)
    // replaced by `spliceText` equals `other`. Subtrees the two share at the
    // same position are skipped without reading them.
    bool sameText(const RopeText &other, std::uint64_t spliceStart = 0, std::uint64_t spliceLength = 0,
                  std::string_view spliceText = {}) const;

    // Calls `visit(std::string_view)` for each piece of chars [start, end) in
    // order; stops early when it returns false.
    template <typename F> void chunks(std::uint64_t start, std::uint64_t end, F &&visit) const;

    const NodePtr &root() const { return root_; }
    int height() const;

private:
    explicit RopeText(NodePtr root) : root_(std::move(root)) {}

    NodePtr root_;
};

namespace detail {
std::size_t byteOfChar(std::string_view text, std::uint64_t chars);
}

template <typename F> void RopeText::chunks(std::uint64_t start, std::uint64_t end, F &&visit) const {
    if (end > lenChars())
        end = lenChars();
    if (start >= end)
        return;
    // An explicit stack keeps the walk iterative: (node, char offset of node).
    struct Item {
        const Node *node;
        std::uint64_t at;
    };
    std::vector<Item> stack{{root_.get(), 0}};
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        const Node *node = item.node;
        if (node->leaf) {
            std::uint64_t from = start > item.at ? start - item.at : 0;
            std::uint64_t to = end - item.at < node->counts.chars ? end - item.at : node->counts.chars;
            std::string_view text(node->text);
            std::size_t b0 = from == 0 ? 0 : detail::byteOfChar(text, from);
            std::size_t b1 = to == node->counts.chars ? text.size() : detail::byteOfChar(text, to);
            if (b1 > b0 && !visit(text.substr(b0, b1 - b0)))
                return;
            continue;
        }
        // Push the overlapping children in reverse so the first pops first.
        std::uint64_t at = item.at;
        std::size_t first = node->kids.size(), last = 0;
        std::vector<std::uint64_t> starts;
        starts.reserve(node->kids.size());
        for (std::size_t i = 0; i < node->kids.size(); ++i) {
            starts.push_back(at);
            std::uint64_t next = at + node->kids[i]->counts.chars;
            if (next > start && at < end) {
                if (first == node->kids.size())
                    first = i;
                last = i;
            }
            at = next;
        }
        if (first == node->kids.size())
            continue;
        for (std::size_t i = last + 1; i-- > first;)
            stack.push_back({node->kids[i].get(), starts[i]});
    }
}

} // namespace nimbrel::rope
