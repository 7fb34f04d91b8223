// The edit pipeline: every change of the text passes here. An edit inside
// one line lands in the line buffer; anything else splices the rope. Each
// edit raises the version, logs the lines it touched, calls the edit
// listeners and records its undo entry.
#include "quillet/controller.h"
#include "quillet/ime.h"
#include "quillet/line_breaks.h"
#include "quillet/text_offsets.h"

#include <QRegularExpression>

namespace quillet {

namespace {

// Quotes map to themselves, so they both open and close. The null default tells handleInsertion
// that nothing is to be paired.
QChar closingOf(QChar c) {
    switch (c.unicode()) {
    case '(':
        return QLatin1Char(')');
    case '{':
        return QLatin1Char('}');
    case '[':
        return QLatin1Char(']');
    case '"':
        return QLatin1Char('"');
    case '\'':
        return QLatin1Char('\'');
    default:
        return QChar();
    }
}

bool isClosing(QChar c) { return QStringView(u")}]\"'").contains(c); }

qsizetype leadingSpaceLength(const QString &text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

QString trimmedEnd(const QString &text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace

// Offsets are document scalars. The end bound is inclusive, so typing at the end of the line stays
// in the buffer: a line of 5 scalars starting at 20 accepts an insertion at 25.
bool QuilletController::isOnBufferedLine(qint64 start, qint64 end) const {
    return bufferActive() && start >= bufferStart_ && end <= bufferStart_ + bufferChars_;
}

// Needs a flushed rope, since the line is read from there. bufferOriginalLength_ keeps the length
// the line has in the rope, while bufferChars_ follows the typing. The buffer is marked active
// only once editLine has changed it.
void QuilletController::initBuffer(qint64 line) {
    bufferLine_ = line;
    lineBuffer_ = rope_.getLineText(line);
    bufferStart_ = rope_.getLineStartOffset(line);
    bufferChars_ = scalarLength(lineBuffer_);
    bufferOriginalLength_ = bufferChars_;
    bufferActive_ = false;
}

void QuilletController::clearBuffer() {
    bufferLine_.reset();
    lineBuffer_.clear();
    bufferChars_ = 0;
    bufferActive_ = false;
}

void QuilletController::edit(qint64 start, qint64 end, const QString &text, Selection after) {
    QString normal = quillet::normalizeLineBreaks(text);
    // Only CR LF shortens the text; a lone CR becomes one LF. After shortening, the caller's
    // selection no longer fits, so the caret is recomputed: "a\r\nb" inserted at 10 becomes 3
    // scalars and the caret goes to 13.
    if (normal.size() != text.size())
        after = Selection::collapsed(start + scalarLength(normal));
    if (!normal.contains(QLatin1Char('\n')) &&
        (isOnBufferedLine(start, end) || getLineAtOffset(start) == getLineAtOffset(end)))
        editLine(start, end, normal, after);
    else
        editRope(start, end, normal, after);
}

void QuilletController::editLine(qint64 start, qint64 end, const QString &text, Selection after) {
    const Selection before = selection_;
    // Moving to another line first writes the old one back, because initBuffer reads the rope,
    // whose offsets match the document only after the flush.
    if (!isOnBufferedLine(start, end)) {
        flushBuffer();
        initBuffer(rope_.getLineAtOffset(start));
    }
    // The parameters count scalars but QString indexes UTF-16 units. In a line holding a, one
    // emoji and b, scalar offset 2 is index 3.
    TextOffsets offsets(lineBuffer_);
    qsizetype u0 = offsets.toUtf16Offset(start - bufferStart_);
    qsizetype u1 = offsets.toUtf16Offset(end - bufferStart_);
    QString deleted = lineBuffer_.mid(u0, u1 - u0);
    lineBuffer_.replace(u0, u1 - u0, text);
    const qint64 insertedChars = scalarLength(text);
    bufferChars_ += insertedChars - (end - start);
    bufferActive_ = true;
    selection_ = after;
    ++version_;
    logLineEdit(*bufferLine_, 0, 0);
    change_.typedInLine = true;
    recordChange(start, deleted, text, before, after, insertedChars, end - start);
    if (!deleted.isEmpty())
        deletedSinceInsert_ = true;
    flushTimer_.start();
}

void QuilletController::flushBuffer() {
    flushTimer_.stop();
    if (!bufferActive())
        return;
    // The rope still holds the line as initBuffer found it, so the old length is removed, not the
    // current one. With "abc" at 10 typed out to "abcde", 10 to 13 goes and five characters come
    // in. The version stays, as editLine already raised it.
    if (bufferOriginalLength_ > 0)
        rope_.remove(bufferStart_, bufferStart_ + bufferOriginalLength_);
    if (!lineBuffer_.isEmpty())
        rope_.insert(bufferStart_, lineBuffer_);
    const qint64 line = *bufferLine_;
    clearBuffer();
    recordLineEdit(line, 0, 0);
    notifyListeners();
}

void QuilletController::editRope(qint64 start, qint64 end, const QString &text, std::optional<Selection> after,
                                 std::optional<QString> deleted) {
    // Taken before the flush, whose notification reaches listeners, so the undo entry holds the
    // selection from before the edit. The length and the clamps come after it, as the flush can
    // change the rope's length.
    const Selection before = selection_;
    flushBuffer();
    const qint64 n = rope_.length();
    start = std::clamp<qint64>(start, 0, n);
    end = std::clamp<qint64>(end, start, n);
    QString deletedText;
    if (deleted)
        deletedText = *deleted;
    else if (recordsUndo() && start < end)
        deletedText = rope_.substring(start, end);

    const qint64 lineAtStart = rope_.getLineAtOffset(start);
    const qint64 lineAtEnd = rope_.getLineAtOffset(end);
    const qint64 oldLines = rope_.lineCount();
    if (start < end)
        rope_.remove(start, end);
    if (!text.isEmpty())
        rope_.insert(start, text);
    const qint64 newLines = rope_.lineCount();

    ++version_;
    // The inserted length is derived from the rope's growth plus what was removed. Replacing 10 to
    // 14 by 6 scalars takes a rope of 100 to 102, so the caret is 10 + 2 + 4 = 16, and caret -
    // start below is the 6.
    const qint64 caret = start + (rope_.length() - n) + (end - start);
    selection_ = after ? *after : Selection::collapsed(caret);
    recordLineEdit(lineAtStart, lineAtEnd - lineAtStart, lineAtEnd - lineAtStart + newLines - oldLines);
    recordChange(start, deletedText, text, before, selection_, caret - start, end - start);
    if (start < end)
        deletedSinceInsert_ = true;
}

// Swaps the whole text in one step. It does not go through recordChange, so it calls the edit
// listeners, ends the snippet and records undo itself, with the whole document as one replaced
// range.
void QuilletController::replaceRope(Rope rope, Selection selection) {
    const Selection before = selection_;
    flushBuffer();
    Rope old = rope_;
    const qint64 oldLength = old.length();
    const qint64 oldLines = old.lineCount();
    rope_ = rope;
    ++version_;
    const qint64 newLength = rope_.length();
    selection_ = Selection::collapsed(std::min(selection.extent, newLength));
    recordLineEdit(0, oldLines - 1, rope_.lineCount() - 1);
    pendingSelection_.reset();
    auto listeners = editListeners_;
    for (const auto &[id, listener] : listeners)
        listener(0, oldLength, newLength);
    completion_.snippet.end();
    if (recordsUndo())
        undo_->recordEdit(
            std::make_shared<DocumentOperation>(old, rope_.snapshot(), before, selection_, currentTime()));
    else
        old.dispose();
    deletedSinceInsert_ = true;
}

// Replays an entry forwards: an insertion inserts and a deletion deletes. A compound entry applies
// its parts in stored order, each with its own notification. A document entry hands over a
// snapshot and keeps its own rope.
void QuilletController::applyUndoRedoOperation(const EditOperationPtr &entry) {
    flushBuffer();
    closeCompletion();
    change_.selectionChanged = true;
    if (auto *group = dynamic_cast<CompoundOperation *>(entry.get())) {
        for (const auto &part : group->operations)
            applyUndoRedoOperation(part);
        return;
    }
    if (auto *doc = dynamic_cast<DocumentOperation *>(entry.get())) {
        replaceRope(doc->afterRope.snapshot(), doc->selectionAfter);
    } else if (auto *ins = dynamic_cast<InsertOperation *>(entry.get())) {
        editRope(ins->offset, ins->offset, ins->text, ins->selectionAfter);
    } else if (auto *del = dynamic_cast<DeleteOperation *>(entry.get())) {
        editRope(del->offset, del->offset + del->length, QString(), del->selectionAfter);
    } else if (auto *rep = dynamic_cast<ReplaceOperation *>(entry.get())) {
        editRope(rep->offset, rep->offset + rep->deletedLength, rep->insertedText, rep->selectionAfter);
    }
    notifyListeners();
}

void QuilletController::logLineEdit(qint64 line, qint64 removed, qint64 inserted) {
    lineEdits_.push_back({line, removed, inserted, version_});
    // Dropping an entry lifts the floor to its version, which marks how far back
    // linesEditedBetween can answer.
    while (static_cast<qsizetype>(lineEdits_.size()) > kLineEditLogSize) {
        lineEditsFloor_ = lineEdits_.front().version;
        lineEdits_.pop_front();
    }
}

void QuilletController::recordLineEdit(qint64 line, qint64 removed, qint64 inserted) {
    logLineEdit(line, removed, inserted);
    EditedLines next{line, removed, inserted};
    change_.editedLines = change_.editedLines ? change_.editedLines->composedWith(next) : next;
}

std::optional<EditedLines> QuilletController::linesEditedBetween(qint64 from, qint64 to) const {
    // With a floor of 40, asking from 40 needs only entries from 41 on and works; asking from 39
    // would need dropped ones. An empty result can also mean that nothing was logged in the
    // interval, so callers can't tell the two apart.
    if (from < lineEditsFloor_ || from >= to)
        return std::nullopt;
    std::optional<EditedLines> out;
    for (const auto &e : lineEdits_) {
        if (e.version <= from || e.version > to)
            continue;
        EditedLines next{e.line, e.removed, e.inserted};
        out = out ? out->composedWith(next) : next;
    }
    return out;
}

// Runs after the text, version_ and selection_ are updated, so listeners see the new state. Mind
// the counts: this method takes inserted then removed, the listeners take removed then inserted.
// An edit that changes nothing reaches neither listeners nor undo.
void QuilletController::recordChange(qint64 start, const QString &deleted, const QString &inserted, Selection before,
                                     Selection after, qint64 insertedChars, qint64 removedChars) {
    pendingSelection_.reset();
    if (insertedChars == 0 && removedChars == 0)
        return;
    if (ime_) {
        if (ime_->applyingPlatformEdit())
            ime_->invalidate();
        else
            ime_->invalidateAndSync();
    }
    auto listeners = editListeners_;
    for (const auto &[id, listener] : listeners)
        listener(start, removedChars, insertedChars);
    if (completion_.snippet.isActive())
        completion_.snippet.trackEdit(start, removedChars, insertedChars);
    if (!recordsUndo())
        return;
    const qint64 time = currentTime();
    if (removedChars == 0)
        undo_->recordEdit(std::make_shared<InsertOperation>(start, inserted, insertedChars, before, after, time));
    else if (insertedChars == 0)
        undo_->recordEdit(std::make_shared<DeleteOperation>(start, deleted, removedChars, before, after, time));
    else
        undo_->recordEdit(std::make_shared<ReplaceOperation>(start, deleted, inserted, removedChars, insertedChars,
                                                             before, after, time));
}

std::optional<QChar> QuilletController::firstNonSpaceFrom(qint64 offset) const {
    const qint64 line = getLineAtOffset(offset);
    const QString rest = documentSubstring(offset, lineEndOffset(line));
    for (QChar c : rest)
        if (!c.isSpace())
            return c;
    const qint64 count = lineCount();
    for (qint64 from = line + 1; from < count; from += 256) {
        for (const QString &text : getLinesRange(from, std::min(count, from + 256)))
            for (QChar c : text)
                if (!c.isSpace())
                    return c;
    }
    return std::nullopt;
}

void QuilletController::handleInsertion(qint64 offset, const QString &input, Selection after) {
    if (undoApplying() || offset < 0 || offset > length())
        return;
    QString text = input;
    if (text.size() == 1 && text != QStringLiteral("\n")) {
        const QChar c = text.front();
        // Typing a closing character that already stands at the caret steps over it: no edit, no
        // new version and no undo entry.
        if (isClosing(c) && offset < length() && charAt(offset) == text) {
            selection_ = Selection::collapsed(offset + 1);
            change_.typedInLine = true;
            return;
        }
        const QChar closing = closingOf(c);
        const bool quote = c == QLatin1Char('"') || c == QLatin1Char('\'');
        if (!closing.isNull()) {
            const QString before = offset > 0 ? charAt(offset - 1) : QString();
            // A quote straight after a word character stays single, so the apostrophe in don't is
            // not doubled. Brackets pair regardless, and the caret goes between the pair.
            if (!(quote && !before.isEmpty() && isWordChar(before.front().unicode()))) {
                text += closing;
                after = Selection::collapsed(offset + 1);
            }
        }
    } else if (text == QStringLiteral("\n")) {
        const qint64 line = getLineAtOffset(offset);
        const QString lineText = getLineText(line);
        // Only the text left of the caret counts, so breaking a line inside its own indentation
        // copies just the part before the caret.
        const QString head = lineText.left(TextOffsets(lineText).toUtf16Offset(offset - getLineStartOffset(line)));
        const QString indentation = head.left(leadingSpaceLength(head));
        static const QRegularExpression opens(QStringLiteral("[:{[(]\\s*$"));
        const QString unit = opens.match(head).hasMatch() ? tabSpace() : QString();
        const QString trimmed = trimmedEnd(head);
        const QChar last = trimmed.isEmpty() ? QChar() : trimmed.back();
        const QChar k = last == QLatin1Char('{') || last == QLatin1Char('(') || last == QLatin1Char('[')
                            ? closingOf(last)
                            : QChar();
        // The closing bracket may stand on a later line, as firstNonSpaceFrom passes over blank
        // lines. With 4 spaces of indentation and a 4-space unit, the text is a break, 8 spaces, a
        // break and 4 spaces, and the caret lands at offset + 9.
        if (!k.isNull() && firstNonSpaceFrom(offset) == k) {
            text = QStringLiteral("\n") + indentation + unit + QStringLiteral("\n") + indentation;
            after = Selection::collapsed(offset + 1 + scalarLength(indentation + unit));
        } else {
            text = QStringLiteral("\n") + indentation + unit;
            after = Selection::collapsed(offset + scalarLength(text));
        }
    }
    edit(offset, offset, text, after);
}

void QuilletController::handleDeletion(qint64 start, qint64 end, Selection after) {
    if (undoApplying())
        return;
    if (0 <= start && start <= end && end <= length())
        edit(start, end, QString(), after);
}

void QuilletController::typeText(const QString &text) {
    if (readOnly || undoApplying())
        return;
    // Copied because the deletion below changes selection_. Typing over a selection is therefore
    // two edits, and the new text goes in at the old start, which the deletion leaves valid.
    const Selection sel = selection_;
    if (!sel.isCollapsed())
        edit(sel.start(), sel.end(), QString(), Selection::collapsed(sel.start()));
    const QString normal = quillet::normalizeLineBreaks(text);
    handleInsertion(sel.start(), normal, Selection::collapsed(sel.start() + scalarLength(normal)));
    // Typed text that starts a word opens completion when typing pauses.
    wordTyped_ = startsWord(normal);
    notifyListeners();
}

} // namespace quillet
