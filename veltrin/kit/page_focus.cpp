/*
 * Collects the focusable items of a QQuickItem tree, picks one by reading order or by rectangle
 * geometry, and gives it focus. Tab is caught by an event filter on the window and goes through
 * readingOrder(); arrows reach the group as key events its subtree ignored and go through
 * nearestInDirection(); both paths end in focusAndReveal(). Candidates are gathered anew for every
 * move, so nothing has to be invalidated when items appear or hide. Apart from that, one shared
 * tracker holds a flag set by keys and cleared by pointer presses; it filters application events
 * only while adapters are attached, so each attach() needs its detach().
 */
#include "veltrin/kit/page_focus.h"

#include "veltrin/kit/scopes.h"

#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QQmlEngine>
#include <algorithm>
#include <cmath>

namespace veltrin::kit {

using traversal::Direction;

namespace {

// Qt's isVisible() and isEnabled() already include the ancestors' state, so a control inside a
// hidden or disabled parent fails here without a walk up the tree.
bool focusable(QQuickItem *item) { return item->activeFocusOnTab() && item->isVisible() && item->isEnabled(); }

bool isScope(QQuickItem *item) { return item->flags() & QQuickItem::ItemIsFocusScope; }

// A page that is not shown: nothing in it takes focus.
bool inactivePage(QQuickItem *item) {
    // The type is tested first: isActiveOf() attaches a reader to an item that has none, and this
    // runs for the visible items a search visits.
    return qobject_cast<PageFocusScope *>(item) && !PageActivityScope::isActiveOf(item);
}

QRectF rectIn(QQuickItem *item, QQuickItem *space) { return item->mapRectToItem(space, item->boundingRect()); }

// The focusable controls below `item`, skipping inactive pages.
void collect(QQuickItem *item, QList<QQuickItem *> &out) {
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible() || inactivePage(child)) {
            continue;
        }
        if (focusable(child)) {
            out.append(child);
        }
        collect(child, out);
    }
}

bool isAncestor(QQuickItem *ancestor, QQuickItem *item) {
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        if (p == ancestor) {
            return true;
        }
    }
    return false;
}

// The units of one level in reading order: a focus scope (a page, the
// sidebar) is one unit whose own order follows it; a focusable control is
// one; other items are transparent.
void units(QQuickItem *item, QQuickItem *space, QList<QQuickItem *> &out) {
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible() || inactivePage(child)) {
            continue;
        }
        // Stopping here keeps a unit's contents together: ordered() sorts the units of this level
        // and then descends into each, so a page's controls cannot be mixed with those of the
        // sidebar beside it at the same height.
        if (isScope(child) || focusable(child)) {
            out.append(child);
        } else {
            units(child, space, out);
        }
    }
}

void ordered(QQuickItem *level, QQuickItem *space, QList<QQuickItem *> &out) {
    QList<QQuickItem *> found;
    units(level, space, found);
    // Top to bottom, then in the layout direction.
    const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    // Tops are compared rounded so that fractions of a pixel do not break up a row: tops of 9.8
    // and 10.2 both round to 10 and the horizontal edge decides. Equal items keep their tree order
    // because the sort is stable.
    std::stable_sort(found.begin(), found.end(), [&](QQuickItem *a, QQuickItem *b) {
        const QRectF ra = rectIn(a, space);
        const QRectF rb = rectIn(b, space);
        if (std::round(ra.top()) != std::round(rb.top())) {
            return ra.top() < rb.top();
        }
        return rtl ? ra.right() > rb.right() : ra.left() < rb.left();
    });
    for (QQuickItem *unit : found) {
        if (focusable(unit)) {
            out.append(unit);
        }
        ordered(unit, space, out);
    }
}

// The nearest focus scope above `item`, no further than `group`.
QQuickItem *enclosingScope(QQuickItem *item, QQuickItem *group) {
    for (QQuickItem *p = item->parentItem(); p && p != group; p = p->parentItem()) {
        if (isScope(p)) {
            return p;
        }
    }
    return group;
}

// Covered: inside an inactive page between the candidate and the searched
// scope.
bool uncovered(QQuickItem *candidate, QQuickItem *searched) {
    for (QQuickItem *p = candidate->parentItem(); p; p = p->parentItem()) {
        if (p == searched) {
            return true;
        }
        if (inactivePage(p)) {
            return false;
        }
    }
    return true;
}

