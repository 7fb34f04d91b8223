/*
 * Decides which state container a view object reads, and makes the child containers that editors
 * draft in. A reader asks CellScope, which finds the nearest item, takes the container published
 * at or above it, and falls back to the installed one. DraftScope publishes on its own attached
 * scope a child container seeded for one cell, and builds it again whenever its cell or seed
 * changes. Containers travel as shared pointers, so a reader can finish with an old one after a
 * newer one has been published.
 */
#include "veltrin/bind/cell_scope.h"

#include "veltrin/bind/cell_registry.h"
#include "veltrin/common/logger.h"

#include <QQmlInfo>

namespace veltrin::bind {

namespace {

// The installed container as a reference that does not own it.
ContainerRef installedRef() {
    // The aliasing constructor over an empty shared_ptr gives a reference that tests true and
    // points at the container, but has no count and deletes nothing. Whoever installed the
    // container must keep it alive.
    StateContainer *installed = installedContainer();
    return installed ? ContainerRef(std::shared_ptr<void>(), installed) : ContainerRef();
}

// Starts with `object` itself and climbs QObject parents, so a plain object declared inside an
// item finds that item. Null gives null.
QQuickItem *nearestItem(QObject *object) {
    for (QObject *step = object; step; step = step->parent()) {
        if (auto *item = qobject_cast<QQuickItem *>(step))
            return item;
    }
    return nullptr;
}

} // namespace

CellScope::CellScope(QObject *owner) : ScopeAttached(owner) { resolve(); }

CellScope::~CellScope() = default;

CellScope *CellScope::qmlAttachedProperties(QObject *object) { return new CellScope(object); }

// Passing false looks the scope up without making one, so a walk over the items leaves no scopes
// behind.
ScopeAttached *CellScope::existingOn(QQuickItem *item) const {
    return qobject_cast<CellScope *>(qmlAttachedPropertiesObject<CellScope>(item, false));
}

// An invalid current() means that nothing above publishes, because fallback() returns an empty
// variant.
ContainerRef CellScope::container() const {
    const QVariant scoped = current();
    return scoped.isValid() ? scoped.value<ScopedContainer>().container : installedRef();
}

void CellScope::publishContainer(ContainerRef container) {
    publish(QVariant::fromValue(ScopedContainer{std::move(container)}));
}

CellScope *CellScope::of(QObject *object) {
    QQuickItem *item = nearestItem(object);
    // Passing true makes the scope when it is missing: the caller needs an object whose
    // containerChanged it can follow, even if no scope supplies a container yet.
    return item ? qobject_cast<CellScope *>(qmlAttachedPropertiesObject<CellScope>(item, true)) : nullptr;
}

ContainerRef CellScope::containerFor(QObject *object) {
    CellScope *scope = of(object);
    return scope ? scope->container() : installedRef();
}

DraftScope::DraftScope(QQuickItem *parent) : QQuickItem(parent) {}

DraftScope::~DraftScope() = default;

void DraftScope::setCell(const QString &cell) {
    if (cell_ == cell)
        return;
    cell_ = cell;
    emit cellChanged();
    rebuild();
}

void DraftScope::setSeed(const QVariant &seed) {
    // Validity is compared as well, so going from no seed to a set one that compares equal still
    // starts a new draft.
    if (seed_ == seed && seed_.isValid() == seed.isValid())
        return;
    seed_ = seed;
    emit seedChanged();
    rebuild();
}

void DraftScope::setError(const QString &error) {
    // Comes before the comparison, so a rebuild that fails again for the same reason is logged
    // again, though errorChanged is not emitted.
    if (!error.isEmpty())
        qmlWarning(this) << error;
    if (error_ == error)
        return;
    error_ = error;
    emit errorChanged();
}

// Built as soon as the cell is known (before any reader below completes,
// so none of them reads the unseeded cell); a seed set after it builds
// again.
void DraftScope::rebuild() {
    auto *scope = qobject_cast<CellScope *>(qmlAttachedPropertiesObject<CellScope>(this, true));
    // No cell means no draft and is not an error.
    if (cell_.isEmpty()) {
        scope->stopPublishing();
        setError(QString());
        return;
    }
    const CellEntry *entry = cellRegistry().find(cell_);
    // The scope above this item (this item's own publishes).
    const ContainerRef parent = CellScope::containerFor(parentItem() ? parentItem() : this->parent());
    QString error;
    // An entry without `seed` was not registered through addScoped, so it cannot be overridden and
    // is reported like an unknown name.
    if (!entry || !entry->seed)
        error = QStringLiteral("no scoped cell named ") + cell_;
    else if (!parent)
        error = QStringLiteral("no state container installed");
    if (!error.isEmpty()) {
        // Withdraws the former draft too; readers would otherwise go on editing the previous
        // cell's container.
        scope->stopPublishing();
        setError(error);
        return;
    }
    try {
        // The seed is converted before the child exists, so one that throws leaves nothing to undo
        // but the publishing.
        CellOverride seeded = entry->seed(seed_);
        // The parent lives while the child does: the child holds it.
        auto *child = new StateContainer(*parent, {std::move(seeded)});
        // The deleter's copy of `parent` is released only after `delete gone` has run, so the
        // child is destroyed while its parent is still there. This also holds when a reader drops
        // the last reference long after this item is gone.
        scope->publishContainer(ContainerRef(child, [parent](StateContainer *gone) { delete gone; }));
        setError(QString());
    } catch (const std::exception &failure) {
        scope->stopPublishing();
        setError(cell_ + QStringLiteral(": ") + compactError(failure));
    }
}

} // namespace veltrin::bind
