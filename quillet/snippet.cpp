/*
 * Turns a snippet body into plain text plus the ranges of its tab stops, then follows the user
 * through those ranges. The expansion is one recursive left-to-right scan that appends to a single
 * text and position, so a stop's range is the position before and after its content. The session
 * works in document offsets while the expansion counts from its own start, so stops have to be
 * shifted in between. While a session is active it must hear of edits to keep its stops true.
 */
#include "quillet/snippet.h"

#include "quillet/text_offsets.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

namespace quillet {

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The body is held by reference, so it must outlive the expander.
class Expander {
public:
    Expander(const QString &body, const QString &indentation, const QString &unit)
        : body_(body), newline_(u'\n' + indentation), unit_(unit) {}

    SnippetExpansion run() {
        expand(0, false);
        SnippetExpansion out;
        out.text = text_;
        for (const auto &[number, stop] : stops_) {
            if (number != 0)
                out.stops.push_back(stop);
        }
        if (const auto zero = stops_.find(0); zero != stops_.end())
            out.stops.push_back(zero->second);
        else
            out.stops.push_back({position_, position_});
        return out;
    }

private:
    // Text and position have to grow together: stops are cut from the position, which counts
    // scalars and not QChars.
    void append(QStringView text) {
        text_ += text;
        position_ += scalarLength(text.toString());
    }

    static quint64 number(QStringView digits) {
        bool ok = false;
        const quint64 value = digits.toULongLong(&ok);
        // Numbers too large for 64 bits all become the maximum, so such stops count as repeats of
        // one another.
        return ok ? value : std::numeric_limits<quint64>::max();
    }

    // Reads from `i` to the end, or in a default to its closing brace;
    // answers the index after what it read.
    qsizetype expand(qsizetype i, bool inDefault) {
        const qsizetype n = body_.size();
        while (i < n) {
            const QChar c = body_.at(i);
            // Checked before the closing brace, so an escaped "}" does not end a default. A
            // backslash before any other character is plain text.
            if (c == u'\\' && i + 1 < n &&
                (body_.at(i + 1) == u'$' || body_.at(i + 1) == u'}' || body_.at(i + 1) == u'\\')) {
                append(QStringView(body_).mid(i + 1, 1));
                i += 2;
                continue;
            }
            if (inDefault && c == u'}')
                return i + 1;
            if (c == u'$') {
                if (const std::optional<qsizetype> next = stop(i))
                    i = *next;
                else {
                    append(u"$");
                    ++i;
                }
                continue;
            }
            if (c == u'\n') {
                append(newline_);
                ++i;
            } else if (c == u'\t') {
                append(unit_);
                ++i;
            } else if (c.isHighSurrogate() && i + 1 < n && body_.at(i + 1).isLowSurrogate()) {
                // Both halves go in together so that the pair is measured as one scalar.
                append(QStringView(body_).mid(i, 2));
                i += 2;
            } else {
                append(QStringView(body_).mid(i, 1));
                ++i;
            }
        }
        return i;
    }

    // A stop at the "$" at `i`: the index after it, or none when the "$"
    // starts no stop.
    std::optional<qsizetype> stop(qsizetype i) {
        const qsizetype n = body_.size();
        qsizetype j = i + 1;
        const bool braced = j < n && body_.at(j) == u'{';
        if (braced)
            ++j;
        const qsizetype digits = j;
        while (j < n && isDigit(body_.at(j)))
            ++j;
        if (j == digits)
            return std::nullopt;
        const quint64 id = number(QStringView(body_).mid(digits, j - digits));
        // Claimed before the default is read: in "${1:a$1}" the inner "$1" is then a repeat, and
        // the outer range is the one kept.
        const bool first = seen_.insert(id).second;
        const qint64 start = position_;
        if (!braced) {
            record(first, id, start);
            return j;
        }
        if (j < n && body_.at(j) == u'}') {
            record(first, id, start);
            return j + 1;
        }
        if (j < n && body_.at(j) == u':') {
            // For "ab${1:cd}" the start is 2 and the position is 4 after this call, giving the
            // range 2 to 4. A default without its brace runs to the body's end.
            const qsizetype after = expand(j + 1, true);
            record(first, id, start);
            return after;
        }
        // Text such as "${1x" is no stop, so its number is released for a later one; the caller
        // writes the "$" and reads on from the brace.
        if (first)
            seen_.erase(id);
        return std::nullopt;
    }

    void record(bool first, quint64 id, qint64 start) {
        if (first)
            stops_[id] = {start, position_};
    }

    const QString &body_;
    const QString newline_;
    const QString unit_;
    QString text_;
    qint64 position_ = 0;
    std::map<quint64, SnippetStop> stops_;
    std::set<quint64> seen_;
};

} // namespace

SnippetExpansion SnippetExpansion::expand(const QString &body, const QString &indentation, const QString &indentUnit) {
    return Expander(body, indentation, indentUnit).run();
}

QString leadingIndentation(const QString &lineText) {
    qsizetype i = 0;
    while (i < lineText.size() && (lineText.at(i) == u' ' || lineText.at(i) == u'\t'))
        ++i;
    return lineText.left(i);
}

void SnippetSession::start(std::vector<SnippetStop> stops) {
    index_ = 0;
    if (stops.size() >= 2)
        stops_ = std::move(stops);
    else
        stops_.clear();
}

void SnippetSession::end() {
    stops_.clear();
    index_ = 0;
}

std::optional<SnippetStop> SnippetSession::move(int step, qint64 selectionStart, qint64 selectionEnd) {
    if (!isActive())
        return std::nullopt;
    const SnippetStop current = stops_[index_];
    if (selectionStart < current.start || selectionEnd > current.end) {
        end();
        return std::nullopt;
    }
    // Shift+Tab on the first stop clamps to it and selects it again.
    index_ = std::clamp<qsizetype>(index_ + step, 0, qsizetype(stops_.size()) - 1);
    // Copied, because ending the session below empties the list.
    const SnippetStop selected = stops_[index_];
    if (index_ == qsizetype(stops_.size()) - 1)
        end();
    return selected;
}

void SnippetSession::trackEdit(qint64 offset, qint64 removed, qint64 inserted) {
    if (!isActive())
        return;
    SnippetStop &current = stops_[index_];
    if (offset < current.start || offset + removed > current.end) {
        end();
        return;
    }
    const qint64 delta = inserted - removed;
    // Later stops are compared with the end as it was before the edit. With stops 2 to 4 (current)
    // and 6 to 6, typing three scalars at 4 gives 2 to 7 and 9 to 9.
    const qint64 oldEnd = current.end;
    current.end += delta;
    for (qsizetype i = 0; i < qsizetype(stops_.size()); ++i) {
        if (i != index_ && stops_[i].start >= oldEnd) {
            stops_[i].start += delta;
            stops_[i].end += delta;
        }
    }
}

} // namespace quillet
