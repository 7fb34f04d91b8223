/*
 * Turns the pointer drag of a list row into at most one move request, and supplies the attached
 * scopes, the slot morph and the list model around it. A drag starts by recording the row's place
 * and the pointer; pointer updates and clock ticks then both recompute the offset and target from
 * those records, and ending it clears the state before reporting. Rows are never moved here during
 * a drag: their displacement is only computed for whoever asks. The drag does not touch the model
 * either, it emits a request that its owner carries out.
 */
#include "veltrin/controls/sortable.h"

#include "veltrin/kit/motion.h"
#include "veltrin/ui/simulation.h"

#include <QQmlEngine>
#include <algorithm>
#include <cmath>

namespace veltrin::controls {

namespace {

// Looks without creating: null when the item has no such attached object.
template <typename T> ScopeAttached *attachedOn(QQuickItem *item) {
    return qobject_cast<T *>(qmlAttachedPropertiesObject<T>(item, false));
}

// Reads by property name, so the view can be any item with these properties; a null object or an
// absent property counts as 0.
double number(const QObject *object, const char *name) { return object ? object->property(name).toDouble() : 0; }

// The drag of the list `item` stands in: a ReorderDrag among the children
// of an ancestor, driving that ancestor or its parent (a Flickable keeps
// its declared children in its content item).
ReorderDrag *dragAbove(QQuickItem *item) {
    // The search starts at the item itself and goes outwards, so the nearest matching drag wins. A
    // drag whose view is unrelated to the ancestor is passed over.
    for (QQuickItem *at = item; at; at = at->parentItem()) {
        for (QObject *child : at->children()) {
            auto *drag = qobject_cast<ReorderDrag *>(child);
            if (drag && drag->view() && (drag->view() == at || drag->view() == at->parentItem())) {
                return drag;
            }
        }
    }
    return nullptr;
}

} // namespace

SortModeScope::SortModeScope(QObject *owner) : ScopeAttached(owner) { resolve(); }
SortModeScope *SortModeScope::qmlAttachedProperties(QObject *object) { return new SortModeScope(object); }
ScopeAttached *SortModeScope::existingOn(QQuickItem *item) const { return attachedOn<SortModeScope>(item); }

// ------------------------------------------------------------ slot morph

void SortSlotProgress::setValue(double value) {
    if (value_ == value) {
        return;
    }
    value_ = value;
    emit changed();
}

void SortSlotProgress::setSorting(bool sorting) {
    if (sorting_ == sorting) {
        return;
    }
    sorting_ = sorting;
    emit changed();
}

double SortSlotProgress::widthProgress() const {
    using kit::Curves;
    // Entering, the width is done at value 0.5. Leaving, the value runs from 1 to 0: the width
    // holds until 0.8 and is back at the trailing's by 0.2.
    return sorting_ ? Curves::interval(0.0, 0.5, Curves::EaseOutCubic, value_)
                    : 1 - Curves::interval(0.2, 0.8, Curves::EaseInOutCubic, 1 - value_);
}

double SortSlotProgress::trailingScale() const {
    using kit::Curves;
    // Entering, the trailing control is gone by value 0.2; leaving, it grows back from value 0.6
    // down and overshoots its full size before settling.
    return sorting_ ? 1 - Curves::interval(0.0, 0.2, Curves::EaseIn, value_)
                    : Curves::interval(0.4, 1.0, Curves::EaseOutBack, 1 - value_);
}

double SortSlotProgress::handleProgress() const {
    using kit::Curves;
    if (!sorting_) {
        // Leaving, the handle is fully out once the value has fallen to 0.55.
        return Curves::interval(0.55, 1.0, Curves::EaseOut, value_);
    }
    // The handle springs in (350 ms, bounce 0.55) over the 650 ms of the
    // entrance, overshooting before it ends exactly at 1.
    static const SpringCurve spring(SpringDescription::withDurationAndBounce(0.35, 0.55), 0.65);
    return value_ <= 0 ? 0 : value_ >= 1 ? 1 : spring.transform(value_);
}

// ------------------------------------------------------------ sortable row

SortableItem::SortableItem(QObject *owner) : ScopeAttached(owner) { resolve(); }
SortableItem *SortableItem::qmlAttachedProperties(QObject *object) { return new SortableItem(object); }
ScopeAttached *SortableItem::existingOn(QQuickItem *item) const { return attachedOn<SortableItem>(item); }

// The published value is a list of index, drag and row, in that order. The size check tells it
// from the empty fallback, which yields -1.
int SortableItem::index() const {
    const QVariantList row = current().toList();
    return row.size() == 3 ? row.at(0).toInt() : -1;
}

ReorderDrag *SortableItem::list() const {
    const QVariantList row = current().toList();
    return row.size() == 3 ? qobject_cast<ReorderDrag *>(row.at(1).value<QObject *>()) : nullptr;
}

QQuickItem *SortableItem::row() const {
    const QVariantList row = current().toList();
    return row.size() == 3 ? qobject_cast<QQuickItem *>(row.at(2).value<QObject *>()) : nullptr;
}

void SortableItem::setIndex(int index) {
    // The flag keeps the connection single over repeated calls; while there is no item it stays
    // false, so a later call tries again.
    if (!watchingParent_ && item()) {
        // A delegate gets its index before its place in the list: the
        // list's drag is found again once the row has its parent.
        watchingParent_ = true;
        connect(item(), &QQuickItem::parentChanged, this, &SortableItem::publishRow);
    }
    ownIndex_ = index;
    publishRow();
}

void SortableItem::setList(ReorderDrag *list) {
    ownList_ = list;
    publishRow();
}

void SortableItem::publishRow() {
    if (ownIndex_ < 0) {
        unpublish();
        return;
    }
    // A list set explicitly wins over the search. Once it is cleared or destroyed, the next
    // publish searches the ancestors again.
    ReorderDrag *list = ownList_ ? ownList_.data() : dragAbove(item());
    publish(QVariantList{ownIndex_, QVariant::fromValue<QObject *>(list), QVariant::fromValue<QObject *>(item())});
}

// ------------------------------------------------------------------- drag

ReorderDrag::ReorderDrag(QQuickItem *parent) : QQuickItem(parent) {}

ReorderDrag::~ReorderDrag() { setTicking(false); }

void ReorderDrag::setView(QQuickItem *view) {
    if (view_ == view) {
        return;
    }
    // The recorded positions belong to the old view, so a running drag ends before the view
    // changes.
    cancel();
    view_ = view;
    emit viewChanged();
}

void ReorderDrag::setCount(int count) {
    if (count_ == count) {
        return;
    }
    count_ = count;
    emit countChanged();
}

void ReorderDrag::setVelocityScalar(double scalar) {
    if (velocityScalar_ == scalar) {
        return;
    }
    velocityScalar_ = scalar;
    emit velocityScalarChanged();
}

double ReorderDrag::contentY() const { return number(view_, "contentY"); }

void ReorderDrag::begin(int index, QQuickItem *row, QPointF scenePoint) {
    // A second begin during a drag is ignored, and the first drag goes on.
    if (!view_ || !row || index < 0 || index >= count_ || active()) {
        return;
    }
    row_ = row;
    from_ = index;
    target_ = index;
    rowY_ = row->y();
    rowHeight_ = row->height();
    extent_ = rowHeight_ + number(view_, "spacing");
    pointer_ = view_->mapFromScene(scenePoint);
    // The pointer and the scroll position are kept apart, so that scrolling under a still pointer
    // also counts as movement.
    pressViewY_ = pointer_.y();
    pressContentY_ = contentY();
    offset_ = 0;
    lastTick_ = -1;
    emit stateChanged();
    emit targetChanged();
    emit offsetChanged();
}

void ReorderDrag::update(QPointF scenePoint) {
    if (!active() || !view_) {
        return;
    }
    pointer_ = view_->mapFromScene(scenePoint);
    follow();
    // The clock runs only while the row reaches past an edge; moving it back inside stops the
    // scroll.
    setTicking(overlap() != 0);
}

void ReorderDrag::follow() {
    // Pressed at view y 100 with contentY 200, now at 130 with contentY 250: the offset is 380 -
    // 300 = 80.
    const double offset = (pointer_.y() + contentY()) - (pressViewY_ + pressContentY_);
    if (offset != offset_) {
        offset_ = offset;
        emit offsetChanged();
    }
    // The row whose place the lifted row's centre covers; past the ends,
    // the first or the last.
    const double centre = rowY_ + offset_ + rowHeight_ / 2;
    // Stays -1 if the call fails, and is then handled like a point that hits no row.
    int target = -1;
    QMetaObject::invokeMethod(view_, "indexAt", Q_RETURN_ARG(int, target), Q_ARG(qreal, view_->width() / 2),
                              Q_ARG(qreal, centre));
    if (target < 0) {
        // Past either end, the first or the last row; in the spacing
        // between two rows, the target stays.
        const double origin = number(view_, "originY");
        if (centre < origin) {
            target = 0;
        } else if (centre >= origin + number(view_, "contentHeight")) {
            target = count_ - 1;
        } else {
            target = target_;
        }
    }
    // The inner max keeps the upper bound from falling below the lower one when the count is 0,
    // which std::clamp does not allow.
    target = std::clamp(target, 0, std::max(0, count_ - 1));
    if (target != target_) {
        target_ = target;
        emit targetChanged();
    }
}

double ReorderDrag::overlap() const {
    if (!active() || !view_) {
        return 0;
    }
    // From content to view coordinates. In a view 400 high, a row 56 high with its top at 370 ends
    // at 426 and overlaps by 26.
    const double top = rowY_ + offset_ - contentY();
    const double bottom = top + rowHeight_;
    if (top < 0) {
        return std::max(top, -rowHeight_);
    }
    if (bottom > view_->height()) {
        return std::min(bottom - view_->height(), rowHeight_);
    }
    return 0;
}

void ReorderDrag::tick(double seconds) {
    if (!active() || !view_) {
        setTicking(false);
        return;
    }
    // The first tick only sets the time base, so the scroll does not jump by the clock's whole
    // reading.
    if (lastTick_ < 0) {
        lastTick_ = seconds;
        return;
    }
    const double elapsed = std::max(0.0, seconds - lastTick_);
    lastTick_ = seconds;
    const double over = overlap();
    const double minimum = number(view_, "originY") - number(view_, "topMargin");
    // Content shorter than the view would put the maximum below the minimum; the two are then
    // equal and nothing scrolls.
    const double maximum = std::max(minimum, number(view_, "originY") + number(view_, "contentHeight") -
                                                 view_->height() + number(view_, "bottomMargin"));
    const double y = contentY();
    // An overlap of 26 at scalar 50 gives 1300 pixels a second, about 21 for a 16 ms frame.
    const double next = std::clamp(y + velocityScalar_ * over * elapsed, minimum, maximum);
    if (next != y) {
        view_->setProperty("contentY", next);
        // The pointer has not moved but the content has, so the offset and target are worked out
        // again.
        follow();
    }
    // Nothing is left to do once the row is inside or the view is at its limit; a later pointer
    // update can start the clock again.
    if (over == 0 || (over < 0 && next <= minimum) || (over > 0 && next >= maximum)) {
        setTicking(false);
    }
}

void ReorderDrag::setTicking(bool ticking) {
    if (ticking == ticking_) {
        return;
    }
    // Without a window there is no clock, and the flag must stay false so that it matches the
    // registration.
    if (ticking && !clock_) {
        return;
    }
    ticking_ = ticking;
    // Clears the time base, so a pause between two runs does not count as elapsed time.
    lastTick_ = -1;
    if (ticking) {
        clock_->add(this);
        if (window()) {
            window()->update();
        }
    } else if (clock_) {
        clock_->remove(this);
    }
}

void ReorderDrag::finish() { end(true); }
void ReorderDrag::cancel() { end(false); }

void ReorderDrag::end(bool drop) {
    if (!active()) {
        return;
    }
    setTicking(false);
    // Copied first, because the fields are reset before the signals that need them.
    const int from = from_;
    const int to = target_;
    // The rows are back on their places before the owner moves its data,
    // so the move shows where the gap was.
    from_ = -1;
    target_ = -1;
    offset_ = 0;
    row_ = nullptr;
    emit stateChanged();
    emit targetChanged();
    emit offsetChanged();
    if (drop) {
        // Sent for each completed drop, even one back on its own place, and before any move
        // request; a cancel sends neither.
        emit dropped();
        if (to != from && to >= 0) {
            emit moveRequested(from, to);
        }
    }
}

bool ReorderDrag::requestMove(int from, int to) {
    if (from < 0 || to < 0 || from >= count_ || to >= count_ || from == to) {
        return false;
    }
    emit moveRequested(from, to);
    return true;
}

void ReorderDrag::reveal(int index, bool atEnd) {
    if (!view_) {
        return;
    }
    QQuickItem *row = nullptr;
    // Gives null for a row that has no delegate at the moment; the view then positions itself by
    // index, where ListView's modes are 0 for the beginning and 2 for the end.
    QMetaObject::invokeMethod(view_, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, index));
    if (!row) {
        QMetaObject::invokeMethod(view_, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, atEnd ? 2 : 0));
        return;
    }
    const double y = contentY();
    const double top = row->y();
    const double bottom = top + row->height();
    // Kept visible at the end it moved towards.
    if (bottom > y + view_->height() && (atEnd || top >= y)) {
        // A row already in full view changes nothing. One reaching past both edges is aligned by
        // its end when `atEnd`, otherwise by its top.
        view_->setProperty("contentY", bottom - view_->height());
    } else if (top < y) {
        view_->setProperty("contentY", top);
    }
}

