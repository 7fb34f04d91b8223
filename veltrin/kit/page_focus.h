#pragma once

// How keyboard focus moves between and within pages. A PageTraversalGroup
// (around the sidebar and all pages) moves focus for the keys its subtree
// leaves unhandled: Tab and back-tab in reading order (a page is one unit
// of the order, its controls ordered inside it), the arrow keys by
// geometry inside the current page first and, at the page's edge, to the
// nearest uncovered control outside it (PageTraversalPolicy). A
// PageFocusScope is a page's focus scope; controls of an inactive page
// (PageActivityScope false: kept, not shown) are never chosen.
// FocusMovedByKey tells whether focus was last moved by the keyboard (focus
// highlights show only then); RemoteFocusAdapter keeps it listening. A
// focus the policy moves is scrolled into view in every enclosing
// Flickable: kept at the start edge going up or left (and back-tab), at
// the end edge going down or right (and Tab).

#include "veltrin/ui/scope.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace veltrin::kit {

class PageFocusScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit PageFocusScope(QQuickItem *parent = nullptr);
};

// The geometric rules, on rectangles in one coordinate space.
namespace traversal {
enum class Direction { up, right, down, left };
// Index of the candidate nearest `from` in `direction`, or -1: ahead and
// in band by the along distance (ties: across); else for left and right
// the ahead candidate nearest across (ties: along); else none.
int nearestInDirection(const QRectF &from, const QList<QRectF> &candidates, Direction direction);
} // namespace traversal

class PageTraversalPolicy {
public:
    // Moves focus from the window's focus item within `group`; whether it
    // moved.
    static bool next(QQuickItem *group, bool backwards);
    static bool inDirection(QQuickItem *group, traversal::Direction direction);
    // The focusable controls below `group` in reading order (pages as units).
    static QList<QQuickItem *> readingOrder(QQuickItem *group);
};

class PageTraversalGroup : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit PageTraversalGroup(QQuickItem *parent = nullptr);

protected:
    // Unhandled arrow keys of the subtree.
    void keyPressEvent(QKeyEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    // Tab and back-tab on the window while focus is inside: Qt's own chain
    // would move in the order of the item tree before the key reaches us.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickWindow> filtered_;
};

class FocusMovedByKey : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool moved READ moved NOTIFY movedChanged)
public:
    static FocusMovedByKey *instance();
    static FocusMovedByKey *create(QQmlEngine *, QJSEngine *);

    bool moved() const { return moved_; }
    int attachCount() const { return attached_; }
    // The first attach starts listening to keys and pointer presses; the
    // last detach stops and clears the flag (without telling).
    void attach();
    void detach();

signals:
    void movedChanged();

protected:
    // Never consumes an event.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FocusMovedByKey(QObject *parent) : QObject(parent) {}
    void setMoved(bool moved);
    int attached_ = 0;
    bool moved_ = false;
};

// Whether remote-control handling is on for a subtree: the nearest
// RemoteFocusAdapter's `remote` (false without one). Read-only in QML:
// `RemoteFocusScope.enabled`.
class RemoteFocusScope : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("RemoteFocusScope is an attached type")
    QML_ATTACHED(veltrin::kit::RemoteFocusScope)
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
public:
    explicit RemoteFocusScope(QObject *owner);
    static RemoteFocusScope *qmlAttachedProperties(QObject *object);
    static bool isEnabledOf(QQuickItem *item);

    bool enabled() const { return current().toBool(); }
    // The adapter's own value, published to its subtree.
    void setPublished(bool enabled) { publish(enabled); }

signals:
    void enabledChanged();

protected:
    QVariant fallback() const override { return false; }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit enabledChanged(); }
};

// Keeps FocusMovedByKey listening while it exists; `remote` (remote-control
// handling) is published for the subtree's readers (RemoteFocusScope) and
// is off in the application, which wraps its whole interface in one.
class RemoteFocusAdapter : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool remote READ remote WRITE setRemote NOTIFY remoteChanged)
public:
    explicit RemoteFocusAdapter(QQuickItem *parent = nullptr);
    ~RemoteFocusAdapter() override;
    bool remote() const { return remote_; }
    void setRemote(bool remote);

signals:
    void remoteChanged();

protected:
    void componentComplete() override;

private:
    bool remote_ = false;
};

} // namespace veltrin::kit
