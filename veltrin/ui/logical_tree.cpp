/*
 * Keeps a process-wide record of items that were given a logical parent, in two tables: by item
 * for walks up, by logical parent for walks down. setLogicalParent() fills both and forget()
 * clears both, so they have to change together. The change signal goes out after the tables are
 * updated, so a listener that walks the tree sees the new state.
 */
#include "veltrin/ui/logical_tree.h"

#include <QHash>
#include <QPointer>

namespace veltrin {

namespace {

struct Moved {
    QPointer<QQuickItem> parent;
    // The key in movedInto(), valid while the parent is being destroyed.
    const QQuickItem *parentKey = nullptr;
    QMetaObject::Connection itemGone;
    QMetaObject::Connection parentGone;
};

QHash<const QQuickItem *, Moved> &moved() {
    static QHash<const QQuickItem *, Moved> table;
    return table;
}

// The same records by logical parent, for walks down the tree.
QHash<const QQuickItem *, QList<QQuickItem *>> &movedInto() {
    static QHash<const QQuickItem *, QList<QQuickItem *>> table;
    return table;
}

// Does nothing without a record. It also runs while the item is being destroyed, so the pointer
// serves only as a key.
void forget(const QQuickItem *item) {
    auto it = moved().find(item);
    if (it == moved().end()) {
        return;
    }
    QObject::disconnect(it->itemGone);
    QObject::disconnect(it->parentGone);
    auto into = movedInto().find(it->parentKey);
    if (into != movedInto().end()) {
        into->removeOne(const_cast<QQuickItem *>(item));
        if (into->isEmpty()) {
            movedInto().erase(into);
        }
    }
    moved().erase(it);
}

} // namespace

LogicalTree *LogicalTree::instance() {
    static LogicalTree tree;
    return &tree;
}

QQuickItem *logicalParent(const QQuickItem *item) {
    if (!item) {
        return nullptr;
    }
    const auto it = moved().constFind(item);
    if (it != moved().constEnd() && it->parent) {
        return it->parent.data();
    }
    return item->parentItem();
}

QList<QQuickItem *> logicalChildren(const QQuickItem *parent) { return movedInto().value(parent); }

void setLogicalParent(QQuickItem *item, QQuickItem *parent) {
    if (!item) {
        return;
    }
    const auto it = moved().constFind(item);
    if (it != moved().constEnd() && it->parent == parent) {
        return;
    }
    const bool had = it != moved().constEnd();
    // An item has one record at most. Dropping the old one also cuts the old parent's connection,
    // whose handler would otherwise erase the new record.
    forget(item);
    if (parent) {
        Moved entry;
        entry.parent = parent;
        entry.parentKey = parent;
        entry.itemGone = QObject::connect(item, &QObject::destroyed, [item] { forget(item); });
        // The item is still there and falls back to its parentItem(), so listeners are told; the
        // item's own destruction above is silent.
        entry.parentGone = QObject::connect(parent, &QObject::destroyed, [item] {
            forget(item);
            emit LogicalTree::instance()->logicalParentChanged(item);
        });
        moved().insert(item, entry);
        movedInto()[parent].append(item);
    } else if (!had) {
        return;
    }
    emit LogicalTree::instance()->logicalParentChanged(item);
}

} // namespace veltrin
