// Completion in the controller: the 200 ms quiet period after a change,
// the native word extraction when the document changed since the last one,
// the answer of the installed source (or of the document's words) shown as
// the suggestion list, the highlight, accepting an item through the edit
// pipeline and the snippet's tab stops. The state lives in a
// `CompletionSession`; this file is what ties it to the document.
#include "nimbrel/bridge/nimbrel_lib.h"
#include "quillet/controller.h"
#include "quillet/ime.h"
#include "quillet/text_offsets.h"
#include "veltrin/common/logger.h"

namespace quillet {

void QuilletController::setWordCompletionEnabled(bool enabled) { completion_.wordCompletionEnabled = enabled; }

void QuilletController::setCompletionSource(QuilletCompletionSource source) { completion_.source = std::move(source); }

// Many commands call this whether or not a list is up, so the early return keeps
// `suggestionsChanged` from firing when nothing visible changed.
void QuilletController::closeCompletion() {
    if (!completion_.isShown())
        return;
    completion_.hide();
    emit suggestionsChanged();
}

void QuilletController::restartCompletionTimer() {
    if (disposed_ || !completion_.wantsCompletion())
        return;
    completionTimer_.start();
}

// Document offsets count Unicode scalars while QString indexes count UTF-16 units, so the column
// is converted before the prefix is cut. In a line that begins with an emoji, scalar column 2 is
// UTF-16 index 3. At the start of a line the prefix is empty, because a word does not continue
// across a line break.
QString QuilletController::getCurrentWordPrefixAt(qint64 offset) const {
    offset = std::clamp<qint64>(offset, 0, length());
    if (offset == 0)
        return QString();
    const qint64 line = getLineAtOffset(offset);
    const qint64 lineStart = getLineStartOffset(line);
    if (offset == lineStart)
        return QString();
    const QString text = getLineText(line);
    return currentWordPrefix(text, TextOffsets(text).toUtf16Offset(offset - lineStart));
}

// Gathers what the completion session needs to know about the document at one moment. `offset`,
// `selectionEnd` and `lineStart` are scalar document offsets, but `column` is a UTF-16 index into
// `lineText`; mixing the two goes wrong once the line holds a character outside the basic plane.
CompletionCaret QuilletController::completionCaret() const {
    CompletionCaret out;
    out.offset = std::clamp<qint64>(selection_.extent, 0, length());
    out.rangedSelection = !selection_.isCollapsed();
    out.selectionEnd = selection_.end();
    out.lineIndex = getLineAtOffset(out.offset);
    out.lineStart = getLineStartOffset(out.lineIndex);
    out.lineText = getLineText(out.lineIndex);
    out.column = TextOffsets(out.lineText).toUtf16Offset(out.offset - out.lineStart);
    out.version = version_;
    out.lines = std::make_shared<ControllerLines>(lines());
    // The callback may outlive the controller, hence the guarded pointer and the `nullopt` answer.
    // The version is captured by value, so the answer covers edits up to this caret's version and
    // not later ones.
    out.editedSince = [self = QPointer<const QuilletController>(this), version = version_](qint64 since) {
        return self ? self->linesEditedBetween(since, version) : std::nullopt;
    };
    return out;
}

QCoro::Task<void> QuilletController::runCompletion() {
    // This copy lives in the coroutine frame, so the flag can still be read after the await even
    // when the controller itself is gone.
    const std::shared_ptr<bool> alive = alive_;
    ++completionRuns_;
    if (completion_.needsWords(version_)) {
        const qint64 version = version_;
        // The rope takes the pending line first, so that the words include
        // what was just typed; the snapshot keeps the text while edits go on.
        flushBuffer();
        Rope snapshot = rope_.snapshot();
        QStringList words;
        try {
            QCoro::Task<QStringList> extracting = veltrin::wordsExtract(snapshot.bridge());
            words = co_await extracting;
        } catch (const std::exception &error) {
            // A failed extraction is only logged. `words` stays empty and is still stored for this
            // version below, so the run goes on to ask for suggestions.
            veltrin::commonPrint().log(QStringLiteral("Error extracting words: ") + veltrin::compactError(error),
                                       veltrin::LogLevel::debug);
        }
        // Disposed before the `alive` check so that the snapshot is released on both paths; it is
        // a local and needs no controller.
        snapshot.dispose();
        if (!*alive)
            co_return;
        // Stored under the version read before the await, since edits may have moved `version_` on
        // while the words were being extracted.
        completion_.setDocumentWords(version, QSet<QString>(words.begin(), words.end()));
    }
    --completionRuns_;
    if (disposed_)
        co_return;
    // Without a `viewHasFocus` hook the view counts as focused. `wordTyped_` is read only now,
    // after the await, so an edit that cleared it in the meantime closes the list instead of
    // opening it.
    const bool focused = !viewHasFocus || viewHasFocus();
    if (wordTyped_ && focused) {
        const CompletionCaret caret = completionCaret();
        // Remembering the earlier state lets a list that has just become empty be announced too;
        // otherwise listeners would keep showing the old items.
        const bool wasShown = completion_.isShown();
        completion_.show(completion_.complete(caret), caret.offset);
        if (wasShown || completion_.isShown())
            emit suggestionsChanged();
    } else {
        closeCompletion();
    }
}

void QuilletController::moveSuggestionSelection(int delta) {
    if (!completion_.isShown())
        return;
    completion_.moveSelection(delta);
    emit suggestionsChanged();
}

void QuilletController::applyCompletionEdit(const CompletionEdit &edit) {
    // The replacement comes first because the snippet stops and the final selection are offsets
    // into the text that results from it. It also closes the list through `replaceRangeInternal`.
    replaceRange(edit.start, edit.end, edit.text);
    wordTyped_ = false;
    if (!edit.snippetStops.empty())
        completion_.snippet.start(edit.snippetStops);
    setSelection(Selection{edit.selection.start, edit.selection.end});
}

void QuilletController::acceptSuggestion(std::optional<qsizetype> index) {
    if (readOnly || !completion_.isShown())
        return;
    // A pending composition and the buffered line both go into the document before the caret is
    // read; otherwise the edit would be computed from offsets and line text that are already out
    // of date.
    if (ime_ && ime_->isComposing())
        ime_->commitComposition();
    flushBuffer();
    const CompletionCaret caret = completionCaret();
    const std::optional<CompletionEdit> edit = completion_.accept(index, caret, tabSpace(), readOnly);
    emit suggestionsChanged();
    if (edit)
        applyCompletionEdit(*edit);
}

void QuilletController::insertSnippet(const QuilletSnippet &snippet, qint64 start) {
    if (readOnly)
        return;
    if (ime_ && ime_->isComposing())
        ime_->commitComposition();
    flushBuffer();
    // The indentation comes from the line holding `start`, where the snippet begins, and not from
    // the caret's line. The replaced range runs from `start` to the end of the selection.
    const qint64 line = getLineAtOffset(std::clamp<qint64>(start, 0, length()));
    applyCompletionEdit(
        snippetEdit(snippet, start, selection_.end(), leadingIndentation(getLineText(line)), tabSpace()));
}

bool QuilletController::moveSnippetStop(int step) {
    // The current selection bounds are passed along with the step. When there is no stop to go to,
    // the selection stays as it is and the caller gets false.
    const std::optional<SnippetStop> stop = completion_.snippet.move(step, selection_.start(), selection_.end());
    if (!stop)
        return false;
    setSelection(Selection{stop->start, stop->end});
    return true;
}

bool QuilletController::nextSnippetStop() { return moveSnippetStop(1); }

bool QuilletController::previousSnippetStop() { return moveSnippetStop(-1); }

void QuilletController::endSnippet() { completion_.snippet.end(); }

} // namespace quillet
