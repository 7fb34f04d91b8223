#pragma once

// The logic of a page that edits a list of entries and keeps every change
// local until the user saves: add (one or many), edit in place, reorder,
// select and delete, reset to the list the page was opened with. Written
// once for every kind of entry; a kind gives the entries' ids.
//
// The selection lives here, with the page: it starts empty and goes with
// the page, as a selection cell keyed by the page would.

#include "veltrin/common/collection_ext.h"

#include <QList>
#include <QSet>
#include <functional>
#include <utility>

namespace veltrin::forms {

// What going back does, in this order.
enum class EditBack {
    clearSelection, // while selecting: the selection goes, the page stays
    askToSave,      // with changes: ask whether to save
    leave,          // otherwise: leave with no result
};

template <typename Entry, typename Id> class EditViewState {
public:
    using IdOf = std::function<Id(const Entry &)>;

    EditViewState(QList<Entry> initial, IdOf idOf)
        : entries_(initial), initialEntries_(std::move(initial)), idOf_(std::move(idOf)) {}

    const QList<Entry> &entries() const { return entries_; }
    const QList<Entry> &initialEntries() const { return initialEntries_; }
    Id idOf(const Entry &entry) const { return idOf_(entry); }

    // The entries differ from the opening list as lists: order matters, and
    // undoing a change by hand clears it.
    bool changed() const { return entries_ != initialEntries_; }

    // An empty result adds nothing.
    void add(const QList<Entry> &added) { entries_ = entries_ + added; }
    // Every entry with the edited one's id becomes `replacement`, in place.
    void replace(const Entry &edited, const Entry &replacement) {
        const Id id = idOf_(edited);
        QList<Entry> next;
        next.reserve(entries_.size());
        for (const Entry &entry : entries_)
            next.append(idOf_(entry) == id ? replacement : entry);
        entries_ = std::move(next);
    }
    // `newIndex` is the moved entry's place after the move.
    void reorder(qsizetype oldIndex, qsizetype newIndex) {
        if (oldIndex < 0 || oldIndex >= entries_.size() || newIndex < 0 || newIndex >= entries_.size())
            return;
        entries_ = copyAndReorder(entries_, oldIndex, newIndex);
    }
    void reset() { entries_ = initialEntries_; }

    const QSet<Id> &selection() const { return selection_; }
    bool selecting() const { return !selection_.isEmpty(); }
    bool isSelected(const Entry &entry) const { return selection_.contains(idOf_(entry)); }
    void toggleSelected(const Entry &entry) {
        const Id id = idOf_(entry);
        if (!selection_.remove(id))
            selection_.insert(id);
    }
    // Select all is a toggle: everything selected already clears it.
    void toggleSelectAll() {
        QSet<Id> all;
        for (const Entry &entry : entries_)
            all.insert(idOf_(entry));
        selection_ = selection_.contains(all) ? QSet<Id>() : all;
    }
    void clearSelection() { selection_.clear(); }
    // The selected entries go, and so does the selection.
    void deleteSelected() {
        QList<Entry> next;
        for (const Entry &entry : entries_)
            if (!selection_.contains(idOf_(entry)))
                next.append(entry);
        entries_ = std::move(next);
        selection_.clear();
    }

    EditBack back() const {
        if (selecting())
            return EditBack::clearSelection;
        return changed() ? EditBack::askToSave : EditBack::leave;
    }

private:
    QList<Entry> entries_;
    QList<Entry> initialEntries_;
    IdOf idOf_;
    QSet<Id> selection_;
};

// The list kind: texts, each its own id, duplicates of the opening list
// dropped (first kept, order kept).
class ListEditState : public EditViewState<QString, QString> {
public:
    explicit ListEditState(const QList<QString> &values)
        : EditViewState(withoutDuplicates(values), [](const QString &entry) { return entry; }) {}

    static QList<QString> withoutDuplicates(const QList<QString> &values) {
        QList<QString> out;
        QSet<QString> seen;
        for (const QString &value : values)
            if (!seen.contains(value)) {
                seen.insert(value);
                out.append(value);
            }
        return out;
    }
};

} // namespace veltrin::forms
