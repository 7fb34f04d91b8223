#pragma once

// Snippets: a body with numbered tab stops ("$1", "${2}", "${3:default}",
// "$0" for the final caret) that the user walks through with Tab and
// Shift+Tab. A backslash escapes "$", "}" and itself; a line break in the
// body continues the insertion line's indentation and a tab is one
// indentation unit. Offsets count Unicode scalar values.
#include "quillet/completion_records.h"

#include <vector>

namespace quillet {

struct SnippetStop {
    qint64 start = 0;
    qint64 end = 0;
    bool operator==(const SnippetStop &) const = default;
};

struct SnippetExpansion {
    QString text;
    // Stops 1 and up in ascending order, then stop 0 (or, without one, an
    // empty stop at the end of the text); relative to the text's start.
    std::vector<SnippetStop> stops;

    static SnippetExpansion expand(const QString &body, const QString &indentation, const QString &indentUnit);
};

// The leading blanks and tabs of a line.
QString leadingIndentation(const QString &lineText);

// The stops of the snippet being filled in, in document offsets.
class SnippetSession {
public:
    bool isActive() const { return !stops_.empty(); }
    const std::vector<SnippetStop> &stops() const { return stops_; }
    qsizetype index() const { return index_; }

    // Active only with two stops or more.
    void start(std::vector<SnippetStop> stops);
    void end();

    // Tab (+1) and Shift+Tab (-1): the stop to select while the selection
    // still lies in the current stop (selecting the last one ends the
    // snippet); none when no snippet is active or the selection has left
    // the stop, which ends it.
    std::optional<SnippetStop> move(int step, qint64 selectionStart, qint64 selectionEnd);

    // Every recorded change while active: an edit inside the current stop
    // moves it and the stops after it; any other edit ends the snippet.
    void trackEdit(qint64 offset, qint64 removed, qint64 inserted);

private:
    std::vector<SnippetStop> stops_;
    qsizetype index_ = 0;
};

} // namespace quillet
