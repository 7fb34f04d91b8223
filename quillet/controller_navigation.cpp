// Caret moves. Each collapses the selection at a new offset or, when asked
// to extend, keeps the base and moves the extent. Folded regions are never
// entered: a target inside one moves out of it in the direction of travel,
// and vertical moves skip hidden lines. There is no sticky column.
#include "quillet/controller.h"
#include "quillet/text_offsets.h"
#include "quillet/word_runs.h"

namespace quillet {

// `folds.hiding` answers with the region hiding a line, as header line and inclusive end line, or
// with nothing. Without the hook no line counts as hidden.
bool QuilletController::isHidden(qint64 line) const { return folds.hiding && folds.hiding(line).has_value(); }

qint64 QuilletController::outOfFold(qint64 target, bool forward) const {
    if (!folds.hiding)
        return target;
    const qint64 line = getLineAtOffset(std::clamp<qint64>(target, 0, length()));
    auto region = folds.hiding(line);
    if (!region)
        return target;
    const auto [header, endLine] = *region;
    if (forward && endLine + 1 < lineCount())
        return getLineStartOffset(endLine + 1);
    return lineEndOffset(header);
}

void QuilletController::moveCaret(qint64 target, bool extend) {
    // The direction is judged from the extent, the moving end, and only matters when the target is
    // hidden.
    const bool forward = target > selection_.extent;
    const qint64 result = outOfFold(target, forward);
    setSelection(extend ? Selection{selection_.base, result} : Selection::collapsed(result));
}

void QuilletController::pressLeftArrowKey(bool extend) {
    closeCompletion();
    // Without extending, an existing selection collapses to its near edge, and the caret does not
    // step one further. The right arrow does the same with the other edge.
    if (!selection_.isCollapsed() && !extend) {
        moveCaret(selection_.start(), false);
        return;
    }
    moveCaret(std::max<qint64>(0, selection_.extent - 1), extend);
}

void QuilletController::pressRightArrowKey(bool extend) {
    closeCompletion();
    if (!selection_.isCollapsed() && !extend) {
        moveCaret(selection_.end(), false);
        return;
    }
    moveCaret(std::min(length(), selection_.extent + 1), extend);
}

void QuilletController::pressHomeKey(bool isShiftPressed) {
    closeCompletion();
    // Goes to column 0, also when the line is indented.
    moveCaret(getLineStartOffset(getLineAtOffset(selection_.extent)), isShiftPressed);
}

void QuilletController::pressEndKey(bool isShiftPressed) {
    closeCompletion();
    moveCaret(lineEndOffset(getLineAtOffset(selection_.extent)), isShiftPressed);
}

void QuilletController::pressUpArrowKey(bool extend) {
    const qint64 extent = selection_.extent;
    const qint64 a = getLineAtOffset(extent);
    if (a == 0) {
        moveCaret(0, extend);
        return;
    }
    qint64 candidate = a - 1;
    while (candidate > 0 && isHidden(candidate))
        candidate = folds.hiding(candidate)->first;
    const qint64 candidateStart = getLineStartOffset(candidate);
    const qint64 candidateLength = lineEndOffset(candidate) - candidateStart;
    // The column is cut to the target line's length, so going from column 12 to a line of 5
    // characters lands at 5.
    const qint64 column = std::clamp<qint64>(extent - getLineStartOffset(a), 0, candidateLength);
    moveCaret(std::clamp<qint64>(candidateStart + column, 0, length()), extend);
}

void QuilletController::pressDownArrowKey(bool extend) {
    const qint64 extent = selection_.extent;
    const qint64 a = getLineAtOffset(extent);
    const qint64 count = lineCount();
    if (a + 1 >= count) {
        moveCaret(length(), extend);
        return;
    }
    // On the header of a folded region the next line is hidden, so the search starts after the
    // region's end. The loop then passes over further regions, each time moving to the line after
    // the one that hides `next`.
    std::optional<qint64> foldedEnd = folds.foldedEndAt ? folds.foldedEndAt(a) : std::nullopt;
    qint64 next = foldedEnd ? *foldedEnd + 1 : a + 1;
    while (next < count && isHidden(next))
        next = folds.hiding(next)->second + 1;
    // No visible line is left below. The target is the document end, and if that lies inside a
    // fold, `outOfFold` brings the caret back to the end of the header line.
    if (next >= count) {
        moveCaret(length(), extend);
        return;
    }
    const qint64 nextStart = getLineStartOffset(next);
    const qint64 column = std::clamp<qint64>(extent - getLineStartOffset(a), 0, lineEndOffset(next) - nextStart);
    moveCaret(std::clamp<qint64>(nextStart + column, 0, length()), extend);
}

void QuilletController::pressDocumentHomeKey(bool isShiftPressed) { moveCaret(0, isShiftPressed); }

// When the last line is folded away, `moveCaret` puts the caret at the end of the region's header
// instead.
void QuilletController::pressDocumentEndKey(bool isShiftPressed) { moveCaret(length(), isShiftPressed); }

void QuilletController::moveWordRight(bool extend) {
    const qint64 extent = selection_.extent;
    const qint64 n = length();
    if (extent >= n)
        return;
    const qint64 line = getLineAtOffset(extent);
    const qint64 lineStart = getLineStartOffset(line);
    const qint64 lineEnd = lineEndOffset(line);
    // At the end of a line the move only crosses the break, to the start of the next line.
    if (extent == lineEnd) {
        moveCaret(extent + 1, extend);
        return;
    }
    // The added break gives a last word something after it, so the caret stops at the end of the
    // line before moving on to the next one.
    QString scanned = getLineText(line);
    if (line + 1 < lineCount())
        scanned += QLatin1Char('\n');
    const qint64 caret = extent - lineStart;
    for (const CharRun &run : charRuns(scanned)) {
        // Stops at the start of the next run, blank runs included. In "foo bar" a caret at 1 goes
        // to 3, then 4, then 7.
        if (run.start > caret) {
            moveCaret(lineStart + run.start, extend);
            return;
        }
    }
    // The caret's run reaches the end: the first non-blank character below.
    for (qint64 below = line + 1; below < lineCount(); ++below) {
        const QString text = getLineText(below);
        const auto runs = charRuns(text);
        for (const CharRun &run : runs) {
            if (run.kind != CharClass::space) {
                moveCaret(getLineStartOffset(below) + run.start, extend);
                return;
            }
        }
    }
    // Reached when only blank text follows, or when the caret's run is the last one in the
    // document.
    moveCaret(n, extend);
}

void QuilletController::moveWordLeft(bool extend) {
    const qint64 extent = selection_.extent;
    if (extent <= 0)
        return;
    const qint64 line = getLineAtOffset(extent);
    const qint64 lineStart = getLineStartOffset(line);
    if (extent == lineStart) {
        moveCaret(extent - 1, extend);
        return;
    }
    const auto runs = charRuns(TextOffsets(getLineText(line)).scalarSubstring(0, extent - lineStart));
    // Walks back over blank runs to the start of the nearest word or symbol run: in "foo bar " a
    // caret at 8 goes to 4, then to 0. Unlike the move to the right, it does not stop at white
    // space.
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        if (it->kind != CharClass::space) {
            moveCaret(lineStart + it->start, extend);
            return;
        }
    }
    // Only indentation lies before the caret, so it stops at the line start and leaves the break
    // for the next move.
    moveCaret(lineStart, extend);
}

// Sets the selection directly instead of going through `moveCaret`, so its end stays at the
// document end even when the last line is folded.
void QuilletController::selectAll() { setSelection({0, length()}); }

} // namespace quillet
