#pragma once

// Inherited scopes: a value an item publishes to its whole subtree, read by
// any descendant as the value of the nearest ancestor that publishes one.
// In QML the scope is an attached type: `SurfaceScope.level: ...` on an
// item publishes, `SurfaceScope.level` read anywhere below resolves. A
// reader re-resolves when an item on its path to the publisher is
// re-parented or when a publisher appears or disappears above it, and it is
// told of a new value only when updateShouldNotify says so.

#include "veltrin/ui/color_scheme.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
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
    // Re-resolves every reader of this kind (a publisher came or went).
    virtual void resolveAllOfKind() = 0;

    void resolve();

private:
    void watchPath();

    QQuickItem *item_;
    bool publishes_ = false;
    QVariant own_;
    QVariant current_;
    QPointer<ScopeAttached> publisher_;
    QList<QMetaObject::Connection> watched_;
    bool resolvedOnce_ = false;
};

// Registry helper for one kind of scope: tracks its live attached objects so
// that a publisher appearing or leaving re-resolves the readers.
template <typename T> class ScopeKind {
public:
    static QList<T *> &live() {
        static QList<T *> objects;
        return objects;
    }
    static void resolveAll() {
        const auto objects = live();
        for (T *object : objects) {
            object->resolveNow();
        }
    }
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
    void resolveNow() { resolve(); }

signals:
    void levelChanged();

protected:
    QVariant fallback() const override { return int(Page); }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit levelChanged(); }
    void resolveAllOfKind() override { ScopeKind<SurfaceScope>::resolveAll(); }
};

// The marker overlays (sheets, side sheets, popups) put around their
// content: `ElevatedSurface.active: true` publishes; `ElevatedSurface.isIn`
// below tells whether such a marker is above. Looked up without a
// dependency: the marker never notifies (updateShouldNotify is false);
// reading again gives the current answer, but nothing rebuilds on a change.
class ElevatedSurface : public BooleanScope {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ElevatedSurface is an attached type")
    QML_ATTACHED(veltrin::ElevatedSurface)
    Q_PROPERTY(bool isIn READ isIn NOTIFY isInChanged)
public:
    explicit ElevatedSurface(QObject *owner);
    ~ElevatedSurface() override;
    static ElevatedSurface *qmlAttachedProperties(QObject *object);

    void resolveNow() { resolve(); }

signals:
    // Declared for QML; never emitted.
    void isInChanged();

protected:
    bool updateShouldNotify(const QVariant &, const QVariant &) const override { return false; }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit isInChanged(); }
    void resolveAllOfKind() override { ScopeKind<ElevatedSurface>::resolveAll(); }
};

} // namespace veltrin
