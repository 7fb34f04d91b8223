/*
 * Keeps UTF-8 text in a balanced tree: leaves hold the text, and inner nodes add up the byte,
 * character and line feed counts of their children. Lookups walk down from the root, subtracting
 * the counts of the children they pass, and then scan one leaf. Edits rebuild the nodes on the
 * path to the change and share the rest, so a rope still holding the old root keeps its text. The
 * editing helpers pass lists of equal-height nodes upwards, and rootOf() adds levels until one
 * node is left. Cursor walks two trees in step for sameText(), which skips nodes they share.
 * Offsets count Unicode scalars, not bytes.
 */
#include "nimbrel/rope/rope.h"

#include <algorithm>
#include <cstring>

namespace nimbrel::rope {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx. Any other byte starts a character, so counting
// these bytes counts characters.
bool isLead(unsigned char c) { return (c & 0xC0) != 0x80; }

Counts countsOf(std::string_view text) {
    Counts c;
    c.bytes = text.size();
    c.chars = countChars(text);
    c.lineFeeds = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    return c;
}

NodePtr makeLeaf(std::string text) {
    auto node = std::make_shared<Node>();
    // The counts must be taken before the text is moved away.
    node->counts = countsOf(text);
    node->text = std::move(text);
    return node;
}

// The kids must be in text order and of one height. Their counts are summed once here and are not
// updated later, so a changed child needs a new parent.
NodePtr makeInner(std::vector<NodePtr> kids) {
    auto node = std::make_shared<Node>();
    node->leaf = false;
    for (const auto &kid : kids) {
        node->counts.bytes += kid->counts.bytes;
        node->counts.chars += kid->counts.chars;
        node->counts.lineFeeds += kid->counts.lineFeeds;
    }
    node->kids = std::move(kids);
    return node;
}

// Cuts a text into leaves of about kLeafTarget bytes, never inside a
// character.
std::vector<NodePtr> leavesOf(std::string_view text) {
    std::vector<NodePtr> out;
    if (text.size() <= kLeafMax) {
        out.push_back(makeLeaf(std::string(text)));
        return out;
    }
    // Both divisions round up, which spreads the bytes evenly instead of leaving a tiny last leaf.
    // If kLeafTarget were 1000, 2500 bytes would make 3 pieces of at most 834: 834, 834 and 832.
    std::size_t pieces = (text.size() + kLeafTarget - 1) / kLeafTarget;
    std::size_t size = (text.size() + pieces - 1) / pieces;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = std::min(text.size(), at + size);
        // Moves the cut forward past continuation bytes, so a leaf of valid UTF-8 can exceed the
        // computed size by up to three bytes.
        while (end < text.size() && !isLead(static_cast<unsigned char>(text[end])))
            ++end;
        out.push_back(makeLeaf(std::string(text.substr(at, end - at))));
        at = end;
    }
    return out;
}

// Groups nodes of one height into parents of at most kMaxKids, sized evenly.
std::vector<NodePtr> groupOf(std::vector<NodePtr> nodes) {
    std::vector<NodePtr> out;
    std::size_t groups = (nodes.size() + kMaxKids - 1) / kMaxKids;
    std::size_t at = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        // Dividing what is left by the groups left keeps the sizes within one of each other. If
        // kMaxKids were 4, 10 nodes would make 3 groups, taking 10/3 = 3, then 7/2 = 3, then 4.
        std::size_t take = (nodes.size() - at) / (groups - g);
        std::vector<NodePtr> kids(std::make_move_iterator(nodes.begin() + static_cast<std::ptrdiff_t>(at)),
                                  std::make_move_iterator(nodes.begin() + static_cast<std::ptrdiff_t>(at + take)));
        out.push_back(makeInner(std::move(kids)));
        at += take;
    }
    return out;
}

// Needs at least one node, all of one height. leavesOf() gives one empty leaf for an empty text,
// so an empty rope still has a root.
NodePtr rootOf(std::vector<NodePtr> nodes) {
    while (nodes.size() > 1)
        nodes = groupOf(std::move(nodes));
    return nodes.front();
}

