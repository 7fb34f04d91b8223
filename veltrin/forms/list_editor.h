#pragma once

// A page over a stored list that it does not own: it searches the items,
// selects rows and hands the changes (delete, move) to its owner, which
// writes them through its own list cell. Only the query and the selection
// are the page's.
//
// The selection follows the list and the search: keys whose items are gone
// drop out of it; while searching, "Select all" and "Delete" act only on
// the visible rows, and selected rows hidden by the search stay selected.

#include "veltrin/common/text_ext.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace veltrin::forms {

// One item as the page sees it: its identity, the texts a search looks in,
// and the item itself for its row.
struct ListEditorEntry {
    QString key;
    SearchQuery::Fields texts;
    QVariant item;
};

class ListEditorState {
public:
    // The search texts are read here, once per item of each new list.
    void setEntries(const QList<ListEditorEntry> &entries);
    void setQuery(const QString &text) { query_ = SearchQuery(text); }

    const QList<ListEditorEntry> &entries() const { return entries_; }
    bool searching() const { return searchable_ && query_.isNotEmpty(); }
    void setSearchable(bool searchable) { searchable_ = searchable; }
    // In list order; all of them while not searching.
    QList<ListEditorEntry> visible() const;
    // The selected keys whose items are in the list, in list order.
    QStringList liveSelection() const;
    // The live selection, while searching only its visible part.
    QStringList visibleSelection() const;
    bool selecting() const { return !liveSelection().isEmpty(); }
    bool isSelected(const QString &key) const { return selected_.contains(key); }

    void toggle(const QString &key);
    // The visible keys; when all of them are selected already, nothing
    // (selected hidden keys go either way).
    void selectAll();
    void clearSelection() { selected_.clear(); }
    // The visible selection to delete; the rest of the live selection stays.
    QStringList takeVisibleSelection();

private:
    QList<ListEditorEntry> entries_;
    QList<QString> lowerTexts_;
    SearchQuery query_;
    QSet<QString> selected_;
    bool searchable_ = true;
};

// The QML side of a list editor page; a screen's model derives from it,
// gives the entries (setEntries) and carries out deletes and moves.
class ListEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a screen's list model derives from it")
    // The visible rows: { key, item, selected }.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    // The list has had a value (before it, the page stays blank).
    Q_PROPERTY(bool loaded READ loaded NOTIFY rowsChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY rowsChanged)
    Q_PROPERTY(bool selecting READ selecting NOTIFY rowsChanged)
    Q_PROPERTY(int count READ count NOTIFY rowsChanged)
public:
    explicit ListEditorModel(QObject *parent = nullptr) : QObject(parent) {}

    QVariantList rows() const;
    bool loaded() const { return loaded_; }
    bool searching() const { return state_.searching(); }
    bool selecting() const { return state_.selecting(); }
    int count() const { return int(state_.entries().size()); }

    Q_INVOKABLE void search(const QString &text);
    Q_INVOKABLE void toggle(const QString &key);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();
    // After the user confirmed: the visible selected rows go.
    Q_INVOKABLE void deleteSelected();
    // A drop: only while not searching (rows do not move then).
    Q_INVOKABLE void move(int from, int to);
    // Back: true leaves the page; while selecting it clears the selection.
    Q_INVOKABLE bool back();

signals:
    void rowsChanged();

protected:
    void setEntries(const QList<ListEditorEntry> &entries);
    void setSearchable(bool searchable) { state_.setSearchable(searchable); }
    virtual void remove(const QStringList &keys) = 0;
    virtual void moveItem(int from, int to) = 0;
    const ListEditorState &state() const { return state_; }

private:
    ListEditorState state_;
    bool loaded_ = false;
};

} // namespace veltrin::forms
