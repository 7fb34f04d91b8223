/*
 * Finds, for each attached object, the nearest publisher of its kind up the logical tree and
 * caches the value read from it. publish() and unpublish() change an object's own state, then
 * resolve() settles its publisher and path and hands over to refresh(), which stores the value and
 * notifies. A publisher's new value reaches its readers through publishedChanged and refresh()
 * alone; re-parenting or a logical move on a watched path runs resolve() again.
 */
#include "veltrin/ui/scope.h"

#include "veltrin/ui/logical_tree.h"

#include <QHash>
#include <utility>

namespace veltrin {

namespace {

// Which objects have an item on their path: a logical move of that item
// re-resolves them. One connection to the logical tree serves them all.
QHash<const QQuickItem *, QSet<ScopeAttached *>> &pathIndex() {
    static QHash<const QQuickItem *, QSet<ScopeAttached *>> index;
    return index;
}

} // namespace

ScopeAttached::ScopeAttached(QObject *owner) : QObject(owner), item_(qobject_cast<QQuickItem *>(owner)) {
    static const bool followsLogicalTree = [] {
        QObject::connect(LogicalTree::instance(), &LogicalTree::logicalParentChanged, [](QQuickItem *item) {
            const auto it = pathIndex().constFind(item);
            if (it == pathIndex().constEnd()) {
                return;
            }
            // Resolving changes the index.
            const QSet<ScopeAttached *> watchers = *it;
            // An earlier resolve() in this loop may have taken a later watcher off this item's
            // path, or its handlers may have destroyed it, so membership is looked up afresh
            // before the pointer is used.
            for (ScopeAttached *watcher : watchers) {
                if (pathIndex().value(item).contains(watcher)) {
                    watcher->resolve();
                }
            }
        });
        return true;
    }();
    (void)followsLogicalTree;
}

ScopeAttached::~ScopeAttached() {
    // The kind's part is gone already: readers looking up must not take
    // this object for a publisher.
    publishes_ = false;
    unwatchPath();
    setPublisher(nullptr);
    // Readers hold a plain pointer to this object, so they have to be moved off it before it is
    // gone.
    resolveFormerReaders();
}

void ScopeAttached::setPublisher(ScopeAttached *publisher) {
    if (publisher == publisher_) {
        return;
    }
    if (publisher_) {
        publisher_->readers_.remove(this);
    }
    publisher_ = publisher;
    if (publisher_) {
        publisher_->readers_.insert(this);
    }
}

// The own value is stored before anyone is told, since readers take it through current(). Only the
// first publish walks the subtree, because readers there may still be bound to a farther
// publisher; later ones find them already in readers_.
void ScopeAttached::publish(const QVariant &value) {
    const bool wasPublishing = publishes_;
    publishes_ = true;
    own_ = value;
    resolve();
    if (!wasPublishing) {
        resolveReadersBelow();
    }
    // Readers that found this publisher refresh their value.
    emit publishedChanged();
}

void ScopeAttached::unpublish() {
    if (!publishes_) {
        return;
    }
    publishes_ = false;
    own_ = QVariant();
    resolve();
    resolveFormerReaders();
    emit publishedChanged();
}

// Works on a copy, as setPublisher() edits readers_. All readers are detached before the first one
// resolves, so none still points here while another's change signal runs handlers.
void ScopeAttached::resolveFormerReaders() {
    const QSet<ScopeAttached *> former = readers_;
    for (ScopeAttached *reader : former) {
        reader->setPublisher(nullptr);
    }
    for (ScopeAttached *reader : former) {
        reader->resolve();
    }
}

void ScopeAttached::resolveReadersBelow() {
    if (!item_) {
        return;
    }
    // Collected first and resolved after the walk, because resolving can run handlers that change
    // the tree. Below this item, a reader above a nearer publisher is collected, while one beneath
    // that publisher is not reached.
    QList<ScopeAttached *> found;
    QList<QQuickItem *> pending{item_};
    while (!pending.isEmpty()) {
        QQuickItem *node = pending.takeLast();
        const auto visit = [&](QQuickItem *child) {
            ScopeAttached *object = existingOn(child);
            if (object && object->publishes()) {
                // Its subtree reads it or a publisher below it.
                return;
            }
            if (object) {
                found.append(object);
            }
            pending.append(child);
        };
        for (QQuickItem *child : node->childItems()) {
            // Drawn here but logically elsewhere: not in this subtree.
            if (logicalParent(child) == node) {
                visit(child);
            }
        }
        for (QQuickItem *child : logicalChildren(node)) {
            visit(child);
        }
    }
    for (ScopeAttached *reader : found) {
        reader->resolve();
    }
}

void ScopeAttached::unwatchPath() {
    for (const auto &connection : watched_) {
        disconnect(connection);
    }
    watched_.clear();
    auto &index = pathIndex();
    // The steps are only keys here and are not dereferenced. Emptied entries are erased so the
    // index holds just the items still on some path.
    for (QQuickItem *step : std::as_const(path_)) {
        auto it = index.find(step);
        if (it != index.end()) {
            it->remove(this);
            if (it->isEmpty()) {
                index.erase(it);
            }
        }
    }
    path_.clear();
}

// Needs setPublisher() to have run already, as it connects to publisher_.
void ScopeAttached::watchPath(QList<QQuickItem *> path) {
    unwatchPath();
    path_ = std::move(path);
    if (publisher_) {
        watched_.append(connect(publisher_, &ScopeAttached::publishedChanged, this, &ScopeAttached::refresh));
    }
    // Any re-parenting or logical move on the way up to the publisher (or to
    // the root) can change which publisher is nearest.
    auto &index = pathIndex();
    for (QQuickItem *step : std::as_const(path_)) {
        watched_.append(connect(step, &QQuickItem::parentChanged, this, &ScopeAttached::resolve));
        index[step].insert(this);
    }
}

void ScopeAttached::resolve() {
    if (publishes_) {
        // Its own value holds whatever lies above: a publisher watches no
        // path (it resolves again when it stops publishing).
        unwatchPath();
        setPublisher(nullptr);
    } else {
        ScopeAttached *publisher = nullptr;
        QList<QQuickItem *> path;
        // The path starts with the own item, whose re-parenting matters too, and stops short of
        // the publisher. For a reader on C inside B inside a publishing A it is C, B; moving A
        // leaves A nearest. An owner that is no item gives an empty path and the fallback.
        for (QQuickItem *step = item_; step; step = logicalParent(step)) {
            if (step != item_) {
                ScopeAttached *candidate = existingOn(step);
                if (candidate && candidate->publishes()) {
                    publisher = candidate;
                    break;
                }
            }
            path.append(step);
        }
        if (publisher != publisher_ || path != path_) {
            setPublisher(publisher);
            watchPath(std::move(path));
        }
    }
    refresh();
}

void ScopeAttached::refresh() {
    const QVariant next = publishes_ ? own_ : (publisher_ ? publisher_->current() : fallback());
    const QVariant previous = current_;
    current_ = next;
    // The first result comes from the constructor and is only stored: there is no earlier value to
    // compare it with.
    if (!resolvedOnce_) {
        resolvedOnce_ = true;
        return;
    }
    if (updateShouldNotify(previous, next)) {
        notifyDependants();
    }
}

// Resolving has to wait for this constructor: during the base one, the overrides of existingOn()
// and fallback() cannot be reached yet.
SurfaceScope::SurfaceScope(QObject *owner) : ScopeAttached(owner) { resolve(); }

SurfaceScope::~SurfaceScope() = default;

SurfaceScope *SurfaceScope::qmlAttachedProperties(QObject *object) { return new SurfaceScope(object); }

ScopeAttached *SurfaceScope::existingOn(QQuickItem *item) const {
    // Passing false keeps the lookup from creating an attached object on every ancestor it passes.
    return qobject_cast<SurfaceScope *>(qmlAttachedPropertiesObject<SurfaceScope>(item, false));
}

// False withdraws the flag instead of publishing false, so it does not mask an outer scope: inside
// an active item, isIn() stays true here and below.
void BooleanScope::setActive(bool active) {
    if (active == publishes()) {
        return;
    }
    if (active) {
        publish(true);
    } else {
        unpublish();
    }
    emit activeChanged();
}

ElevatedSurface::ElevatedSurface(QObject *owner) : BooleanScope(owner) { resolve(); }

ElevatedSurface::~ElevatedSurface() = default;

ElevatedSurface *ElevatedSurface::qmlAttachedProperties(QObject *object) { return new ElevatedSurface(object); }

ScopeAttached *ElevatedSurface::existingOn(QQuickItem *item) const {
    return qobject_cast<ElevatedSurface *>(qmlAttachedPropertiesObject<ElevatedSurface>(item, false));
}

} // namespace veltrin