// The nodes that replace `node` after inserting `text` at char `offset`;
// all of the node's height.
std::vector<NodePtr> insertInto(const NodePtr &node, std::uint64_t offset, std::string_view text) {
    if (node->leaf) {
        std::size_t at = detail::byteOfChar(node->text, offset);
        std::string joined;
        joined.reserve(node->text.size() + text.size());
        joined.append(node->text, 0, at).append(text).append(node->text, at);
        if (joined.size() <= kLeafMax) {
            std::vector<NodePtr> one;
            one.push_back(makeLeaf(std::move(joined)));
            return one;
        }
        return leavesOf(joined);
    }
    std::size_t i = 0;
    // An offset on the border of two children stays in the left one, so the text is appended
    // there. With children of 5 and 7 chars, offset 5 goes to the first, and offset 6 becomes
    // offset 1 in the second. The last child takes whatever remains.
    for (; i + 1 < node->kids.size() && offset > node->kids[i]->counts.chars; ++i)
        offset -= node->kids[i]->counts.chars;
    std::vector<NodePtr> replaced = insertInto(node->kids[i], offset, text);
    std::vector<NodePtr> kids;
    kids.reserve(node->kids.size() + replaced.size());
    // Only the child list is copied; the untouched children are shared with the old node, which
    // must stay as it is for other ropes that hold it.
    kids.insert(kids.end(), node->kids.begin(), node->kids.begin() + static_cast<std::ptrdiff_t>(i));
    kids.insert(kids.end(), replaced.begin(), replaced.end());
    kids.insert(kids.end(), node->kids.begin() + static_cast<std::ptrdiff_t>(i + 1), node->kids.end());
    if (kids.size() <= kMaxKids) {
        std::vector<NodePtr> one;
        one.push_back(makeInner(std::move(kids)));
        return one;
    }
    // A large insertion can turn one child into many, so this may give more than two nodes. The
    // caller one level up splices them all in.
    return groupOf(std::move(kids));
}

// Leaves are measured in bytes and inner nodes in children, whatever the amount of text below
// them.
bool isSmall(const NodePtr &node) { return node->leaf ? node->text.size() < kLeafMin : node->kids.size() < kMinKids; }

// Joins two neighbours of one height into one node, or two when the joined
// content would overflow a node.
std::vector<NodePtr> joinNodes(const NodePtr &a, const NodePtr &b) {
    if (a->leaf) {
        std::string joined = a->text + b->text;
        return leavesOf(joined);
    }
    // Works on a copy of the list, since other ropes may still hold a and b.
    std::vector<NodePtr> kids(a->kids);
    kids.insert(kids.end(), b->kids.begin(), b->kids.end());
    if (kids.size() <= kMaxKids) {
        std::vector<NodePtr> one;
        one.push_back(makeInner(std::move(kids)));
        return one;
    }
    return groupOf(std::move(kids));
}

// The node left after removing chars [start, end) of `node`, or null when
// nothing is left. Children emptied by the removal are dropped; a child
// left small is joined with a neighbour, so the tree stays shallow.
NodePtr removeFrom(const NodePtr &node, std::uint64_t start, std::uint64_t end) {
    if (node->leaf) {
        std::size_t b0 = detail::byteOfChar(node->text, start);
        std::size_t b1 = detail::byteOfChar(node->text, end);
        // Also true for an empty leaf, which is dropped in the same way.
        if (b0 == 0 && b1 == node->text.size())
            return nullptr;
        std::string rest;
        rest.reserve(node->text.size() - (b1 - b0));
        rest.append(node->text, 0, b0).append(node->text, b1);
        return makeLeaf(std::move(rest));
    }
    std::vector<NodePtr> kids;
    kids.reserve(node->kids.size());
    std::uint64_t at = 0;
    bool changed = false;
    for (const auto &kid : node->kids) {
        std::uint64_t kidEnd = at + kid->counts.chars;
        if (kid->counts.chars == 0) {
            changed = true;
        } else if (kidEnd <= start || at >= end) {
            // A child wholly outside the range is kept as it is, shared with the old tree.
            kids.push_back(kid);
        } else {
            // Clamps the range to this child and makes it relative to the child's start. For a
            // child covering chars 10 to 20 and a removal of 5 to 15, that is 0 to 5.
            NodePtr rest = removeFrom(kid, std::max(start, at) - at, std::min(end, kidEnd) - at);
            if (rest)
                kids.push_back(std::move(rest));
            changed = true;
        }
        at = kidEnd;
    }
    if (kids.empty())
        return nullptr;
    if (changed) {
        for (std::size_t i = 0; i < kids.size() && kids.size() > 1;) {
            if (!isSmall(kids[i])) {
                ++i;
                continue;
            }
            // A small child joins its right neighbour, and the last one joins its left. The loop
            // condition ensures that there are two children to join.
            std::size_t left = i + 1 < kids.size() ? i : i - 1;
            std::vector<NodePtr> joined = joinNodes(kids[left], kids[left + 1]);
            kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(left),
                       kids.begin() + static_cast<std::ptrdiff_t>(left + 2));
            kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(left), joined.begin(), joined.end());
            // A join that still leaves a small node is accepted: it has no
            // neighbour left to take from at this level.
            i = left + joined.size();
        }
    }
    // Keeps this height even with a single child, because the siblings one level up must all be
    // equally high. remove() takes such levels off at the root.
    return makeInner(std::move(kids));
}

