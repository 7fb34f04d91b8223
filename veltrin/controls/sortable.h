#pragma once

// Reordering rows of a list: the sort-mode scope a page or section
// publishes, the scope each row of a reorderable list publishes (its index
// and its list's drag), the pointer drag of a row by its handle (the gap the
// other rows open, the auto-scroll at the view's edges on the window's
// clock, one move report when the row is dropped elsewhere) and a list
// model that moves its rows through beginMoveRows.
//
// Qt Quick has no reorderable list: a row is dragged in place (the list's
// own layout does not change during the drag), so the target is the row
// whose place the dragged row's centre covers, and the model moves once.

#include "veltrin/ui/animation_clock.h"
#include "veltrin/ui/scope.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace veltrin::controls {

// Whether the list below is in sort mode (false without a scope).
class SortModeScope : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("SortModeScope is an attached type")
    QML_ATTACHED(veltrin::controls::SortModeScope)
    Q_PROPERTY(bool sorting READ sorting WRITE setSorting RESET unpublish NOTIFY sortingChanged)
public:
    explicit SortModeScope(QObject *owner);
    static SortModeScope *qmlAttachedProperties(QObject *object);

    bool sorting() const { return current().toBool(); }
    void setSorting(bool sorting) { publish(sorting); }

signals:
    void sortingChanged();

protected:
    QVariant fallback() const override { return false; }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit sortingChanged(); }
};

class ReorderDrag;

// The trailing slot of a sortable row as it morphs between the row's own
// trailing control and the drag handle: from the slot's animation value
// `value` (0 outside sort mode, 1 inside) and the mode, how far the slot's
// width has gone from the trailing's to the handle's, the trailing's scale
// and how far the handle has slid in. The formulas follow the mode, which
// switches at once while the value then animates; both sets agree at 0
// and 1, so a switch from rest shows no jump.
class SortSlotProgress : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY changed)
    Q_PROPERTY(bool sorting READ sorting WRITE setSorting NOTIFY changed)
    Q_PROPERTY(double widthProgress READ widthProgress NOTIFY changed)
    Q_PROPERTY(double trailingScale READ trailingScale NOTIFY changed)
    Q_PROPERTY(double handleProgress READ handleProgress NOTIFY changed)
public:
    explicit SortSlotProgress(QObject *parent = nullptr) : QObject(parent) {}

    double value() const { return value_; }
    void setValue(double value);
    bool sorting() const { return sorting_; }
    void setSorting(bool sorting);
    double widthProgress() const;
    double trailingScale() const;
    double handleProgress() const;

signals:
    void changed();

private:
    double value_ = 0;
    bool sorting_ = false;
};

// A row of a reorderable list: its index and the list's drag, published by
// the list's delegate; -1 and none outside such a list. `isSorting` is the
// sort mode of the nearest SortModeScope, read for a row only.
class SortableItem : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("SortableItem is an attached type")
    QML_ATTACHED(veltrin::controls::SortableItem)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY rowChanged)
    Q_PROPERTY(veltrin::controls::ReorderDrag *list READ list WRITE setList NOTIFY rowChanged)
    Q_PROPERTY(QQuickItem *row READ row NOTIFY rowChanged)
    Q_PROPERTY(bool present READ present NOTIFY rowChanged)
public:
    explicit SortableItem(QObject *owner);
    static SortableItem *qmlAttachedProperties(QObject *object);

    int index() const;
    void setIndex(int index);
    ReorderDrag *list() const;
    void setList(ReorderDrag *list);
    // The row's own item (the delegate that publishes).
    QQuickItem *row() const;
    bool present() const { return current().isValid(); }

signals:
    void rowChanged();

protected:
    QVariant fallback() const override { return {}; }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit rowChanged(); }

private:
    void publishRow();
    int ownIndex_ = -1;
    QPointer<ReorderDrag> ownList_;
    bool watchingParent_ = false;
};

