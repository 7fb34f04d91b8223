#pragma once

// Inherited scopes: a value an item publishes to its whole subtree, read by
// any descendant as the value of the nearest ancestor that publishes one.
// In QML the scope is an attached type: `SurfaceScope.level: ...` on an
// item publishes, `SurfaceScope.level` read anywhere below resolves. The
// tree is the logical one (logicalParent: content drawn elsewhere reads
// where it belongs). A reader re-resolves when an item on its path to the
// publisher is re-parented or logically moved, and it is told of a new
// value only when updateShouldNotify says so.
//
// Cost: each publisher keeps its readers. A new publisher walks only its
// own subtree (stopping at nearer publishers) for the readers that now
// find it; a publisher that stops or is destroyed re-resolves only its
// former readers. Nothing walks every object of a kind.

#include "veltrin/ui/color_scheme.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QVariant>
#include <QtQml/qqml.h>

namespace veltrin {

class ScopeAttached : public QObject {
    Q_OBJECT
public:
    ~ScopeAttached() override;
    QQuickItem *item() const { return item_; }
    bool publishes() const { return publishes_; }

signals:
    // A publisher's own value changed (dependants re-read it).
    void publishedChanged();

protected:
    explicit ScopeAttached(QObject *owner);

    // Publishes `value` from this item (or stops publishing).
    void publish(const QVariant &value);
    void unpublish();
    // The effective value: the own one when publishing, else the nearest
    // publisher's above, else fallback().
    QVariant current() const { return current_; }

    virtual QVariant fallback() const = 0;
    virtual bool updateShouldNotify(const QVariant &previous, const QVariant &next) const { return previous != next; }
    // The attached object of this kind on `item`, when one exists (never
    // creates one).
    virtual ScopeAttached *existingOn(QQuickItem *item) const = 0;
    // Emits the typed change signal.
    virtual void notifyDependants() = 0;
    // Finds the nearest publisher again (the path changed).
    void resolve();

private:
    // Takes the value from the publisher found (its value changed).
    void refresh();
    void watchPath(QList<QQuickItem *> path);
    void unwatchPath();
    void setPublisher(ScopeAttached *publisher);
    // A publisher came: the readers in this item's logical subtree that no
    // nearer publisher covers re-resolve (they now find this one).
    void resolveReadersBelow();
    // This publisher went: every reader that found it re-resolves.
    void resolveFormerReaders();

    QQuickItem *item_;
    bool publishes_ = false;
    QVariant own_;
    QVariant current_;
    // The nearest publisher above (none while publishing) and, on a
    // publisher, the objects that found it; kept in step by setPublisher.
    ScopeAttached *publisher_ = nullptr;
    QSet<ScopeAttached *> readers_;
    QList<QMetaObject::Connection> watched_;
    // The items on the path (this item up to the publisher, exclusive)
    // whose logical parent matters.
    QList<QQuickItem *> path_;
    bool resolvedOnce_ = false;
};

// A scope whose value is a flag: `<Scope>.active: true` on an item publishes
// it to the subtree (false stops publishing), and `isIn()` below tells
// whether such an item is above. The marker scopes derive from it, so a new
// one only names its kind and how its readers hear of a change.
class BooleanScope : public ScopeAttached {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool active READ publishes WRITE setActive NOTIFY activeChanged)

public:
    void setActive(bool active);
    bool isIn() const { return current().toBool(); }

signals:
    void activeChanged();

protected:
    explicit BooleanScope(QObject *owner) : ScopeAttached(owner) {}
    QVariant fallback() const override { return false; }
};

// The surface level a subtree stands on (page, card, block, inset); page
// when no scope is above. Dependants hear of a change only when the level
// really changes.
class SurfaceScope : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("SurfaceScope is an attached type")
    QML_ATTACHED(veltrin::SurfaceScope)
    Q_PROPERTY(Level level READ level WRITE setLevel RESET resetLevel NOTIFY levelChanged)
    Q_PROPERTY(Level raisedLevel READ raisedLevel NOTIFY levelChanged)
public:
    enum Level { Page, Card, Block, Inset };
    Q_ENUM(Level)

    explicit SurfaceScope(QObject *owner);
    ~SurfaceScope() override;
    static SurfaceScope *qmlAttachedProperties(QObject *object);

    Level level() const { return Level(current().toInt()); }
    void setLevel(Level level) { publish(int(level)); }
    void resetLevel() { unpublish(); }
    Level raisedLevel() const { return Level(int(raisedSurfaceLevel(color::SurfaceLevel(level())))); }

signals:
    void levelChanged();

protected:
    QVariant fallback() const override { return int(Page); }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit levelChanged(); }
};

// The marker overlays (sheets, side sheets, popups) put around their
// content: `ElevatedSurface.active: true` publishes; `ElevatedSurface.isIn`
// below tells whether such a marker is above. Looked up without a
// dependency: the marker never notifies (updateShouldNotify is false);
// reading again gives the current answer, but nothing rebuilds on a change.
class ElevatedSurface : public veltrin::BooleanScope {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ElevatedSurface is an attached type")
    QML_ATTACHED(veltrin::ElevatedSurface)
    Q_PROPERTY(bool isIn READ isIn NOTIFY isInChanged)
public:
    explicit ElevatedSurface(QObject *owner);
    ~ElevatedSurface() override;
    static ElevatedSurface *qmlAttachedProperties(QObject *object);

signals:
    // Declared for QML; never emitted.
    void isInChanged();

protected:
    bool updateShouldNotify(const QVariant &, const QVariant &) const override { return false; }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit isInChanged(); }
};

} // namespace veltrin
