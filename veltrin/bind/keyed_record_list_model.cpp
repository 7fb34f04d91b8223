#include "veltrin/bind/keyed_record_list_model.h"

#include "veltrin/common/logger.h"

#include <QSet>
#include <algorithm>

namespace veltrin {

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
    applyPlan(std::move(plan));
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
    if (view_ != plan.view) {
        beginResetModel();
        view_ = plan.view;
        entries_ = std::move(plan.next);
        endResetModel();
    } else {
        applyEdits(plan.edits, plan.overCap, std::move(plan.next));
    }
    transitioning_ = plan.update.animates;
    ++generation_;
    emit generationChanged();
    if (oldCount != entries_.size())
        emit countChanged();
    return plan.update;
}

void KeyedRecordListModel::applyEdits(const QList<ui::KeyedEdit> &edits, bool overCap, QList<Entry> next) {
    if (overCap) {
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
    // same order): newer keys, items and phases.
    qsizetype firstChanged = -1;
    qsizetype lastChanged = -1;
    for (qsizetype i = 0; i < next.size(); ++i) {
        Entry &entry = entries_[i];
        if (entry.item != next[i].item || entry.phase != next[i].phase || entry.key != next[i].key) {
            entry = std::move(next[i]);
            if (firstChanged < 0)
                firstChanged = i;
            lastChanged = i;
        }
    }
    if (firstChanged >= 0)
        emit dataChanged(index(int(firstChanged)), index(int(lastChanged)));
}

} // namespace veltrin
