#pragma once

// The item tree as its meaning goes, not as it is drawn. Some content is
// moved under another item only to be drawn there (a served glass pane's
// content lands on its host's pane layer); its scopes, clipping and fading
// still belong to the item it was moved from. Every walk up the tree that
// asks "what is this item inside of" goes through logicalParent().

#include <QObject>
#include <QQuickItem>

namespace veltrin {

// The item `item` logically sits in: the item it was moved from when one
// was recorded, else its parentItem().
QQuickItem *logicalParent(const QQuickItem *item);

// The items recorded as logically sitting in `parent` (drawn elsewhere);
// its other logical children are its childItems() whose logicalParent() is
// `parent`.
QList<QQuickItem *> logicalChildren(const QQuickItem *parent);

// Records that `item` logically sits in `parent` wherever it is drawn;
// nullptr forgets it (the item is back where it belongs). The record goes
// with either item's destruction.
void setLogicalParent(QQuickItem *item, QQuickItem *parent);

// Told when an item's logical parent is recorded or forgotten, so walks
// that cached a path can re-resolve.
class LogicalTree : public QObject {
    Q_OBJECT
public:
    static LogicalTree *instance();

signals:
    void logicalParentChanged(QQuickItem *item);
};

} // namespace veltrin