// Scrolls every Flickable around `target` so that it shows: only back
// when it is to be kept at the start edge, only on when at the end edge.
void reveal(QQuickItem *target, bool atStart) {
    for (QQuickItem *p = target->parentItem(); p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable")) {
            continue;
        }
        // Measured anew for each Flickable going outward, because scrolling an inner one has
        // already moved the target within the outer ones.
        const QRectF r = target->mapRectToItem(p, target->boundingRect());
        const auto scroll = [&](const char *offset, const char *origin, const char *extent, double size, double start,
                                double end) {
            const double at = p->property(offset).toDouble();
            const double least = p->property(origin).toDouble();
            // With origin 0, extent 800 and size 300 the offset may run from 0 to 500. Content
            // shorter than the view, say 200, would give -100; the max() lifts it to 0, since
            // std::clamp needs its upper bound not below the lower.
            const double most = std::max(least, least + p->property(extent).toDouble() - size);
            double wanted = at;
            if (atStart && start < 0) {
                wanted = at + start;
            } else if (!atStart && end > size) {
                wanted = at + end - size;
            }
            wanted = std::clamp(wanted, least, most);
            if (wanted != at) {
                p->setProperty(offset, wanted);
            }
        };
        scroll("contentY", "originY", "contentHeight", p->height(), r.top(), r.bottom());
        scroll("contentX", "originX", "contentWidth", p->width(), r.left(), r.right());
    }
}

void focusAndReveal(QQuickItem *target, bool backwards) {
    // forceActiveFocus() also focuses the enclosing focus scopes; setFocus() alone would leave
    // focus in the old page when the target is in another scope.
    target->forceActiveFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    reveal(target, backwards);
}

bool isEditableText(QObject *object) {
    if (!object) {
        return false;
    }
    // Asks the object itself instead of testing its class. One that does not answer leaves the
    // values invalid, which read as false, so it counts as not editable.
    QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImReadOnly);
    QCoreApplication::sendEvent(object, &query);
    return query.value(Qt::ImEnabled).toBool() && !query.value(Qt::ImReadOnly).toBool();
}

} // namespace

namespace traversal {

// One pass that keeps the best candidate so far. Going down from a rectangle at (0, 0) sized 100 x
// 20, a candidate at (0, 40) of the same size is 20 along and in band, one at (200, 25) is 5 along
// and out of band: the first wins, as band counts before distance.
int nearestInDirection(const QRectF &r, const QList<QRectF> &candidates, Direction direction) {
    const bool vertical = direction == Direction::up || direction == Direction::down;
    int best = -1;
    double bestAlong = 0;
    double bestAcross = 0;
    bool bestInBand = false;
    for (int i = 0; i < candidates.size(); ++i) {
        const QRectF &c = candidates[i];
        const QPointF centre = c.center();
        bool ahead = false;
        double along = 0;
        switch (direction) {
        case Direction::up:
            ahead = centre.y() <= r.top();
            along = r.top() - c.bottom();
            break;
        case Direction::down:
            // The centre decides, not the near edge, so a slight overlap still counts as ahead.
            // With r.bottom() at 20, a candidate from 18 to 38 has its centre at 28 and an along
            // distance of -2, which is later raised to 0.
            ahead = centre.y() >= r.bottom();
            along = c.top() - r.bottom();
            break;
        case Direction::left:
            ahead = centre.x() <= r.left();
            along = r.left() - c.right();
            break;
        case Direction::right:
            ahead = centre.x() >= r.right();
            along = c.left() - r.right();
            break;
        }
        if (!ahead) {
            continue;
        }
        along = std::max(0.0, along);
        const double across = vertical ? std::abs(centre.x() - r.center().x()) : std::abs(centre.y() - r.center().y());
        const bool inBand =
            vertical ? (c.right() > r.left() && c.left() < r.right()) : (c.bottom() > r.top() && c.top() < r.bottom());
        bool better = false;
        if (best < 0 || inBand != bestInBand) {
            better = best < 0 || inBand;
        } else if (inBand) {
            better = along < bestAlong || (along == bestAlong && across < bestAcross);
        } else {
            better = across < bestAcross || (across == bestAcross && along < bestAlong);
        }
        if (better) {
            best = i;
            bestAlong = along;
            bestAcross = across;
            bestInBand = inBand;
        }
    }
    // Up and down never fall back to a candidate out of band.
    if (best >= 0 && !bestInBand && vertical) {
        return -1;
    }
    return best;
}

} // namespace traversal

