#pragma once

// The editing history of one editor: two stacks of entries. Bursts of
// typing and of deleting merge into one entry (500 ms at most between two
// keystrokes), groups fold into one compound step, and the history keeps at
// most 1,000 entries. Whole-document entries own two rope snapshots, which
// are disposed when the entry leaves the history for good.
#include "quillet/rope.h"
#include "quillet/selection.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace quillet {

class EditOperation;
using EditOperationPtr = std::shared_ptr<EditOperation>;

class EditOperation {
public:
    EditOperation(Selection before, Selection after, qint64 timestampMs)
        : selectionBefore(before), selectionAfter(after), timestamp(timestampMs) {}
    virtual ~EditOperation() = default;

    // The entry that undoes this one, stamped `nowMs`.
    virtual EditOperationPtr inverse(qint64 nowMs) const = 0;
    virtual bool canMergeWith(const EditOperation &) const { return false; }
    // The folded entry; only called when canMergeWith holds.
    virtual EditOperationPtr mergeWith(const EditOperation &next) const;
    // Releases what the entry owns when it leaves the history for good.
    virtual void discard() {}
    virtual QString describe() const = 0;

    Selection selectionBefore;
    Selection selectionAfter;
    qint64 timestamp; // milliseconds since the epoch
};

class InsertOperation : public EditOperation {
public:
    InsertOperation(qint64 offset, QString text, qint64 length, Selection before, Selection after, qint64 time)
        : EditOperation(before, after, time), offset(offset), text(std::move(text)), length(length) {}
    EditOperationPtr inverse(qint64 nowMs) const override;
    bool canMergeWith(const EditOperation &next) const override;
    EditOperationPtr mergeWith(const EditOperation &next) const override;
    QString describe() const override { return QStringLiteral("Insert"); }

    qint64 offset;
    QString text;
    qint64 length;
};

class DeleteOperation : public EditOperation {
public:
    DeleteOperation(qint64 offset, QString text, qint64 length, Selection before, Selection after, qint64 time)
        : EditOperation(before, after, time), offset(offset), text(std::move(text)), length(length) {}
    EditOperationPtr inverse(qint64 nowMs) const override;
    bool canMergeWith(const EditOperation &next) const override;
    EditOperationPtr mergeWith(const EditOperation &next) const override;
    QString describe() const override { return QStringLiteral("Delete"); }

    qint64 offset;
    QString text;
    qint64 length;
};

class ReplaceOperation : public EditOperation {
public:
    ReplaceOperation(qint64 offset, QString deletedText, QString insertedText, qint64 deletedLength,
                     qint64 insertedLength, Selection before, Selection after, qint64 time)
        : EditOperation(before, after, time), offset(offset), deletedText(std::move(deletedText)),
          insertedText(std::move(insertedText)), deletedLength(deletedLength), insertedLength(insertedLength) {}
    EditOperationPtr inverse(qint64 nowMs) const override;
    QString describe() const override { return QStringLiteral("Replace"); }

    qint64 offset;
    QString deletedText;
    QString insertedText;
    qint64 deletedLength;
    qint64 insertedLength;
};

class DocumentOperation : public EditOperation {
public:
    DocumentOperation(Rope beforeRope, Rope afterRope, Selection before, Selection after, qint64 time,
                      bool owner = true)
        : EditOperation(before, after, time), beforeRope(std::move(beforeRope)), afterRope(std::move(afterRope)),
          owner_(owner) {}
    EditOperationPtr inverse(qint64 nowMs) const override;
    void discard() override;
    QString describe() const override { return QStringLiteral("Document"); }

    Rope beforeRope;
    Rope afterRope;

private:
    bool owner_; // an inverse shares its entry's ropes and never disposes them
};

class CompoundOperation : public EditOperation {
public:
    CompoundOperation(QList<EditOperationPtr> operations, Selection before, Selection after, qint64 time)
        : EditOperation(before, after, time), operations(std::move(operations)) {}
    EditOperationPtr inverse(qint64 nowMs) const override;
    void discard() override;
    QString describe() const override { return QStringLiteral("Compound(%1 operations)").arg(operations.size()); }

    QList<EditOperationPtr> operations;
};

class UndoRedoController;

// An open group of entries; end() folds them into one compound entry.
class CompoundOperationHandle {
public:
    CompoundOperationHandle(UndoRedoController *history, qsizetype startIndex, qint64 droppedAtStart)
        : history_(history), startIndex_(startIndex), droppedAtStart_(droppedAtStart) {}
    void end();
    bool isOpen() const { return open_; }

private:
    UndoRedoController *history_;
    qsizetype startIndex_;
    qint64 droppedAtStart_;
    bool open_ = true;
};

class UndoRedoController : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxEntries = 1000;
    static constexpr qint64 kMergeWindowMs = 500;

    using ApplyCallback = std::function<void(const EditOperationPtr &)>;

    UndoRedoController() = default;
    ~UndoRedoController() override;

    void recordEdit(EditOperationPtr entry);
    bool undo();
    bool redo();
    bool canUndo() const { return !undoStack_.isEmpty(); }
    bool canRedo() const { return !redoStack_.isEmpty(); }
    void clear();
    bool isApplying() const { return applying_; }

    CompoundOperationHandle beginCompoundOperation();
    std::optional<CompoundOperationHandle> resumeLast();

    // The controller registers the callback that applies entries (an id
    // tells registrations apart) and a hook run before every undo and redo.
    void setApplyEditCallback(quint64 id, ApplyCallback apply, std::function<void()> commitHook);
    // Forgets both only when `id` is the registered one, so a replaced
    // controller cannot detach its successor.
    void releaseApplyEditCallback(quint64 id);

    const QList<EditOperationPtr> &undoStack() const { return undoStack_; }
    const QList<EditOperationPtr> &redoStack() const { return redoStack_; }

    // The clock of inverses and groups; tests set their own.
    std::function<qint64()> now;

signals:
    void changed();

private:
    friend class CompoundOperationHandle;
    void foldFrom(qsizetype index);
    qint64 currentTime() const;

    QList<EditOperationPtr> undoStack_;
    QList<EditOperationPtr> redoStack_;
    qint64 dropped_ = 0;
    quint64 applyId_ = 0;
    ApplyCallback apply_;
    std::function<void()> commitHook_;
    bool applying_ = false;
    bool breakMerge_ = false;
};

} // namespace quillet