// The pointer drag of one row of a list view (`view`, a ListView or any
// Flickable whose rows lie in `view.contentItem` and whose `indexAt(x, y)`
// finds them). begin() lifts the row at the pointer, update() follows the
// pointer, finish() drops it: `moveRequested(from, to)` once when `to`
// differs from `from` (`to` is the index the row takes after the move).
// While the lifted row reaches past the view's top or bottom edge, the
// view scrolls towards it at `velocityScalar` × the overlap per second
// (the overlap at most one row), on the window's clock.
class ReorderDrag : public QQuickItem, public ClockTicker {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)
    Q_PROPERTY(double velocityScalar READ velocityScalar WRITE setVelocityScalar NOTIFY velocityScalarChanged)
    Q_PROPERTY(bool active READ active NOTIFY stateChanged)
    Q_PROPERTY(int fromIndex READ fromIndex NOTIFY stateChanged)
    Q_PROPERTY(int targetIndex READ targetIndex NOTIFY targetChanged)
    // The lifted row's displacement from its place, in content coordinates.
    Q_PROPERTY(double offset READ offset NOTIFY offsetChanged)
    // The room the lifted row takes (its height plus the view's spacing):
    // the rows it passes move by this much to open its gap.
    Q_PROPERTY(double extent READ extent NOTIFY stateChanged)
public:
    explicit ReorderDrag(QQuickItem *parent = nullptr);
    ~ReorderDrag() override;

    QQuickItem *view() const { return view_; }
    void setView(QQuickItem *view);
    int count() const { return count_; }
    void setCount(int count);
    double velocityScalar() const { return velocityScalar_; }
    void setVelocityScalar(double scalar);
    bool active() const { return from_ >= 0; }
    int fromIndex() const { return from_; }
    int targetIndex() const { return target_; }
    double offset() const { return offset_; }
    double extent() const { return extent_; }

    // `row` is the lifted row's item (a child of the view's content item).
    Q_INVOKABLE void begin(int index, QQuickItem *row, QPointF scenePoint);
    Q_INVOKABLE void update(QPointF scenePoint);
    Q_INVOKABLE void finish();
    Q_INVOKABLE void cancel();
    // A keyboard move: `moveRequested(from, to)` when both are rows and
    // differ.
    Q_INVOKABLE bool requestMove(int from, int to);
    // Scrolls the view so that the row at `index` shows, at the view's end
    // when `atEnd` (the row moved down) or at its start.
    Q_INVOKABLE void reveal(int index, bool atEnd);
    // How far the row at `index` stands off its place while a row is lifted
    // (the lifted row's own offset for it, the gap for the rows it passed).
    Q_INVOKABLE double shiftOf(int index) const;

    void tick(double seconds) override;

signals:
    void viewChanged();
    void countChanged();
    void velocityScalarChanged();
    void stateChanged();
    void targetChanged();
    void offsetChanged();
    void moveRequested(int from, int to);
    void dropped();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    double contentY() const;
    // Places the lifted row after the pointer or the view moved.
    void follow();
    // How far the lifted row overlaps the view's top (negative) or bottom
    // (positive) edge.
    double overlap() const;
    void setTicking(bool ticking);
    void end(bool drop);

    QPointer<QQuickItem> view_;
    QPointer<QQuickItem> row_;
    int count_ = 0;
    double velocityScalar_ = 50;
    int from_ = -1;
    int target_ = -1;
    double offset_ = 0;
    double extent_ = 0;
    double rowHeight_ = 0;
    double rowY_ = 0;
    // The pointer in view coordinates and the content position at begin().
    QPointF pointer_;
    double pressViewY_ = 0;
    double pressContentY_ = 0;
    double lastTick_ = -1;
    AnimationClock *clock_ = nullptr;
    bool ticking_ = false;
};

// A list of plain records (maps, or any values as `modelData`) whose rows
// move through beginMoveRows, so a view keeps its delegates while the rows
// change places. The roles are the keys of the first record, and
// `modelData` (the whole record).
class ReorderableListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList items READ items WRITE setItems NOTIFY itemsChanged)
    Q_PROPERTY(int count READ count NOTIFY itemsChanged)
public:
    explicit ReorderableListModel(QObject *parent = nullptr);

    QVariantList items() const { return items_; }
    void setItems(const QVariantList &items);
    int count() const { return int(items_.size()); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Moves the record at `from` so that it stands at `to` afterwards;
    // false (nothing moves) when either is out of range or they are equal.
    Q_INVOKABLE bool move(int from, int to);
    Q_INVOKABLE QVariant get(int index) const;

signals:
    void itemsChanged();
    void moved(int from, int to);

private:
    QVariantList items_;
    QList<QByteArray> keys_;
};

} // namespace veltrin::controls