PageFocusScope::PageFocusScope(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemIsFocusScope); }

QList<QQuickItem *> PageTraversalPolicy::readingOrder(QQuickItem *group) {
    QList<QQuickItem *> out;
    ordered(group, group, out);
    return out;
}

bool PageTraversalPolicy::next(QQuickItem *group, bool backwards) {
    const QList<QQuickItem *> order = readingOrder(group);
    if (order.isEmpty() || !group->window()) {
        return false;
    }
    QQuickItem *current = group->window()->activeFocusItem();
    qsizetype at = order.indexOf(current);
    if (at < 0) {
        // Focus is outside the order, or nowhere. Of five controls, forwards starts at 4 and lands
        // on (4 + 1) % 5 = 0, the first; backwards starts at 0 and lands on (0 + 4) % 5 = 4, the
        // last.
        at = backwards ? 0 : order.size() - 1;
    }
    // Adding size - 1 steps back by one without a negative operand, whose remainder would be
    // negative in C++.
    const qsizetype step = backwards ? order.size() - 1 : 1;
    QQuickItem *target = order[(at + step) % order.size()];
    focusAndReveal(target, backwards);
    return target != current;
}

bool PageTraversalPolicy::inDirection(QQuickItem *group, Direction direction) {
    QQuickItem *current = group->window() ? group->window()->activeFocusItem() : nullptr;
    // Geometry needs a starting rectangle, so unlike next() this does nothing unless an item
    // strictly below the group has focus.
    if (!current || !isAncestor(group, current)) {
        return false;
    }
    const QRectF from = rectIn(current, group);
    const auto pick = [&](const QList<QQuickItem *> &candidates) -> QQuickItem * {
        QList<QRectF> rects;
        for (QQuickItem *c : candidates) {
            rects.append(rectIn(c, group));
        }
        const int i = traversal::nearestInDirection(from, rects, direction);
        return i < 0 ? nullptr : candidates[i];
    };
    // Inside the current scope first.
    QQuickItem *scope = enclosingScope(current, group);
    QList<QQuickItem *> inside;
    collect(scope, inside);
    inside.removeAll(current);
    QQuickItem *target = pick(inside);
    // Then outward, scope by scope, never inside the current one.
    for (QQuickItem *searched = scope == group ? nullptr : enclosingScope(scope, group); !target && searched;
         searched = searched == group ? nullptr : enclosingScope(searched, group)) {
        QList<QQuickItem *> outside;
        collect(searched, outside);
        outside.removeIf([&](QQuickItem *c) {
            // Left out are the scope focus is in, its contents, which were searched first, and
            // controls that contain that scope.
            return c == scope || isAncestor(scope, c) || isAncestor(c, scope) || !uncovered(c, searched);
        });
        target = pick(outside);
    }
    if (!target) {
        return false;
    }
    focusAndReveal(target, direction == Direction::up || direction == Direction::left);
    return true;
}

PageTraversalGroup::PageTraversalGroup(QQuickItem *parent) : QQuickItem(parent) {}

void PageTraversalGroup::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        // The old window loses the filter before the new one gets it, so only one window is
        // watched at a time; the new window is null when the group leaves the scene.
        if (filtered_) {
            filtered_->removeEventFilter(this);
        }
        filtered_ = data.window;
        if (filtered_) {
            filtered_->installEventFilter(this);
        }
    }
}

bool PageTraversalGroup::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress || watched != filtered_) {
        return false;
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) {
        return false;
    }
    QQuickItem *current = filtered_->activeFocusItem();
    if (current != this && !isAncestor(this, current)) {
        return false;
    }
    // Shift+Tab may arrive as Backtab or as Tab with Shift held. The event is consumed even when
    // focus did not move, so Qt's own Tab handling does not run after this.
    PageTraversalPolicy::next(this, key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
    return true;
}