double ReorderDrag::shiftOf(int index) const {
    if (!active() || index < 0) {
        return 0;
    }
    if (index == from_) {
        return offset_;
    }
    // Lifting row 1 and targeting 3 moves rows 2 and 3 up by one extent; lifting 3 and targeting 1
    // moves rows 1 and 2 down.
    if (from_ < target_ && index > from_ && index <= target_) {
        return -extent_;
    }
    if (target_ < from_ && index >= target_ && index < from_) {
        return extent_;
    }
    return 0;
}

void ReorderDrag::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        const bool wasTicking = ticking_;
        // Must come before the clock is replaced, so that the drag leaves the clock it was added
        // to. Scrolling resumes below only if the new scene has a clock.
        setTicking(false);
        clock_ = data.window ? AnimationClock::of(data.window) : nullptr;
        if (wasTicking) {
            setTicking(true);
        }
    }
}

// ------------------------------------------------------------------ model

ReorderableListModel::ReorderableListModel(QObject *parent) : QAbstractListModel(parent) {}

void ReorderableListModel::setItems(const QVariantList &items) {
    beginResetModel();
    items_ = items;
    // The keys change inside the reset, because views read the role names again after it. A map's
    // keys are sorted, so "id" and "title" take the first and second role after Qt::UserRole.
    keys_.clear();
    if (!items_.isEmpty()) {
        const QVariantMap first = items_.first().toMap();
        for (auto it = first.keyBegin(); it != first.keyEnd(); ++it) {
            keys_.append(it->toUtf8());
        }
    }
    endResetModel();
    emit itemsChanged();
}

