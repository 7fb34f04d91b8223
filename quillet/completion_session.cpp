/*
 * Turns a caret position into suggestions, keeps the visible list with its highlight, and turns an
 * accepted item into an edit description. The answer of complete() goes to show(), which stores
 * the items and the document offset where the typed prefix began; accept() later replaces from
 * that offset. Nothing here changes the document: the caller applies the returned edit. Document
 * offsets count scalars while columns count UTF-16 units, so prefix and label lengths go through
 * scalarLength before being added to offsets.
 */
#include "quillet/completion_session.h"

#include "quillet/text_offsets.h"

#include <algorithm>

namespace quillet {

QuilletCompletionRequest CompletionCaret::request(QSet<QString> words) const {
    QuilletCompletionRequest out;
    out.lines = lines;
    out.version = version;
    out.editedSince = editedSince;
    out.lineIndex = lineIndex;
    out.lineText = lineText;
    out.column = column;
    out.words = std::move(words);
    return out;
}

bool CompletionTimer::take(qint64 now) {
    // The due moment itself counts: after restart(1000), take(1199) is false and take(1200) is
    // true. Later calls stay false until the next restart.
    if (!dueAt_ || now < *dueAt_)
        return false;
    dueAt_.reset();
    return true;
}

bool startsWord(const QString &text) {
    return !text.isEmpty() && isWordStartChar(text.at(0).unicode()) && !text.contains(u'\n');
}

QString currentWordPrefix(const QString &lineText, qsizetype column) {
    column = std::clamp<qsizetype>(column, 0, lineText.size());
    qsizetype start = column;
    while (start > 0 && isWordChar(lineText.at(start - 1).unicode()))
        --start;
    // A run that begins with a character that cannot start a word gives no prefix at all, not a
    // shorter one starting further right.
    if (start == column || !isWordStartChar(lineText.at(start).unicode()))
        return QString();
    return lineText.mid(start, column - start);
}

CompletionEdit snippetEdit(const QuilletSnippet &snippet, qint64 start, qint64 end, const QString &indentation,
                           const QString &indentUnit) {
    const SnippetExpansion expansion = SnippetExpansion::expand(snippet.body, indentation, indentUnit);
    CompletionEdit edit;
    edit.start = start;
    edit.end = std::max(start, end);
    edit.text = expansion.text;
    // Stops come back relative to the expanded text; with start 100, a stop at 4..8 becomes
    // 104..108.
    for (const SnippetStop &stop : expansion.stops)
        edit.snippetStops.push_back({stop.start + start, stop.end + start});
    // Needs at least one stop from expand(), since front() of an empty vector is undefined.
    edit.selection = edit.snippetStops.front();
    return edit;
}

void CompletionSession::setDocumentWords(qint64 version, QSet<QString> words) {
    wordsVersion_ = version;
    documentWords_ = std::move(words);
}

std::vector<QuilletSuggestion> CompletionSession::wordSuggestionsFor(const QString &prefix) const {
    if (prefix.isEmpty() || !wordCompletionEnabled)
        return {};
    QStringList words;
    for (const QString &word : documentWords_) {
        // The prefix itself is left out because accepting it would change nothing.
        if (word.startsWith(prefix) && word != prefix)
            words.append(word);
    }
    // A QSet has no dependable order, so sort by length, then by text, to give the same list each
    // time.
    std::sort(words.begin(), words.end(),
              [](const QString &a, const QString &b) { return a.size() != b.size() ? a.size() < b.size() : a < b; });
    std::vector<QuilletSuggestion> out;
    for (const QString &word : words)
        out.push_back({word, std::nullopt, std::nullopt});
    return out;
}

std::optional<QuilletCompletion> CompletionSession::complete(const CompletionCaret &caret) const {
    if (caret.rangedSelection)
        return std::nullopt;
    if (!source) {
        const QString prefix =
            caret.offset == caret.lineStart ? QString() : currentWordPrefix(caret.lineText, caret.column);
        return QuilletCompletion{prefix, wordSuggestionsFor(prefix)};
    }
    return source(caret.request(wordCompletionEnabled ? documentWords_ : QSet<QString>()));
}

void CompletionSession::show(const std::optional<QuilletCompletion> &completion, qint64 caretOffset) {
    if (!completion || completion->items.empty()) {
        hide();
        return;
    }
    // With the caret at 50 and the prefix "pri", replacement starts at 47.
    completionStart_ = caretOffset - scalarLength(completion->prefix);
    suggestions_ = completion->items;
    selected_ = 0;
}

void CompletionSession::hide() {
    suggestions_.reset();
    selected_.reset();
}

void CompletionSession::moveSelection(int delta) {
    if (!suggestions_ || suggestions_->empty())
        return;
    const qsizetype count = qsizetype(suggestions_->size());
    if (!selected_) {
        selected_ = delta < 1 ? count - 1 : 0;
        return;
    }
    // The second modulo wraps negative results: with three items, moving -1 from 0 gives (-1 + 3)
    // % 3 = 2.
    selected_ = ((*selected_ + delta) % count + count) % count;
}

std::optional<CompletionEdit> CompletionSession::accept(std::optional<qsizetype> index, const CompletionCaret &caret,
                                                        const QString &indentUnit, bool readOnly) {
    if (readOnly || !suggestions_ || suggestions_->empty())
        return std::nullopt;
    const qsizetype count = qsizetype(suggestions_->size());
    const qsizetype chosen = std::clamp<qsizetype>(index.value_or(selected_.value_or(0)), 0, count - 1);
    const QuilletSuggestion item = (*suggestions_)[chosen];
    // The caret may have moved since show(). If it now stands before the stored start, the range
    // shrinks to an insertion at the caret.
    const qint64 start = std::clamp(completionStart_, caret.lineStart, caret.offset);
    std::optional<CompletionEdit> edit;
    if (item.snippet) {
        // The snippet replaces up to the selection's end; without a ranged
        // selection that is the caret.
        edit = snippetEdit(*item.snippet, start, std::max(caret.offset, caret.selectionEnd),
                           leadingIndentation(caret.lineText), indentUnit);
    } else {
        // A plain label replaces only up to the caret, so text after it stays, even when selected.
        edit = CompletionEdit{start, caret.offset, item.label, {}, {}};
        const qint64 end = start + scalarLength(item.label);
        edit->selection = {end, end};
    }
    wordTyped_ = false;
    hide();
    return edit;
}

} // namespace quillet