// A position in a text, kept as the path from the root to a leaf; used to
// walk two texts side by side.
class Cursor {
public:
    explicit Cursor(const RopeText &text) : root_(text.root().get()) {}

    void seek(std::uint64_t offset) {
        stack_.clear();
        const Node *node = root_;
        while (!node->leaf) {
            std::size_t i = 0;
            // Unlike insertInto(), an offset on a border goes to the right child, so the cursor
            // stands at the start of a node where startingNodes() can find it.
            for (; i + 1 < node->kids.size() && offset >= node->kids[i]->counts.chars; ++i)
                offset -= node->kids[i]->counts.chars;
            stack_.push_back({node, i});
            node = node->kids[i].get();
        }
        leaf_ = node;
        pos_ = detail::byteOfChar(node->text, offset);
    }

    // Settles the cursor first, so after a false result available() is not empty.
    bool atEnd() {
        settle();
        return leaf_ == nullptr;
    }

    // Moves past an exhausted leaf to the start of the next non-empty one.
    void settle() {
        while (leaf_ && pos_ >= leaf_->text.size())
            moveNext();
    }

    // The nodes whose text starts at this position, from the leaf up.
    void startingNodes(std::vector<const Node *> &out) const {
        out.clear();
        if (pos_ != 0 || !leaf_)
            return;
        out.push_back(leaf_);
        // An ancestor starts here only if the path takes the first child at each step below it.
        // The first nonzero index therefore ends the climb.
        for (std::size_t d = stack_.size(); d-- > 0;) {
            if (stack_[d].index != 0)
                break;
            out.push_back(stack_[d].node);
        }
    }

    // Skips the subtree `node` that starts here (one of startingNodes()).
    void skip(const Node *node) {
        if (node == leaf_) {
            // Leaves the cursor on the used-up leaf; the next settle() moves it on.
            pos_ = leaf_->text.size();
            return;
        }
        // Drops the frames below the node and then the node's own, so that the top frame is its
        // parent and moveNext() goes to its next sibling. Skipping the root empties the stack,
        // which ends the walk.
        while (!stack_.empty() && stack_.back().node != node)
            stack_.pop_back();
        if (!stack_.empty())
            stack_.pop_back();
        moveNext();
    }

    std::string_view available() const { return std::string_view(leaf_->text).substr(pos_); }
    void advance(std::size_t bytes) { pos_ += bytes; }

private:
    struct Frame {
        const Node *node;
        std::size_t index;
    };

    // The child at the top frame is done: climb to the first ancestor with
    // a next child and descend to its first leaf.
    void moveNext() {
        // Each frame's index names the child the walk is in, so a frame on its last child has
        // nothing left and is popped.
        while (!stack_.empty() && stack_.back().index + 1 >= stack_.back().node->kids.size())
            stack_.pop_back();
        if (stack_.empty()) {
            leaf_ = nullptr;
            return;
        }
        ++stack_.back().index;
        descendFirst(stack_.back().node->kids[stack_.back().index].get());
    }

    void descendFirst(const Node *node) {
        while (!node->leaf) {
            stack_.push_back({node, 0});
            node = node->kids.front().get();
        }
        leaf_ = node;
        pos_ = 0;
    }

    const Node *root_;
    std::vector<Frame> stack_;
    const Node *leaf_ = nullptr;
    std::size_t pos_ = 0;
};