void PageTraversalGroup::keyPressEvent(QKeyEvent *event) {
    Direction direction;
    switch (event->key()) {
    case Qt::Key_Up:
        direction = Direction::up;
        break;
    case Qt::Key_Down:
        direction = Direction::down;
        break;
    case Qt::Key_Left:
        direction = Direction::left;
        break;
    case Qt::Key_Right:
        direction = Direction::right;
        break;
    default:
        event->ignore();
        return;
    }
    // In an editor the arrows move the caret, never focus.
    if (window() && isEditableText(window()->activeFocusItem())) {
        event->ignore();
        return;
    }
    // At an edge with nothing beyond, focus stays and the key ends here.
    PageTraversalPolicy::inDirection(this, direction);
    event->accept();
}

FocusMovedByKey *FocusMovedByKey::instance() {
    static FocusMovedByKey *const tracker = new FocusMovedByKey(nullptr);
    return tracker;
}

FocusMovedByKey *FocusMovedByKey::create(QQmlEngine *, QJSEngine *) {
    // Without this the QML engine would own the object that create() returns and delete it on
    // shutdown, leaving instance() with a dangling pointer.
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

void FocusMovedByKey::attach() {
    if (attached_++ == 0 && qApp) {
        qApp->installEventFilter(this);
    }
}

void FocusMovedByKey::detach() {
    if (attached_ == 0) {
        return;
    }
    if (--attached_ == 0) {
        if (qApp) {
            qApp->removeEventFilter(this);
        }
        moved_ = false;
    }
}

void FocusMovedByKey::setMoved(bool moved) {
    if (moved != moved_) {
        moved_ = moved;
        emit movedChanged();
    }
}

bool FocusMovedByKey::eventFilter(QObject *watched, QEvent *event) {
    // The application filter sees an event once per receiver on its way
    // (window, items): only the window's copy counts.
    if (!qobject_cast<QWindow *>(watched)) {
        return false;
    }
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (moved_) {
            break;
        }
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
        const bool select = key == Qt::Key_Select || key == Qt::Key_Enter || key == Qt::Key_Return;
        const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
        // Tab and select keys count even in an editor, where arrows only move the caret. This runs
        // before the window handles the key, so the flag is already set when focus moves, and is
        // set even if it then does not move.
        if (tab || select || (arrow && !isEditableText(QGuiApplication::focusObject()))) {
            setMoved(true);
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        setMoved(false);
        break;
    default:
        break;
    }
    return false;
}

// resolve() is called from this body because in the base constructor virtual calls would not yet
// reach this class's overrides.
RemoteFocusScope::RemoteFocusScope(QObject *owner) : ScopeAttached(owner) { resolve(); }
RemoteFocusScope *RemoteFocusScope::qmlAttachedProperties(QObject *object) { return new RemoteFocusScope(object); }
ScopeAttached *RemoteFocusScope::existingOn(QQuickItem *item) const {
    return qobject_cast<RemoteFocusScope *>(qmlAttachedPropertiesObject<RemoteFocusScope>(item, false));
}
bool RemoteFocusScope::isEnabledOf(QQuickItem *item) {
    auto *reader =
        item ? qobject_cast<RemoteFocusScope *>(qmlAttachedPropertiesObject<RemoteFocusScope>(item, true)) : nullptr;
    return reader && reader->enabled();
}

namespace {
RemoteFocusScope *scopeOn(RemoteFocusAdapter *adapter) {
    return qobject_cast<RemoteFocusScope *>(qmlAttachedPropertiesObject<RemoteFocusScope>(adapter, true));
}
} // namespace

RemoteFocusAdapter::RemoteFocusAdapter(QQuickItem *parent) : QQuickItem(parent) {
    FocusMovedByKey::instance()->attach();
}

void RemoteFocusAdapter::componentComplete() {
    QQuickItem::componentComplete();
    // Published even when off: a nearer adapter overrides an outer one.
    // (Not from the constructor: the engine sets up the item's attached
    // objects only after it.)
    scopeOn(this)->setPublished(remote_);
}

RemoteFocusAdapter::~RemoteFocusAdapter() { FocusMovedByKey::instance()->detach(); }

void RemoteFocusAdapter::setRemote(bool remote) {
    if (remote != remote_) {
        remote_ = remote;
        // Before completion the value is only stored; componentComplete() publishes it once the
        // item's initial properties are set.
        if (isComponentComplete()) {
            scopeOn(this)->setPublished(remote_);
        }
        emit remoteChanged();
    }
}

} // namespace veltrin::kit
