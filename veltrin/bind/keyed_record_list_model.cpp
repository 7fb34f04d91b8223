#include "veltrin/bind/keyed_record_list_model.h"

#include "veltrin/common/logger.h"

#include <QElapsedTimer>
#include <QSet>
#include <algorithm>

namespace veltrin {

KeyedRecordListModel::KeyedRecordListModel(QObject *parent) : RowsListModel(parent) {
    slices_.setSingleShot(true);
    slices_.setInterval(0);
    connect(&slices_, &QTimer::timeout, this, &KeyedRecordListModel::tellSlices);
}

QList<QString> KeyedRecordListModel::keysOf(const QList<Entry> &entries) {
    QList<QString> keys;
    keys.reserve(entries.size());
    for (const Entry &entry : entries)
        keys.append(entry.key);
    return keys;
}

int KeyedRecordListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant KeyedRecordListModel::data(const QModelIndex &index, int role) const {
    if (!view_ || !index.isValid() || index.row() >= entries_.size())
        return QVariant();
    const Entry &entry = entries_.at(index.row());
    // Where the views' delegates stand: the rows they read.
    readFirst_ = readFirst_ < 0 ? index.row() : std::min<qsizetype>(readFirst_, index.row());
    readLast_ = std::max<qsizetype>(readLast_, index.row());
    if (role == kKeyRole)
        return entry.key;
    if (role == kPhaseRole)
        return int(entry.phase);
    const int field = role - kFirstFieldRole;
    if (field < 0 || std::size_t(field) >= view_->values.size())
        return QVariant();
    return view_->values[std::size_t(field)](entry.item.get());
}

QHash<int, QByteArray> KeyedRecordListModel::roleNames() const {
    QHash<int, QByteArray> names{{kKeyRole, "entryKey"}, {kPhaseRole, "entryPhase"}};
    if (!view_)
        return names;
    for (qsizetype i = 0; i < view_->names.size(); ++i)
        names.insert(kFirstFieldRole + int(i), view_->names[i].toUtf8());
    return names;
}

QVariantMap KeyedRecordListModel::get(int row) const {
    if (!view_ || row < 0 || row >= entries_.size())
        return {};
    return rec::toVariantMap(*view_, entries_.at(row).item.get());
}

QString KeyedRecordListModel::keyAt(int row) const {
    return row >= 0 && row < entries_.size() ? entries_.at(row).key : QString();
}

void KeyedRecordListModel::settle() {
    if (!transitioning_)
        return;
    Plan plan;
    plan.base = generation_;
    plan.view = view_;
    plan.next = entries_;
    ui::settleEntries(plan.next);
    plan.edits = ui::keyedEditScript(keysOf(entries_), keysOf(plan.next), kMoveCap, &plan.overCap);
    findChanged(plan, entries_);
    applyPlan(std::move(plan));
}

void KeyedRecordListModel::findChanged(Plan &plan, const QList<Entry> &shown) {
    plan.firstChanged = plan.lastChanged = -1;
    const auto mark = [&plan](qsizetype row) {
        if (plan.firstChanged < 0)
            plan.firstChanged = row;
        plan.lastChanged = row;
    };
    if (plan.overCap || plan.edits.isEmpty()) {
        // The rows stay where they stand (past the cap refreshed in place,
        // the length changed at the end).
        const qsizetype kept = std::min(shown.size(), plan.next.size());
        for (qsizetype i = 0; i < kept; ++i) {
            const Entry &was = shown[i];
            const Entry &next = plan.next[i];
            if (was.item != next.item || was.phase != next.phase || was.key != next.key)
                mark(i);
        }
        return;
    }
    // After the edits every row holds its next key: a row changed when its
    // key's entry did (inserted rows come in as they are).
    QHash<QString, const Entry *> before;
    before.reserve(shown.size());
    for (const Entry &entry : shown)
        before.insert(entry.key, &entry);
    for (qsizetype i = 0; i < plan.next.size(); ++i) {
        const Entry *was = before.value(plan.next[i].key);
        if (was && (was->item != plan.next[i].item || was->phase != plan.next[i].phase))
            mark(i);
    }
}

KeyedRecordListModel::Plan KeyedRecordListModel::planRows(const Snapshot &shown, const rec::RecordView &view,
                                                          QList<Row> rows, QList<QString> keys) {
    Plan plan;
    plan.base = shown.generation;
    plan.view = &view;
    plan.rows = std::move(rows);
    plan.keys = std::move(keys);
    QSet<QString> seen;
    seen.reserve(plan.keys.size());
    for (const QString &key : plan.keys) {
        if (seen.contains(key)) {
            plan.repeatsKey = true;
            return plan;
        }
        seen.insert(key);
    }
    if (shown.generation == 0) {
        // The first list shows as it is: nothing animates on first show.
        plan.next.reserve(plan.rows.size());
        for (qsizetype i = 0; i < plan.rows.size(); ++i)
            plan.next.append({plan.keys[i], plan.rows[i], ui::EntryPhase::settled});
    } else {
        plan.next = shown.entries;
        plan.update = ui::applyKeyedItems(plan.next, plan.rows, plan.keys);
    }
    plan.edits = ui::keyedEditScript(keysOf(shown.entries), keysOf(plan.next), kMoveCap, &plan.overCap);
    findChanged(plan, shown.entries);
    return plan;
}

ui::KeyedUpdate KeyedRecordListModel::applyPlan(Plan plan) {
    if (plan.base != generation_ && plan.view && !plan.repeatsKey)
        plan = planRows(snapshot(), *plan.view, std::move(plan.rows), std::move(plan.keys));
    if (plan.repeatsKey) {
        commonPrint().log(QStringLiteral("keyed list: a list that repeats a key is not shown"), LogLevel::warning);
        return {};
    }
    if (!plan.view)
        return plan.update;
    const qsizetype oldCount = entries_.size();
    const ui::KeyedUpdate update = plan.update;
    if (view_ != plan.view) {
        flushPending();
        beginResetModel();
        view_ = plan.view;
        entries_ = std::move(plan.next);
        endResetModel();
    } else {
        applyEdits(std::move(plan));
    }
    transitioning_ = update.animates;
    ++generation_;
    emit generationChanged();
    if (oldCount != entries_.size())
        emit countChanged();
    return update;
}

void KeyedRecordListModel::applyEdits(Plan plan) {
    const QList<ui::KeyedEdit> &edits = plan.edits;
    QList<Entry> &next = plan.next;
    // Rows still to be told keep their indices only while none is added,
    // removed or moved.
    if (!edits.isEmpty() || next.size() != entries_.size())
        flushPending();
    if (plan.overCap) {
        // Too many moves to glide: the rows are refreshed where they stand
        // (their delegates show the new rows) and only the difference in
        // length is inserted or removed at the end. A layout change would
        // reach a ListView as a reset, rebuilding every delegate in view.
        const qsizetype kept = std::min(entries_.size(), next.size());
        if (next.size() < entries_.size()) {
            beginRemoveRows({}, int(kept), int(entries_.size() - 1));
            entries_.resize(kept);
            endRemoveRows();
        } else if (next.size() > entries_.size()) {
            beginInsertRows({}, int(kept), int(next.size() - 1));
            for (qsizetype i = kept; i < next.size(); ++i)
                entries_.append(next[i]);
            endInsertRows();
        }
    }
    for (const ui::KeyedEdit &edit : edits) {
        const int first = int(edit.from);
        if (edit.kind == ui::KeyedEdit::remove) {
            beginRemoveRows({}, first, int(edit.from + edit.count - 1));
            entries_.remove(edit.from, edit.count);
            endRemoveRows();
        } else if (edit.kind == ui::KeyedEdit::move) {
            // Qt names the row the moved one goes before, in the list as it
            // was.
            const int before = int(edit.to > edit.from ? edit.to + 1 : edit.to);
            beginMoveRows({}, first, first, {}, before);
            entries_.move(edit.from, edit.to);
            endMoveRows();
        } else {
            beginInsertRows({}, first, int(edit.from + edit.count - 1));
            for (qsizetype i = 0; i < edit.count; ++i)
                entries_.insert(edit.from + i, next[edit.from + i]);
            endInsertRows();
        }
    }
    // The same length now (and, unless past the cap, the same keys in the
    // same order): the next entries replace the list whole; which rows
    // changed the plan found.
    entries_ = std::move(next);
    if (plan.firstChanged >= 0)
        tellChanged(plan.firstChanged, std::min(plan.lastChanged, entries_.size() - 1));
}

void KeyedRecordListModel::tellChanged(qsizetype first, qsizetype last) {
    const qsizetype readFirst = std::max(first, readFirst_);
    const qsizetype readLast = std::min(last, readLast_);
    if (changeBudget_.count() <= 0 || readFirst_ < 0 || readFirst > readLast) {
        emit dataChanged(index(int(first)), index(int(last)));
        return;
    }
    pendingFirst_ = pendingFirst_ < 0 ? readFirst : std::min(pendingFirst_, readFirst);
    pendingLast_ = std::max(pendingLast_, readLast);
    // The delegates read their rows again as they are told: that is where
    // they stand at the next change.
    readFirst_ = readLast_ = -1;
    if (first < readFirst)
        emit dataChanged(index(int(first)), index(int(readFirst - 1)));
    if (readLast < last)
        emit dataChanged(index(int(readLast + 1)), index(int(last)));
    tellSlices();
}

void KeyedRecordListModel::tellSlices() {
    QElapsedTimer spent;
    spent.start();
    while (pendingFirst_ >= 0) {
        const qsizetype from = pendingFirst_;
        const qsizetype to = std::min(pendingLast_, from + kSliceRows - 1);
        pendingFirst_ = to + 1;
        if (pendingFirst_ > pendingLast_)
            pendingFirst_ = pendingLast_ = -1;
        emit dataChanged(index(int(from)), index(int(to)));
        if (pendingFirst_ >= 0 && spent.nsecsElapsed() >= changeBudget_.count()) {
            slices_.start();
            return;
        }
    }
}

void KeyedRecordListModel::flushPending() {
    slices_.stop();
    if (pendingFirst_ < 0)
        return;
    const qsizetype from = pendingFirst_;
    const qsizetype to = std::min(pendingLast_, entries_.size() - 1);
    pendingFirst_ = pendingLast_ = -1;
    if (from <= to)
        emit dataChanged(index(int(from)), index(int(to)));
}

} // namespace veltrin