// Compares the next `chars` scalars of two cursors.
bool sameRun(Cursor &a, Cursor &b, std::uint64_t chars) {
    std::vector<const Node *> na, nb;
    while (chars > 0) {
        if (a.atEnd() || b.atEnd())
            return false;
        a.startingNodes(na);
        if (!na.empty()) {
            b.startingNodes(nb);
            const Node *shared = nullptr;
            // Goes from the highest node down to skip as much text as possible. The same node
            // means the same text, since nodes are not changed once built. A node longer than the
            // rest of the run is passed over, as skipping it would go too far.
            for (auto it = na.rbegin(); it != na.rend() && !shared; ++it)
                if ((*it)->counts.chars <= chars && std::find(nb.begin(), nb.end(), *it) != nb.end())
                    shared = *it;
            if (shared) {
                chars -= shared->counts.chars;
                a.skip(shared);
                b.skip(shared);
                continue;
            }
        }
        std::string_view sa = a.available(), sb = b.available();
        std::size_t n = std::min(sa.size(), sb.size());
        // Take at most `chars` scalars of it.
        std::size_t take = 0;
        std::uint64_t counted = 0;
        // Stops at the lead byte of the first scalar too many, so the last one counted keeps its
        // continuation bytes. With 2 chars to go in "aéb", it takes 3 bytes: one for a and two for
        // é.
        while (take < n) {
            if (isLead(static_cast<unsigned char>(sa[take]))) {
                if (counted == chars)
                    break;
                ++counted;
            }
            ++take;
        }
        if (std::memcmp(sa.data(), sb.data(), take) != 0)
            return false;
        a.advance(take);
        b.advance(take);
        chars -= counted;
    }
    return true;
}

bool sameBytes(Cursor &b, std::string_view text) {
    while (!text.empty()) {
        if (b.atEnd())
            return false;
        std::string_view sb = b.available();
        // A piece may end inside a character, which does not matter because bytes are compared,
        // not scalars.
        std::size_t n = std::min(sb.size(), text.size());
        if (std::memcmp(sb.data(), text.data(), n) != 0)
            return false;
        b.advance(n);
        text.remove_prefix(n);
    }
    return true;
}

} // namespace

namespace detail {

// Skips one lead byte per char and returns the index of the next. In "aéb", 2 chars lead to byte
// 3. An offset past the end gives the text's size.
std::size_t byteOfChar(std::string_view text, std::uint64_t chars) {
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        if (isLead(static_cast<unsigned char>(text[i]))) {
            if (chars == 0)
                return i;
            --chars;
        }
    }
    return text.size();
}

} // namespace detail

