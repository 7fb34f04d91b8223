/*
 * Records edits as entries, merges neighbouring keystrokes, and moves entries between an undo and
 * a redo stack. undo() hands the entry's inverse to the registered callback and keeps the entry
 * itself for redo(), which applies it as it stands. While the callback runs, applying_ makes
 * recordEdit ignore the edits it causes. Group handles remember a stack position, and end() folds
 * what lies from there on into one entry. discard() has to be called explicitly when an entry is
 * dropped, since destroying it does not.
 */
#include "quillet/undo.h"

#include <QDateTime>

namespace quillet {

namespace {

bool within(qint64 a, qint64 b) { return std::abs(b - a) <= UndoRedoController::kMergeWindowMs; }

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

bool hasBreak(const QString &text) { return text.contains(QLatin1Char('\n')); }

} // namespace

EditOperationPtr EditOperation::mergeWith(const EditOperation &) const { return nullptr; }

// --- inserts and deletes ------------------------------------------------------------

EditOperationPtr InsertOperation::inverse(qint64 nowMs) const {
    return std::make_shared<DeleteOperation>(offset, text, length, selectionAfter, selectionBefore, nowMs);
}

// The next insert must start where this one ends: offset 10 and length 3 need 13. Blanks and
// non-blanks do not join, so typing "foo bar" key by key leaves three entries, and text with a
// line break never merges.
bool InsertOperation::canMergeWith(const EditOperation &other) const {
    const auto *next = dynamic_cast<const InsertOperation *>(&other);
    if (!next || !within(timestamp, next->timestamp) || next->offset != offset + length)
        return false;
    if (hasBreak(text) || hasBreak(next->text))
        return false;
    if (text.isEmpty() || next->text.isEmpty())
        return true;
    return isBlank(text.back()) == isBlank(next->text.front());
}

EditOperationPtr InsertOperation::mergeWith(const EditOperation &other) const {
    const auto &next = static_cast<const InsertOperation &>(other);
    // Taking the later timestamp measures the window from the latest keystroke, so a steady burst
    // can run longer than 500 ms.
    return std::make_shared<InsertOperation>(offset, text + next.text, length + next.length, selectionBefore,
                                             next.selectionAfter, next.timestamp);
}

EditOperationPtr DeleteOperation::inverse(qint64 nowMs) const {
    return std::make_shared<InsertOperation>(offset, text, length, selectionAfter, selectionBefore, nowMs);
}

bool DeleteOperation::canMergeWith(const EditOperation &other) const {
    const auto *next = dynamic_cast<const DeleteOperation *>(&other);
    if (!next || !within(timestamp, next->timestamp) || hasBreak(text) || hasBreak(next->text))
        return false;
    return next->offset == offset - next->length || next->offset == offset;
}

EditOperationPtr DeleteOperation::mergeWith(const EditOperation &other) const {
    const auto &next = static_cast<const DeleteOperation &>(other);
    // Backwards (backspace) puts the new text first; forwards appends it.
    QString joined = next.offset == offset - next.length && next.length > 0 ? next.text + text : text + next.text;
    // The later offset fits both directions: backspacing "c" at 2, then "b" at 1, gives "bc" at 1,
    // and a forward delete keeps its offset.
    return std::make_shared<DeleteOperation>(next.offset, joined, length + next.length, selectionBefore,
                                             next.selectionAfter, next.timestamp);
}

EditOperationPtr ReplaceOperation::inverse(qint64 nowMs) const {
    return std::make_shared<ReplaceOperation>(offset, insertedText, deletedText, insertedLength, deletedLength,
                                              selectionAfter, selectionBefore, nowMs);
}

// --- whole documents and groups -------------------------------------------------------

EditOperationPtr DocumentOperation::inverse(qint64 nowMs) const {
    // The inverse only serves the callback; the original entry moves to the redo stack and keeps
    // the duty to dispose.
    return std::make_shared<DocumentOperation>(afterRope, beforeRope, selectionAfter, selectionBefore, nowMs, false);
}

void DocumentOperation::discard() {
    if (!owner_)
        return;
    beforeRope.dispose();
    afterRope.dispose();
}

EditOperationPtr CompoundOperation::inverse(qint64 nowMs) const {
    QList<EditOperationPtr> inverses;
    inverses.reserve(operations.size());
    // Later operations took their offsets from the text the earlier ones left, so they are undone
    // first: after "a" at 0 and "b" at 1, "b" goes first.
    for (auto it = operations.crbegin(); it != operations.crend(); ++it)
        inverses.append((*it)->inverse(nowMs));
    return std::make_shared<CompoundOperation>(inverses, selectionAfter, selectionBefore, nowMs);
}

void CompoundOperation::discard() {
    for (const auto &op : operations)
        op->discard();
}

// --- the history ----------------------------------------------------------------------

UndoRedoController::~UndoRedoController() {
    for (const auto &op : undoStack_)
        op->discard();
    for (const auto &op : redoStack_)
        op->discard();
}

qint64 UndoRedoController::currentTime() const { return now ? now() : QDateTime::currentMSecsSinceEpoch(); }

void UndoRedoController::recordEdit(EditOperationPtr entry) {
    if (applying_)
        return;
    for (const auto &op : redoStack_)
        op->discard();
    redoStack_.clear();
    if (!undoStack_.isEmpty() && !breakMerge_ && undoStack_.back()->canMergeWith(*entry)) {
        // The replaced entry needs no discard(): only inserts and deletes merge, and they own no
        // ropes.
        undoStack_.back() = undoStack_.back()->mergeWith(*entry);
    } else {
        undoStack_.append(std::move(entry));
        while (undoStack_.size() > kMaxEntries) {
            undoStack_.front()->discard();
            undoStack_.removeFirst();
            ++dropped_;
        }
    }
    breakMerge_ = false;
    emit changed();
}

bool UndoRedoController::undo() {
    // The hook runs before the stack is tested, because an edit it records becomes the entry to
    // undo.
    if (commitHook_)
        commitHook_();
    if (undoStack_.isEmpty() || !apply_)
        return false;
    EditOperationPtr entry = undoStack_.takeLast();
    EditOperationPtr inverse = entry->inverse(currentTime());
    applying_ = true;
    try {
        // The local copy keeps the function alive if the callback replaces or releases apply_
        // while it runs.
        ApplyCallback apply = apply_;
        apply(inverse);
    } catch (...) {
        applying_ = false;
        throw;
    }
    redoStack_.append(entry);
    applying_ = false;
    emit changed();
    return true;
}

bool UndoRedoController::redo() {
    // An edit recorded by the hook clears redoStack_, so the emptiness test has to follow it.
    if (commitHook_)
        commitHook_();
    if (redoStack_.isEmpty() || !apply_)
        return false;
    EditOperationPtr entry = redoStack_.takeLast();
    applying_ = true;
    try {
        ApplyCallback apply = apply_;
        apply(entry);
    } catch (...) {
        applying_ = false;
        throw;
    }
    // No trimming is needed: undo and redo only move entries, so both stacks together stay within
    // kMaxEntries.
    undoStack_.append(entry);
    applying_ = false;
    emit changed();
    return true;
}

void UndoRedoController::clear() {
    for (const auto &op : undoStack_)
        op->discard();
    for (const auto &op : redoStack_)
        op->discard();
    undoStack_.clear();
    redoStack_.clear();
    emit changed();
}

CompoundOperationHandle UndoRedoController::beginCompoundOperation() {
    // Keeps the group's first edit from merging into the entry below the start index, where
    // foldFrom would miss it.
    breakMerge_ = true;
    return CompoundOperationHandle(this, undoStack_.size(), dropped_);
}

std::optional<CompoundOperationHandle> UndoRedoController::resumeLast() {
    if (undoStack_.isEmpty())
        return std::nullopt;
    breakMerge_ = true;
    // Starting one lower takes the existing last entry into the group.
    return CompoundOperationHandle(this, undoStack_.size() - 1, dropped_);
}

void UndoRedoController::foldFrom(qsizetype index) {
    if (index >= undoStack_.size())
        return;
    QList<EditOperationPtr> group = undoStack_.mid(index);
    undoStack_.remove(index, undoStack_.size() - index);
    Selection before = group.front()->selectionBefore;
    Selection after = group.back()->selectionAfter;
    undoStack_.append(std::make_shared<CompoundOperation>(group, before, after, currentTime()));
    emit changed();
}

void CompoundOperationHandle::end() {
    if (!open_)
        return;
    open_ = false;
    // Trimming at the front shifts entries down: a start of 1000 with two entries dropped since
    // becomes 998. The clamp covers an undo or clear() that shortened the stack meanwhile.
    qint64 start = startIndex_ + droppedAtStart_ - history_->dropped_;
    start = std::clamp<qint64>(start, 0, history_->undoStack_.size());
    history_->foldFrom(static_cast<qsizetype>(start));
}

// A new registration replaces the old one; without a callback undo() and redo() return false.
void UndoRedoController::setApplyEditCallback(quint64 id, ApplyCallback apply, std::function<void()> commitHook) {
    applyId_ = id;
    apply_ = std::move(apply);
    commitHook_ = std::move(commitHook);
}

void UndoRedoController::releaseApplyEditCallback(quint64 id) {
    if (id != applyId_)
        return;
    applyId_ = 0;
    apply_ = {};
    commitHook_ = {};
}

} // namespace quillet