int ReorderableListModel::rowCount(const QModelIndex &parent) const {
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant ReorderableListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= items_.size()) {
        return {};
    }
    const QVariant &item = items_.at(index.row());
    if (role == Qt::UserRole) {
        return item;
    }
    const int key = role - Qt::UserRole - 1;
    if (key >= 0 && key < keys_.size()) {
        // A record without this key gives an invalid value, as the roles come from the first
        // record alone.
        return item.toMap().value(QString::fromUtf8(keys_.at(key)));
    }
    return {};
}

QHash<int, QByteArray> ReorderableListModel::roleNames() const {
    QHash<int, QByteArray> roles{{Qt::UserRole, "modelData"}};
    for (int i = 0; i < keys_.size(); ++i) {
        roles.insert(Qt::UserRole + 1 + i, keys_.at(i));
    }
    return roles;
}

bool ReorderableListModel::move(int from, int to) {
    const int size = int(items_.size());
    // Equal indices are refused here because beginMoveRows rejects a move onto itself.
    if (from < 0 || to < 0 || from >= size || to >= size || from == to) {
        return false;
    }
    // beginMoveRows names the row the moved one goes before, counted
    // before the move.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    // QList::move takes the final index, unlike the call above: moving 1 to 3 announces
    // destination 4 there but passes 3 here, while 3 to 1 uses 1 in both.
    items_.move(from, to);
    endMoveRows();
    emit itemsChanged();
    emit moved(from, to);
    return true;
}

// An index out of range gives an invalid value.
QVariant ReorderableListModel::get(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : QVariant();
}

} // namespace veltrin::controls
