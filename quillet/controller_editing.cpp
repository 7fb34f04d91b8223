// The editing commands. Each changes the document only through the edit
// pipeline, so line bookkeeping, notification and undo recording happen in
// one place; each is one pipeline replacement and so one undo entry.
#include "quillet/controller.h"
#include "quillet/line_breaks.h"
#include "quillet/text_offsets.h"
#include "quillet/word_runs.h"

namespace quillet {

namespace {

// A selection over [start, end] with the direction of `like`.
Selection withEnds(const Selection &like, qint64 start, qint64 end) {
    // The first member is the base and the second the extent, so a backward selection is rebuilt
    // with its larger offset first: ends 2 and 5 give {5, 2}.
    return like.isBackward() ? Selection{end, start} : Selection{start, end};
}

} // namespace

std::pair<qint64, qint64> QuilletController::selectedLines() const {
    return {getLineAtOffset(selection_.start()), getLineAtOffset(selection_.end())};
}

// `last` is inclusive here while `getLinesRange` takes an exclusive end, hence the + 1. The result
// has no trailing line break, which matches ranges that end at `lineEndOffset(last)`.
QString QuilletController::linesText(qint64 first, qint64 last) const {
    return getLinesRange(first, last + 1).join(QLatin1Char('\n'));
}

void QuilletController::replaceRange(qint64 start, qint64 end, const QString &text) {
    replaceRangeInternal(start, end, quillet::normalizeLineBreaks(text));
}

// Expects `text` with normalized line breaks, and leaves the `readOnly` check to its callers.
// While an undo is being applied it does nothing, so callers must not take the replacement for
// granted. `deleted` lets a caller that has already read the removed text hand it over.
void QuilletController::replaceRangeInternal(qint64 start, qint64 end, const QString &text,
                                             std::optional<QString> deleted) {
    if (undoApplying())
        return;
    // Cleared so that a completion run still waiting on its timer or its words closes the list
    // instead of opening one after this edit.
    wordTyped_ = false;
    closeCompletion();
    editRope(start, end, text, std::nullopt, std::move(deleted));
    notifyListeners();
}

void QuilletController::deleteRange(qint64 start, qint64 end) {
    // A range outside the document is refused, not clamped. Backspace at offset 0 asks for [-1, 0)
    // and forward delete at the end for [n, n + 1), and both become no-ops here.
    if (readOnly || undoApplying() || start < 0 || end > length())
        return;
    edit(start, end, QString(), Selection::collapsed(start));
    notifyListeners();
}

void QuilletController::insertAtCurrentCursor(const QString &text) {
    if (readOnly)
        return;
    // Inserts at the extent and leaves selected text in place; it does not replace the selection.
    const qint64 at = selection_.extent;
    replaceRange(at, at, text);
}

void QuilletController::indent() {
    if (readOnly)
        return;
    const Selection old = selection_;
    if (old.isCollapsed()) {
        insertAtCurrentCursor(tabSpace());
        return;
    }
    const auto [first, last] = selectedLines();
    const QString unit = tabSpace();
    QStringList lines = getLinesRange(first, last + 1);
    for (QString &line : lines)
        line.prepend(unit);
    replaceRange(getLineStartOffset(first), lineEndOffset(last), lines.join(QLatin1Char('\n')));
    const qint64 count = last - first + 1;
    // The start moves by one unit and the end by one unit per line: with a tab size of 4 and three
    // lines, by 4 and 12. This holds only while `tabSpace()` is `tabSize` characters long. The old
    // offsets were copied before the replacement, which may move the selection.
    setSelection(withEnds(old, old.start() + tabSize, old.end() + tabSize * count));
}

void QuilletController::unindent() {
    if (readOnly)
        return;
    const Selection old = selection_;
    const auto [first, last] = selectedLines();
    const QString unit = tabSpace();
    QStringList lines = getLinesRange(first, last + 1);
    std::vector<qint64> removed;
    for (QString &line : lines) {
        qint64 cut = 0;
        // A line that starts with a full unit loses exactly that unit; otherwise all its leading
        // spaces go. With a unit of four spaces, six leading spaces become two and two become
        // none. The cut is recorded per line because the selection is adjusted from the first, the
        // last and the total.
        if (!unit.isEmpty() && line.startsWith(unit)) {
            cut = tabSize;
        } else {
            while (cut < line.size() && line.at(cut) == QLatin1Char(' '))
                ++cut;
        }
        removed.push_back(cut);
        line.remove(0, cut);
    }
    qint64 total = 0;
    for (qint64 r : removed)
        total += r;
    // Nothing to remove means no replacement, so no empty undo entry and no notification.
    if (total == 0)
        return;
    // Both starts are read before the replacement, since `lastStart` must be the old position for
    // the arithmetic below.
    const qint64 firstStart = getLineStartOffset(first);
    const qint64 lastStart = getLineStartOffset(last);
    replaceRange(firstStart, lineEndOffset(last), lines.join(QLatin1Char('\n')));
    if (old.isCollapsed()) {
        // Clamped to the line start: a caret at column 2 of a line that loses four spaces would
        // otherwise land on the line before.
        setSelection(Selection::collapsed(std::max(old.extent - removed.front(), firstStart)));
        return;
    }
    // The last line moves back only by what was cut above it. With two lines "    a" and "    b",
    // the second starts at 6 and the total is 8, so its new start is 6 - (8 - 4) = 2. A selection
    // end at old offset 8 would become 0 and is held at 2, keeping it on its own line.
    const qint64 newLastStart = lastStart - (total - removed.back());
    setSelection(
        withEnds(old, std::max(old.start() - removed.front(), firstStart), std::max(old.end() - total, newLastStart)));
}

// Without a selection this removes one scalar, which at the end of a line is the break, so the
// next line is joined on. `deleteRange` does the read-only and bounds checks.
void QuilletController::deleteForward() {
    closeCompletion();
    const Selection sel = selection_;
    if (sel.isCollapsed())
        deleteRange(sel.start(), sel.start() + 1);
    else
        deleteRange(sel.start(), sel.end());
}

void QuilletController::backspace() {
    closeCompletion();
    const Selection sel = selection_;
    if (sel.isCollapsed())
        deleteRange(sel.start() - 1, sel.start());
    else
        deleteRange(sel.start(), sel.end());
}

void QuilletController::deleteWordForward() {
    if (readOnly)
        return;
    const Selection sel = selection_;
    if (!sel.isCollapsed()) {
        replaceRange(sel.start(), sel.end(), QString());
        return;
    }
    const qint64 a = sel.extent;
    const qint64 n = length();
    if (a >= n)
        return;
    // Optional white space, then a run of word characters or of symbols.
    auto matchEnd = [](const QString &text) -> std::optional<qint64> {
        // Yields the end of the first run after any leading white space, or nothing when the text
        // is empty or blank. For "  bar" the runs are [0, 2) and [2, 5), so the answer is 5.
        const auto runs = charRuns(text);
        std::size_t i = 0;
        if (i < runs.size() && runs[i].kind == CharClass::space)
            ++i;
        if (i < runs.size())
            return runs[i].end;
        return std::nullopt;
    };
    qint64 line = getLineAtOffset(a);
    const qint64 lineStart = getLineStartOffset(line);
    const QString rest = TextOffsets(getLineText(line)).scalarSubstring(a - lineStart);
    // Stays at the document end when neither the rest of this line nor any line below has a word
    // or symbol, so the trailing blank text is deleted as a whole.
    qint64 end = n;
    if (auto m = matchEnd(rest)) {
        end = a + *m;
    } else {
        // The rest of the caret's line was blank, so the deletion runs over the line break, any
        // blank lines and the indentation, up to the end of the first run found below.
        for (++line; line < lineCount(); ++line) {
            const qint64 start = getLineStartOffset(line);
            if (auto m2 = matchEnd(getLineText(line))) {
                end = start + *m2;
                break;
            }
        }
    }
    replaceRange(a, end, QString());
}

void QuilletController::deleteWordBackward() {
    if (readOnly)
        return;
    const Selection sel = selection_;
    if (!sel.isCollapsed()) {
        replaceRange(sel.start(), sel.end(), QString());
        return;
    }
    const qint64 b = sel.extent;
    if (b <= 0)
        return;
    const qint64 line = getLineAtOffset(b);
    const qint64 lineStart = getLineStartOffset(line);
    // At a line start only the break is removed; the last word of the line above is left alone.
    if (b == lineStart) {
        replaceRange(b - 1, b, QString());
        return;
    }
    const auto runs = charRuns(TextOffsets(getLineText(line)).scalarSubstring(0, b - lineStart));
    // Skips the white space next to the caret and then takes the run before it. In "foo bar  "
    // with the caret at 9, the trailing space run [7, 9) is skipped, the run at [4, 7) is chosen
    // and [4, 9) is deleted.
    std::size_t i = runs.size();
    if (i > 0 && runs[i - 1].kind == CharClass::space)
        --i;
    // Only white space lies before the caret, so one character goes, not the whole indentation.
    if (i == 0) {
        replaceRange(b - 1, b, QString());
        return;
    }
    replaceRange(lineStart + runs[i - 1].start, b, QString());
}

void QuilletController::deleteToLineStart() {
    if (readOnly)
        return;
    const Selection sel = selection_;
    if (!sel.isCollapsed()) {
        replaceRange(sel.start(), sel.end(), QString());
        return;
    }
    const qint64 b = sel.extent;
    if (b <= 0)
        return;
    const qint64 lineStart = getLineStartOffset(getLineAtOffset(b));
    // At a line start the range would be empty, so the preceding break is removed instead and
    // repeated calls keep making progress.
    replaceRange(b == lineStart ? b - 1 : lineStart, b, QString());
}

void QuilletController::duplicateLine() {
    if (readOnly)
        return;
    const Selection sel = selection_;
    if (sel.isCollapsed()) {
        const qint64 line = getLineAtOffset(sel.extent);
        const qint64 end = lineEndOffset(line);
        // Inserting the break before the copy, at the end of the line, also works on a last line
        // that has no break after it. The caret then goes to the start of the copy, one past the
        // old line end.
        replaceRange(end, end, QStringLiteral("\n") + getLineText(line));
        setSelection(Selection::collapsed(end + 1));
        return;
    }
    const QString selected = documentSubstring(sel.start(), sel.end());
    replaceRange(sel.end(), sel.end(), selected);
    // The copy goes in after the selection, so the old offsets still hold: selecting [2, 5) leaves
    // the caret at 5 + 3 = 8, the end of the copy.
    setSelection(Selection::collapsed(sel.end() + (sel.end() - sel.start())));
}

void QuilletController::moveLineDown() {
    if (readOnly)
        return;
    const Selection old = selection_;
    const auto [first, last] = selectedLines();
    if (last + 1 >= lineCount())
        return;
    const QString below = getLineText(last + 1);
    // The block and the line below are swapped in a single replacement that stops before the final
    // line break, so the last line of the document needs no special case.
    const QString block = below + QStringLiteral("\n") + linesText(first, last);
    replaceRange(getLineStartOffset(first), lineEndOffset(last + 1), block);
    // The block moves by the neighbour's length plus its break: with "abc" below, by 4. The length
    // is in scalars, as document offsets are, and shifting base and extent alike keeps the
    // direction of the selection. `moveLineUp` mirrors this with the line above.
    const qint64 shift = scalarLength(below) + 1;
    setSelection({old.base + shift, old.extent + shift});
}

void QuilletController::moveLineUp() {
    if (readOnly)
        return;
    const Selection old = selection_;
    const auto [first, last] = selectedLines();
    if (first == 0)
        return;
    const QString above = getLineText(first - 1);
    const QString block = linesText(first, last) + QStringLiteral("\n") + above;
    replaceRange(getLineStartOffset(first - 1), lineEndOffset(last), block);
    const qint64 shift = scalarLength(above) + 1;
    setSelection({old.base - shift, old.extent - shift});
}

void QuilletController::replaceText(const QString &input) {
    const QString next = quillet::normalizeLineBreaks(input);
    const QString current = text();
    // Only the span that differs is replaced, so text outside it is not rewritten; equal texts
    // give no span and no undo entry. The comparison uses normalized input, so a difference in
    // line break style alone changes nothing.
    auto span = changedSpan(current, next);
    if (!span)
        return;
    const auto [p, oldEnd, newEnd] = *span;
    // The span is in UTF-16 units, whereas the pipeline takes scalar offsets. `p` and `oldEnd`
    // both index the old text, so both are converted against it, while `next` is cut with the raw
    // indexes.
    TextOffsets offsets(current);
    const qint64 start = offsets.toScalarOffset(p);
    const qint64 end = offsets.toScalarOffset(oldEnd);
    replaceRangeInternal(start, end, next.mid(p, newEnd - p));
}

} // namespace quillet

