/*
 * Finds where a foldable block ends by reading the document forward from its header, and keeps
 * known results in a small list keyed by line. A header is tried under a bracket rule and an
 * indentation rule, both fed by one batching line reader, and the nearer end wins. The scans store
 * nothing themselves, so the cache is filled and cleared by whoever calls them. Fold records are
 * shared pointers, and a moved fold is a new record, so holders of the old one keep its lines.
 */
#include "quillet/folding.h"

#include "quillet/controller.h"

#include <algorithm>
#include <array>

namespace quillet {

FoldRangePtr movedFold(const FoldRangePtr &range, qint64 start, qint64 end) {
    if (range->startLine == start && range->endLine == end)
        return range;
    auto moved = std::make_shared<FoldRange>(*range);
    moved->startLine = start;
    moved->endLine = end;
    return moved;
}

bool sameFold(const FoldRangePtr &a, const FoldRangePtr &b) {
    if (!a || !b)
        return !a && !b;
    return a->sameLines(*b);
}

// Tells a line recorded as having no fold from a line not looked up yet; value() gives null for
// both.
bool FoldCache::contains(qint64 line) const {
    return std::any_of(entries_.begin(), entries_.end(), [line](const Entry &e) { return e.first == line; });
}

FoldRangePtr FoldCache::value(qint64 line) const {
    for (const Entry &e : entries_)
        if (e.first == line)
            return e.second;
    return nullptr;
}

void FoldCache::insert(qint64 line, FoldRangePtr range) {
    for (Entry &e : entries_)
        if (e.first == line) {
            // Overwriting leaves the entry where it is, so a line keeps the place of its first
            // insertion.
            e.second = std::move(range);
            return;
        }
    entries_.emplace_back(line, std::move(range));
}

void FoldCache::remove(qint64 line) {
    std::erase_if(entries_, [line](const Entry &e) { return e.first == line; });
}

std::vector<FoldCache::Entry> FoldCache::entries() const { return entries_; }

qint64 measureLeadingIndentColumns(const QString &text, int tabSize) {
    qint64 columns = 0;
    for (QChar c : text) {
        // With a tab size of 4, a tab at column 5 gives (5 / 4 + 1) * 4 = 8, and a tab at column 4
        // also gives 8.
        if (c == u' ')
            ++columns;
        else if (c == u'\t')
            columns = tabSize > 0 ? (columns / tabSize + 1) * tabSize : columns + 1;
        else
            break;
    }
    return columns;
}

namespace {

// The lines after a header, read in growing batches (16, then twice the
// last, at most 1,024 at a time).
class LinesFrom {
public:
    // The line count is read once here, so the document must not change while the reader is in
    // use.
    LinesFrom(const QuilletController &controller, qint64 first)
        : controller_(controller), next_(first), count_(controller.lineCount()) {}

    // The next line's index and text, or false at the end.
    bool next(qint64 &line, QString &text) {
        if (index_ >= batch_.size()) {
            if (next_ >= count_)
                return false;
            const qint64 end = std::min(count_, next_ + size_);
            batch_ = controller_.getLinesRange(next_, end);
            batchStart_ = next_;
            next_ = end;
            size_ = std::min<qint64>(size_ * 2, 1024);
            index_ = 0;
            // Without this stop an empty batch would be indexed below.
            if (batch_.isEmpty())
                return false;
        }
        line = batchStart_ + index_;
        text = batch_[index_++];
        return true;
    }

private:
    const QuilletController &controller_;
    qint64 next_;
    qint64 count_;
    qint64 size_ = 16;
    QStringList batch_;
    qint64 batchStart_ = 0;
    qsizetype index_ = 0;
};

// Returns the counter index of the bracket's kind, or -1 with `opener` left untouched, so test the
// result first.
int bracketKind(QChar c, bool &opener) {
    switch (c.unicode()) {
    case '{':
        opener = true;
        return 0;
    case '}':
        opener = false;
        return 0;
    case '[':
        opener = true;
        return 1;
    case ']':
        opener = false;
        return 1;
    case '(':
        opener = true;
        return 2;
    case ')':
        opener = false;
        return 2;
    default:
        return -1;
    }
}

// `own` holds the brackets the header leaves open, `nested` those opened on later lines. The fold
// ends at the first closer that no nested opener of its kind accounts for. An unclosed bracket
// makes the scan run to the end of the document.
std::optional<qint64> bracketFoldEnd(const QuilletController &controller, qint64 header, const QString &headerText) {
    std::array<qint64, 3> own{0, 0, 0};
    std::array<qint64, 3> nested{0, 0, 0};
    auto allClosed = [&] { return own[0] <= 0 && own[1] <= 0 && own[2] <= 0; };
    for (QChar c : headerText) {
        bool opener = false;
        const int kind = bracketKind(c, opener);
        if (kind < 0)
            continue;
        // A closer with nothing open on the header is ignored, so "} else {" still leaves one open
        // brace.
        if (opener)
            ++own[kind];
        else if (own[kind] > 0)
            --own[kind];
    }
    if (allClosed())
        return std::nullopt;
    LinesFrom lines(controller, header + 1);
    qint64 line = 0;
    QString text;
    while (lines.next(line, text)) {
        for (QChar c : text) {
            bool opener = false;
            const int kind = bracketKind(c, opener);
            if (kind < 0)
                continue;
            if (opener)
                ++nested[kind];
            else if (nested[kind] > 0)
                --nested[kind];
            else if (own[kind] > 0)
                return line;
        }
        if (allClosed())
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<qint64> indentFoldEnd(const QuilletController &controller, qint64 header, const QString &headerText) {
    QString trimmed = headerText;
    while (!trimmed.isEmpty() && trimmed.back().isSpace())
        trimmed.chop(1);
    if (!trimmed.endsWith(u':'))
        return std::nullopt;
    const qint64 indent = measureLeadingIndentColumns(headerText, controller.tabSize);
    std::optional<qint64> candidate;
    LinesFrom lines(controller, header + 1);
    qint64 line = 0;
    QString text;
    while (lines.next(line, text)) {
        if (text.trimmed().isEmpty())
            continue;
        if (measureLeadingIndentColumns(text, controller.tabSize) <= indent)
            break;
        candidate = line;
    }
    return candidate;
}

} // namespace

FoldRangePtr computeFoldRangeForLine(const QuilletController &controller, qint64 line) {
    if (line < 0 || line >= controller.lineCount())
        return nullptr;
    const QString text = controller.getLineText(line);
    const auto bracket = bracketFoldEnd(controller, line, text);
    const auto indent = indentFoldEnd(controller, line, text);
    // With a bracket end of 20 and an indentation end of 14, the fold ends at 14.
    std::optional<qint64> end;
    if (bracket && indent)
        end = std::min(*bracket, *indent);
    else
        end = bracket ? bracket : indent;
    if (!end || *end <= line)
        return nullptr;
    return FoldRange::make(line, *end);
}

} // namespace quillet