std::string normalizeLineBreaks(std::string_view text) {
    if (text.find('\r') == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out.push_back('\n');
            // Takes CR LF as one break, while a lone CR becomes a break of its own: "a\r\nb\rc"
            // turns into "a\nb\nc".
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::uint64_t countChars(std::string_view utf8) {
    std::uint64_t n = 0;
    for (char c : utf8)
        n += isLead(static_cast<unsigned char>(c)) ? 1 : 0;
    return n;
}

RopeText::RopeText() : root_(makeLeaf(std::string())) {}

RopeText RopeText::fromUtf8(std::string_view utf8) {
    // Without a CR the text goes straight into the leaves (no whole copy).
    if (utf8.find('\r') == std::string_view::npos)
        return RopeText(rootOf(leavesOf(utf8)));
    std::string text = normalizeLineBreaks(utf8);
    return RopeText(rootOf(leavesOf(text)));
}

int RopeText::height() const {
    int h = 0;
    // Following the first child is enough, as all leaves lie at the same depth. A lone leaf has
    // height 0.
    for (const Node *n = root_.get(); !n->leaf; n = n->kids.front().get())
        ++h;
    return h;
}

std::uint64_t RopeText::lineToChar(std::uint64_t line) const {
    // A line past the last one gives the start of the last line.
    line = std::min(line, root_->counts.lineFeeds);
    if (line == 0)
        return 0;
    // The offset just after the line-th line feed.
    std::uint64_t chars = 0;
    const Node *node = root_.get();
    while (!node->leaf) {
        std::size_t i = 0;
        for (; i + 1 < node->kids.size() && line > node->kids[i]->counts.lineFeeds; ++i) {
            line -= node->kids[i]->counts.lineFeeds;
            chars += node->kids[i]->counts.chars;
        }
        node = node->kids[i].get();
    }
    const std::string &t = node->text;
    for (std::size_t i = 0; i < t.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        if (isLead(c))
            ++chars;
        if (c == '\n' && --line == 0)
            return chars;
    }
    return chars;
}

std::uint64_t RopeText::charToLine(std::uint64_t offset) const {
    offset = std::min(offset, lenChars());
    std::uint64_t lines = 0;
    const Node *node = root_.get();
    while (!node->leaf) {
        std::size_t i = 0;
        for (; i + 1 < node->kids.size() && offset >= node->kids[i]->counts.chars; ++i) {
            offset -= node->kids[i]->counts.chars;
            lines += node->kids[i]->counts.lineFeeds;
        }
        node = node->kids[i].get();
    }
    std::size_t end = detail::byteOfChar(node->text, offset);
    return lines + static_cast<std::uint64_t>(std::count(node->text.begin(), node->text.begin() + end, '\n'));
}

std::string RopeText::slice(std::uint64_t start, std::uint64_t end) const {
    std::string out;
    chunks(start, end, [&](std::string_view piece) {
        out.append(piece);
        return true;
    });
    return out;
}

std::string RopeText::line(std::uint64_t index) const {
    if (index >= lenLines())
        return {};
    std::uint64_t start = lineToChar(index);
    // Subtracting 1 leaves out the line feed that ends the line. The last line has none and runs
    // to the end of the text.
    std::uint64_t end = index + 1 < lenLines() ? lineToChar(index + 1) - 1 : lenChars();
    return slice(start, end);
}

std::vector<std::string> RopeText::lines(std::uint64_t start, std::uint64_t end) const {
    std::vector<std::string> out;
    end = std::min(end, lenLines());
    if (start >= end)
        return out;
    std::uint64_t from = lineToChar(start);
    // Leaves out the line feed that ends the last wanted line; otherwise the loop below would add
    // an empty extra entry.
    std::uint64_t to = end < lenLines() ? lineToChar(end) - 1 : lenChars();
    out.reserve(end - start);
    // The string at the back is the line being built. A line may span several pieces, so text is
    // appended to it and only a line feed opens the next: "a\n\nb" gives "a", "" and "b".
    out.emplace_back();
    chunks(from, to, [&](std::string_view piece) {
        std::size_t at = 0;
        for (;;) {
            std::size_t lf = piece.find('\n', at);
            if (lf == std::string_view::npos) {
                out.back().append(piece.substr(at));
                break;
            }
            out.back().append(piece.substr(at, lf - at));
            out.emplace_back();
            at = lf + 1;
        }
        return true;
    });
    return out;
}

std::string RopeText::utf8() const {
    std::string out;
    out.reserve(lenBytes());
    chunks(0, lenChars(), [&](std::string_view piece) {
        out.append(piece);
        return true;
    });
    return out;
}

void RopeText::insert(std::uint64_t offset, std::string_view text) {
    if (text.empty())
        return;
    // An offset past the end appends.
    offset = std::min(offset, lenChars());
    if (text.find('\r') == std::string_view::npos) {
        root_ = rootOf(insertInto(root_, offset, text));
        return;
    }
    // The inserted text is normalized by itself: a CR at its end becomes a break of its own, even
    // if the text after the offset begins with a line feed.
    std::string normal = normalizeLineBreaks(text);
    root_ = rootOf(insertInto(root_, offset, normal));
}

void RopeText::remove(std::uint64_t start, std::uint64_t end) {
    end = std::min(end, lenChars());
    if (start >= end)
        return;
    NodePtr rest = removeFrom(root_, start, end);
    // The root must not be null, so removing everything leaves an empty leaf.
    if (!rest)
        rest = makeLeaf(std::string());
    // Takes off root levels that have a single child, so the height shrinks again after large
    // removals.
    while (!rest->leaf && rest->kids.size() == 1)
        rest = rest->kids.front();
    root_ = std::move(rest);
}

// Tells whether the other rope equals this one with spliceLength chars at spliceStart replaced by
// spliceText. The splice text is compared as it stands, so a CR in it does not match the line feed
// that insert() stores.
bool RopeText::sameText(const RopeText &other, std::uint64_t spliceStart, std::uint64_t spliceLength,
                        std::string_view spliceText) const {
    spliceStart = std::min(spliceStart, lenChars());
    // Needs the clamped start, or the subtraction could wrap around.
    spliceLength = std::min(spliceLength, lenChars() - spliceStart);
    std::uint64_t spliceChars = countChars(spliceText);
    // Compares lengths before walking any text. Replacing 3 chars of "hello" with "u" needs a
    // length of 5 - 3 + 1 = 3, as in "huo".
    if (lenChars() - spliceLength + spliceChars != other.lenChars())
        return false;
    if (spliceLength == 0 && spliceText.empty() && root_ == other.root_)
        return true;
    Cursor a(*this), b(other);
    a.seek(0);
    b.seek(0);
    if (!sameRun(a, b, spliceStart))
        return false;
    if (!sameBytes(b, spliceText))
        return false;
    // Only this rope's cursor jumps over the replaced chars. The other one already stands just
    // after the splice text, and the tails are compared from there.
    a.seek(spliceStart + spliceLength);
    return sameRun(a, b, lenChars() - spliceStart - spliceLength);
}

} // namespace nimbrel::rope