namespace quillet {

// --- clipboard -------------------------------------------------------------------------
// The controller may be edited, disposed or even deleted while the clipboard
// answers: every step after an await checks a guarded pointer first.

QCoro::Task<bool> QuilletController::writeClipboard(QString text, bool wholeLine) {
    // `text` is taken by value because the coroutine still uses it after the await. A missing
    // `setText` hook counts as a failed write.
    QPointer<QuilletController> self(this);
    bool written = false;
    if (clipboard.setText) {
        QCoro::Task<bool> write = clipboard.setText(text);
        written = co_await write;
    }
    if (!self)
        co_return written;
    if (written) {
        // Remembered only once the write succeeded, so that `paste` can recognize a whole copied
        // line. Copying a selection clears it, and a failed write leaves the earlier value in
        // place.
        lastLineCopy_ = wholeLine ? std::optional<QString>(text) : std::nullopt;
    } else if (onClipboardWriteFailed) {
        onClipboardWriteFailed();
    }
    co_return written;
}

QCoro::Task<std::optional<QString>> QuilletController::readClipboard() {
    if (!clipboard.getText)
        co_return std::nullopt;
    // A missing hook, an exception and an absent text all come back as `nullopt`, which `paste`
    // treats as nothing to insert.
    try {
        QCoro::Task<std::optional<QString>> read = clipboard.getText();
        std::optional<QString> text = co_await read;
        co_return text;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> QuilletController::copy() {
    const Selection sel = selection_;
    if (sel.isCollapsed()) {
        // With no selection the caret's whole line is copied with a break added, even for the last
        // line. No member is touched after the await, so no guard is needed here.
        const qint64 line = getLineAtOffset(sel.extent);
        QCoro::Task<bool> write = writeClipboard(getLineText(line) + QLatin1Char('\n'), true);
        co_await write;
        co_return;
    }
    QCoro::Task<bool> write = writeClipboard(documentSubstring(sel.start(), sel.end()), false);
    co_await write;
}

QCoro::Task<void> QuilletController::cut() {
    if (readOnly)
        co_return;
    QPointer<QuilletController> self(this);
    const Selection sel = selection_;
    const qint64 version = version_;
    // The text is removed only if the captured range still describes it: an edit or a caret move
    // during the write cancels the removal, though the clipboard keeps the copy. `self` must be
    // tested first, because the other operands read members.
    auto unchanged = [&] { return self && !disposed_ && !readOnly && version_ == version && selection_ == sel; };
    if (sel.isCollapsed()) {
        const qint64 line = getLineAtOffset(sel.extent);
        QCoro::Task<bool> write = writeClipboard(getLineText(line) + QLatin1Char('\n'), true);
        const bool written = co_await write;
        if (!written || !unchanged())
            co_return;
        const qint64 lines = lineCount();
        const qint64 start = getLineStartOffset(line);
        if (line + 1 < lines) {
            replaceRangeInternal(start, getLineStartOffset(line + 1), QString());
            setSelection(Selection::collapsed(getLineStartOffset(line)));
        } else {
            // The last line has no break of its own, so the one before it goes too and no empty
            // line stays behind: in "a\nb", cutting the second line removes [1, 3) and leaves "a".
            // A sole line is just emptied.
            replaceRangeInternal(line > 0 ? start - 1 : start, length(), QString());
            setSelection(Selection::collapsed(getLineStartOffset(lineCount() - 1)));
        }
        co_return;
    }
    const QString selected = documentSubstring(sel.start(), sel.end());
    QCoro::Task<bool> write = writeClipboard(selected, false);
    const bool written = co_await write;
    if (!written || !unchanged())
        co_return;
    replaceRangeInternal(sel.start(), sel.end(), QString(), selected);
}

QCoro::Task<void> QuilletController::paste() {
    if (readOnly)
        co_return;
    QPointer<QuilletController> self(this);
    QCoro::Task<std::optional<QString>> read = readClipboard();
    std::optional<QString> text = co_await read;
    if (!self || disposed_ || readOnly || !text || text->isEmpty())
        co_return;
    const QString normal = quillet::normalizeLineBreaks(*text);
    // Read after the await, so the paste goes where the caret is now and not where it was when the
    // command began.
    const Selection sel = selection_;
    // A line copied whole goes in above the caret's line instead of at the caret, and the caret
    // keeps its column: pasting "ab\n" with the caret at 7 puts it at 10. With a selection, the
    // same text replaces the selection as usual.
    if (sel.isCollapsed() && lastLineCopy_ && normal == *lastLineCopy_) {
        const qint64 lineStart = getLineStartOffset(getLineAtOffset(sel.extent));
        replaceRangeInternal(lineStart, lineStart, normal);
        setSelection(Selection::collapsed(sel.extent + scalarLength(normal)));
        co_return;
    }
    replaceRangeInternal(sel.start(), sel.end(), normal);
}

} // namespace quillet
