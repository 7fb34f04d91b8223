#pragma once

// Records as a list model that animates the difference between updates by
// itself: set the whole new list with a key; rows whose key is new come in
// with `entryPhase` entering, rows whose key is gone stay (leaving) until
// the view's transition ends and it calls `settle()`, and rows that moved
// are moved with the model's move signals, so a ListView glides them. The
// record fields are roles as in RecordListModel; `entryKey` and
// `entryPhase` (0 settled, 1 entering, 2 leaving) are added.
#include "veltrin/records/record_view.h"
#include "veltrin/viewdata/keyed_entries.h"

#include "veltrin/bind/rows_list_model.h"

#include <QList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>

namespace veltrin {

class KeyedRecordListModel : public RowsListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int generation READ generation NOTIFY generationChanged)
    Q_PROPERTY(bool transitioning READ transitioning NOTIFY generationChanged)

public:
    // Beyond this many moves in one update the rows are refreshed in place
    // (their delegates show the new rows; only a change of length is
    // inserted or removed, at the end) instead of moved one by one.
    static constexpr qsizetype kMoveCap = 64;

    // Rows refreshed in place per slice of the event loop's time.
    static constexpr qsizetype kSliceRows = 2;

    explicit KeyedRecordListModel(QObject *parent = nullptr);

    // With a budget, rows refreshed in place reach the views in slices: the
    // rows the views read last (where their delegates stand) a few at a
    // time until `budget` of the event loop's time is spent, the rest after
    // the loop's other work, so that a screen of rows changing at once never
    // holds the loop longer than that; the rows no view read come at once.
    // Without one (the default), one change for the whole range.
    void setChangeBudget(std::chrono::nanoseconds budget) { changeBudget_ = budget; }
    // Rows changed but not yet told to the views.
    bool changesPending() const { return pendingFirst_ >= 0; }

    using Row = std::shared_ptr<const void>;
    using Entry = ui::KeyedEntry<Row>;

    // The shown entries at one generation, for planning the next update
    // away from the event loop.
    struct Snapshot {
        QList<Entry> entries;
        int generation = 0;
    };
    // An update worked out from a snapshot: the next entries and the edits
    // that lead there. Made on any thread; applied on the model's.
    struct Plan {
        int base = 0;
        const rec::RecordView *view = nullptr;
        QList<Row> rows;
        QList<QString> keys;
        QList<Entry> next;
        QList<ui::KeyedEdit> edits;
        bool overCap = false;
        ui::KeyedUpdate update;
        // The records repeat a key: the edits and entries are worked out by
        // key, so such a list is not shown and the rows stay as they are.
        bool repeatsKey = false;
        // The rows whose item or phase the update changes in place, once
        // the edits are applied (-1: none), worked out with the plan so that
        // the event loop need not compare every row.
        qsizetype firstChanged = -1;
        qsizetype lastChanged = -1;
    };

    // Shows `records`, keyed by `keyOf(record)` (unique within the list: a
    // list that repeats a key is refused). The first list comes in settled.
    template <rec::RecordType R, typename KeyOf> ui::KeyedUpdate setRecords(const QList<R> &records, KeyOf keyOf);

    Snapshot snapshot() const { return {entries_, generation_}; }
    template <rec::RecordType R, typename KeyOf>
    static Plan plan(const Snapshot &shown, const QList<R> &records, KeyOf keyOf);
    // Applies a plan; one made from an older snapshot (the view settled in
    // the meantime) is worked out again here first.
    ui::KeyedUpdate applyPlan(Plan plan);

    // The transition has ended: leaving rows go, entering ones settle.
    Q_INVOKABLE void settle();

    int generation() const { return generation_; }
    bool transitioning() const { return transitioning_; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    Q_INVOKABLE QVariantMap get(int row) const;
    // The key of the row, or an empty text.
    Q_INVOKABLE QString keyAt(int row) const;

signals:
    void generationChanged();

private:
    static constexpr int kKeyRole = Qt::UserRole + 1;
    static constexpr int kPhaseRole = Qt::UserRole + 2;
    static constexpr int kFirstFieldRole = Qt::UserRole + 3;

    static Plan planRows(const Snapshot &shown, const rec::RecordView &view, QList<Row> rows, QList<QString> keys);
    static QList<QString> keysOf(const QList<Entry> &entries);
    static void findChanged(Plan &plan, const QList<Entry> &shown);
    void applyEdits(Plan plan);
    void tellChanged(qsizetype first, qsizetype last);
    void tellSlices();
    void flushPending();

    const rec::RecordView *view_ = nullptr;
    QList<Entry> entries_;
    int generation_ = 0;
    bool transitioning_ = false;
    std::chrono::nanoseconds changeBudget_{0};
    // The rows the views read since the last change was told (-1: none).
    mutable qsizetype readFirst_ = -1;
    mutable qsizetype readLast_ = -1;
    qsizetype pendingFirst_ = -1;
    qsizetype pendingLast_ = -1;
    QTimer slices_;
};

template <rec::RecordType R, typename KeyOf>
KeyedRecordListModel::Plan KeyedRecordListModel::plan(const Snapshot &shown, const QList<R> &records, KeyOf keyOf) {
    QList<Row> rows;
    rows.reserve(records.size());
    QList<QString> keys;
    keys.reserve(records.size());
    for (const R &record : records) {
        rows.append(record.sharedData());
        keys.append(keyOf(record));
    }
    return planRows(shown, R::recordView(), std::move(rows), std::move(keys));
}

template <rec::RecordType R, typename KeyOf>
ui::KeyedUpdate KeyedRecordListModel::setRecords(const QList<R> &records, KeyOf keyOf) {
    return applyPlan(plan(snapshot(), records, keyOf));
}

} // namespace veltrin
