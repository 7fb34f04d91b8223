#pragma once

// What the editor controller needs to run completion, without the
// controller: when to ask (200 ms after the last change, on a clock the
// caller supplies), what to ask with, how an answer becomes the visible
// list and its highlight, and what accepting an item changes in the
// document (an edit description the controller applies through its edit
// pipeline, with the snippet's tab stops).
//
// The controller's side, in order:
// - on each change notification: `timer.restart(now)` when
//   `wantsCompletion()`; arm a single-shot timer for `timer.dueAt()`;
// - when it fires (`timer.take(now)`): if `needsWords(version)`, extract
//   the document's words natively and `setDocumentWords`; then, unless
//   disposed, `show(complete(caret), caretOffset)` when `wordTyped()` and
//   the editor has focus, else `hide()`;
// - the platform input sets `setWordTyped(startsWord(text))`; selection
//   changes, replacements and accepting clear it;
// - keys: `moveSelection(±1)`, `accept()` → apply the `CompletionEdit`,
//   then `snippet.start(edit.snippetStops)` and select `edit.selection`;
//   Tab and Shift+Tab → `snippet.move`; every recorded change →
//   `snippet.trackEdit`.
#include "quillet/completion_records.h"
#include "quillet/snippet.h"

#include <optional>

namespace quillet {

// The quiet period before completion runs, on an injected clock (ms).
class CompletionTimer {
public:
    static constexpr qint64 kDelayMs = 200;

    void restart(qint64 now) { dueAt_ = now + kDelayMs; }
    void cancel() { dueAt_.reset(); }
    bool isPending() const { return dueAt_.has_value(); }
    std::optional<qint64> dueAt() const { return dueAt_; }
    // True once, when the quiet period is over.
    bool take(qint64 now);

private:
    std::optional<qint64> dueAt_;
};

// Where the caret stands when completion runs.
struct CompletionCaret {
    qint64 offset = 0;    // scalar offset in the document
    qint64 lineStart = 0; // scalar offset where the caret's line starts
    qint64 lineIndex = 0;
    QString lineText;
    qsizetype column = 0; // UTF-16 units into lineText
    bool rangedSelection = false;
    qint64 selectionEnd = 0;
    qint64 version = 0;
    std::shared_ptr<const CompletionLines> lines;
    std::function<std::optional<EditedLines>(qint64 since)> editedSince;

    // The request a source is asked with at this caret.
    QuilletCompletionRequest request(QSet<QString> words = {}) const;
};

// Replace [start, end) by text, then select selection (base, extent); the
// snippet's stops in document offsets (a snippet session starts when there
// are two or more).
struct CompletionEdit {
    qint64 start = 0;
    qint64 end = 0;
    QString text;
    SnippetStop selection;
    std::vector<SnippetStop> snippetStops;
};

// Typed text that opens the list: it starts with a word-start character and
// holds no line break.
bool startsWord(const QString &text);
// The word being typed before a UTF-16 column of a line: a run of word
// characters whose first is a word-start character, else empty.
QString currentWordPrefix(const QString &lineText, qsizetype column);

// The edit of a snippet inserted over [start, end) on a line with this
// indentation.
CompletionEdit snippetEdit(const QuilletSnippet &snippet, qint64 start, qint64 end, const QString &indentation,
                           const QString &indentUnit);

class CompletionSession {
public:
    // Settings: word completion is off until set; no source completes words.
    bool wordCompletionEnabled = false;
    QuilletCompletionSource source;

    CompletionTimer timer;
    SnippetSession snippet;

    bool wantsCompletion() const { return wordCompletionEnabled || bool(source); }

    bool wordTyped() const { return wordTyped_; }
    void setWordTyped(bool typed) { wordTyped_ = typed; }

    bool needsWords(qint64 version) const { return wordCompletionEnabled && version != wordsVersion_; }
    void setDocumentWords(qint64 version, QSet<QString> words);
    const QSet<QString> &documentWords() const { return documentWords_; }

    // The answer for the caret: none with a ranged selection; the source's
    // answer when one is installed, else the document's words.
    std::optional<QuilletCompletion> complete(const CompletionCaret &caret) const;
    std::vector<QuilletSuggestion> wordSuggestionsFor(const QString &prefix) const;

    // An answer with items shows them (highlight on the first); anything
    // else hides the list.
    void show(const std::optional<QuilletCompletion> &completion, qint64 caretOffset);
    void hide();
    bool isShown() const { return suggestions_.has_value(); }
    const std::optional<std::vector<QuilletSuggestion>> &suggestions() const { return suggestions_; }
    std::optional<qsizetype> selectedSuggestion() const { return selected_; }
    qint64 completionStart() const { return completionStart_; }

    void moveSelection(int delta);

    // The edit that accepts an item (the given index, else the highlight,
    // else the first; clamped), replacing from the completion start (not
    // before the caret's line) to the caret. Hides the list and clears the
    // typed-word flag; none in read-only mode or without a list.
    std::optional<CompletionEdit> accept(std::optional<qsizetype> index, const CompletionCaret &caret,
                                         const QString &indentUnit, bool readOnly);

private:
    bool wordTyped_ = false;
    QSet<QString> documentWords_;
    qint64 wordsVersion_ = -1;
    std::optional<std::vector<QuilletSuggestion>> suggestions_;
    std::optional<qsizetype> selected_;
    qint64 completionStart_ = 0;
};

} // namespace quillet
