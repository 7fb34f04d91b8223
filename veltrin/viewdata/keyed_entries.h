#pragma once

// The bookkeeping of a list that is handed a whole new list on every update
// and animates the difference itself: rows whose key is new enter (grow and
// fade in), rows whose key is gone leave (shrink and fade out where they
// stood, just above the next row that survives them), and rows that changed
// place glide there. Callers never describe insertions or removals.
//
// `applyKeyedItems` turns the shown entries and the next items into the next
// entries; `keyedEditScript` turns two key orders into the removals, moves
// and insertions a list model signals, so that a view keeps the delegates
// of rows that stay and can animate the moves.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <utility>

namespace veltrin::ui {

enum class EntryPhase { settled, entering, leaving };

template <typename Item> struct KeyedEntry {
    QString key;
    Item item;
    EntryPhase phase = EntryPhase::settled;
};

// More insertions and removals than this in one update show no growing or
// shrinking (dozens of rows changing size at once): the list is replaced,
// and rows that stay still glide.
inline constexpr qsizetype kKeyedReplaceThreshold = 50;

struct KeyedUpdate {
    bool replaced = false; // more than the threshold: everything settled
    bool animates = false; // some entry enters or leaves
};

// Removes leaving entries and settles the rest (a finished transition, or
// an update arriving while one runs).
template <typename Item> void settleEntries(QList<KeyedEntry<Item>> &entries) {
    entries.removeIf([](const KeyedEntry<Item> &entry) { return entry.phase == EntryPhase::leaving; });
    for (KeyedEntry<Item> &entry : entries)
        entry.phase = EntryPhase::settled;
}

// The next entries for `next`, whose keys are `keys` (same order, unique).
// Entries still moving from the last update are settled first.
template <typename Item>
KeyedUpdate applyKeyedItems(QList<KeyedEntry<Item>> &entries, const QList<Item> &next, const QList<QString> &keys) {
    settleEntries(entries);
    QHash<QString, qsizetype> current;
    current.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        current.insert(entries[i].key, i);
    QSet<QString> nextKeys;
    nextKeys.reserve(next.size());
    qsizetype added = 0;
    for (const QString &key : keys) {
        if (!current.contains(key))
            ++added;
        nextKeys.insert(key);
    }
    qsizetype removed = 0;
    for (const KeyedEntry<Item> &entry : entries)
        removed += nextKeys.contains(entry.key) ? 0 : 1;

    QList<KeyedEntry<Item>> result;
    result.reserve(next.size() + (added + removed > kKeyedReplaceThreshold ? 0 : removed));
    if (added + removed > kKeyedReplaceThreshold) {
        for (qsizetype i = 0; i < next.size(); ++i)
            result.append({keys[i], next[i], EntryPhase::settled});
        entries = std::move(result);
        return {true, false};
    }

    // Removed entries wait in a run that shows just before the next entry
    // that survives them; the last run stays at the end.
    QHash<QString, QList<KeyedEntry<Item>>> runBefore;
    QList<KeyedEntry<Item>> pending;
    for (KeyedEntry<Item> &entry : entries) {
        if (!nextKeys.contains(entry.key)) {
            entry.phase = EntryPhase::leaving;
            pending.append(std::move(entry));
        } else if (!pending.isEmpty()) {
            runBefore.insert(entry.key, std::exchange(pending, {}));
        }
    }
    for (qsizetype i = 0; i < next.size(); ++i) {
        const QString &key = keys[i];
        if (auto run = runBefore.find(key); run != runBefore.end())
            result.append(std::move(*run));
        const auto existing = current.constFind(key);
        if (existing != current.cend())
            result.append({key, next[i], entries[*existing].phase});
        else
            result.append({key, next[i], EntryPhase::entering});
    }
    result.append(std::move(pending));
    entries = std::move(result);
    return {false, added + removed > 0};
}

template <typename Item, typename KeyOf>
KeyedUpdate applyKeyedItems(QList<KeyedEntry<Item>> &entries, const QList<Item> &next, KeyOf keyOf) {
    QList<QString> keys;
    keys.reserve(next.size());
    for (const Item &item : next)
        keys.append(keyOf(item));
    return applyKeyedItems(entries, next, keys);
}

// One step of the model's change from one key order to another, applied in
// order: indices are those of the list as it is at that step.
struct KeyedEdit {
    enum Kind { remove, move, insert } kind;
    qsizetype from;  // remove: first row; move: the row; insert: first row
    qsizetype count; // remove and insert: rows; move: 1
    qsizetype to;    // move: the row it takes (in the list after the move)
    bool operator==(const KeyedEdit &) const = default;
};

// Removals (last first), then as few single-row moves as keep the longest
// run of rows already in order in place, then insertions (first first).
// Returns nothing for moves beyond `moveCap` (the caller relays out the
// whole list instead): `movesOverCap` says so.
QList<KeyedEdit> keyedEditScript(const QList<QString> &from, const QList<QString> &to, qsizetype moveCap,
                                 bool *movesOverCap = nullptr);

} // namespace veltrin::ui
