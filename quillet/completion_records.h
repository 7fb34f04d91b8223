#pragma once

// The records completion works with: what the editor asks with (the
// request), what a source answers (a typed prefix and suggestions), and a
// suggestion's snippet. A source is a plain function; the controller calls
// it after typing pauses.
#include "quillet/edited_lines.h"

#include <QStringList>

#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

// A read-only view of a document's lines. The controller's DocumentLines
// fetches them lazily in blocks; tests and benchmarks hand in a list.
class CompletionLines {
public:
    virtual ~CompletionLines() = default;
    virtual qint64 size() const = 0;
    // Raises std::out_of_range outside [0, size()).
    virtual QString at(qint64 index) const = 0;
};

// Lines held in a list.
class ListedLines : public CompletionLines {
public:
    explicit ListedLines(QStringList lines) : lines_(std::move(lines)) {}
    qint64 size() const override { return lines_.size(); }
    QString at(qint64 index) const override;

private:
    QStringList lines_;
};

struct QuilletSnippet {
    // The text with tab stops ($1, ${2:default}, $0 for the final caret).
    QString body;
    bool operator==(const QuilletSnippet &) const = default;
};

struct QuilletSuggestion {
    QString label;
    std::optional<QString> detail;
    std::optional<QuilletSnippet> snippet;
    bool operator==(const QuilletSuggestion &) const = default;
};

struct QuilletCompletion {
    // The typed text the suggestions replace; it ends at the caret.
    QString prefix;
    std::vector<QuilletSuggestion> items;
};

struct QuilletCompletionRequest {
    std::shared_ptr<const CompletionLines> lines;
    // The document version the request was built at.
    qint64 version = 0;
    // Given an earlier version: the merged line edit from it up to this
    // request's version, or none when the log does not reach back that far,
    // the version is not earlier or nothing was edited in between.
    std::function<std::optional<EditedLines>(qint64 since)> editedSince;
    qint64 lineIndex = 0;
    QString lineText;
    // The caret's position in lineText, in UTF-16 units.
    qsizetype column = 0;
    // The document's words when word completion is on, else empty.
    QSet<QString> words;

    QString textBeforeCaret() const { return lineText.left(column); }
};

using QuilletCompletionSource = std::function<std::optional<QuilletCompletion>(const QuilletCompletionRequest &)>;

} // namespace quillet
