/*
 * Connects QML objects to registered cells: CellValue for a single value, CellList for records and
 * FeedListModel for a feed. They share one path: a changed property, a completed component or a
 * changed scope calls rewatch, which drops the old watch, finds the container and the entry, and
 * subscribes. Readings come back through apply, which stores them and emits just the signals whose
 * property changed. CellValue subscribes through the cell hub, while the two models hand
 * themselves to the entry, which fills their rows directly. A failed lookup takes the same way
 * through apply, as an error reading.
 */
#include "veltrin/bind/cell_value.h"

#include "veltrin/bind/cell_hub.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/bind/cell_scope.h"

#include <QQmlInfo>

namespace veltrin::bind {

namespace {
// One slot for the whole process, kept in a function so that it is initialised on first use. It
// does not own the container.
StateContainer *&containerSlot() {
    static StateContainer *container = nullptr;
    return container;
}
} // namespace

// Just sets the pointer. Views already watching keep their container until something makes them
// rewatch, so install it before views are completed.
void installContainer(StateContainer *container) { containerSlot() = container; }
StateContainer *installedContainer() { return containerSlot(); }

// One subscription of a view object; ends with the object (or its next
// cell, argument, field or scope). The container goes after the
// subscription to it.
class CellWatch {
public:
    ContainerRef container;
    // Used by the two models; a CellValue fills `shared` instead, so one of the two stays empty.
    CellSubscription subscription;
    CellHubSubscription shared;
};

namespace {

// The entry of `name`, or a QML warning on `owner` and an error text.
const CellEntry *entryFor(QObject *owner, const QString &name, CellShape wanted, const ContainerRef &container,
                          QString &error) {
    // Tested before the registry, so a missing container is not reported as a missing cell.
    if (!container) {
        error = QStringLiteral("no state container installed");
        qmlWarning(owner) << error;
        return nullptr;
    }
    const CellEntry *entry = cellRegistry().find(name);
    // A value view takes families too, since a family's member is read as a single value by means
    // of the argument. List and feed views need their exact shape, because the entry has no
    // closure for them otherwise.
    const bool fits =
        entry && (wanted == CellShape::value ? entry->shape == CellShape::value || entry->shape == CellShape::family
                                             : entry->shape == wanted);
    if (!fits) {
        error = entry ? QStringLiteral("cell ") + name + QStringLiteral(" is not of this kind")
                      : QStringLiteral("no cell named ") + name;
        qmlWarning(owner) << error;
        return nullptr;
    }
    return entry;
}

// The scope of `owner`'s nearest item, found once; `rewatch` runs when a
// scope comes or goes above it.
template <typename F> void followScope(QObject *owner, QPointer<CellScope> &scope, F rewatch) {
    // Keeps rewatch from connecting again each time it runs, which would multiply the calls for
    // one scope change. The QPointer turns null if the scope is destroyed, and the next rewatch
    // then looks for a new one.
    if (scope)
        return;
    scope = CellScope::of(owner);
    // With `owner` as the context object, Qt drops the connection when the owner is destroyed, so
    // `rewatch` cannot run on a dead view.
    if (scope)
        QObject::connect(scope, &CellScope::containerChanged, owner, rewatch);
}

// A model's watch of the cell `name` of `shape` in the container of
// `owner`'s scope: the old watch ends first; no such cell, or one of
// another kind, reaches `apply` as an error.
template <typename Rewatch, typename Apply, typename Subscribe>
void watchModel(QObject *owner, const QString &name, CellShape shape, QPointer<CellScope> &scope,
                std::unique_ptr<CellWatch> &watch, Rewatch rewatch, Apply apply, Subscribe subscribe) {
    followScope(owner, scope, rewatch);
    // Ends the old watch before any early return, so an empty or unknown name does not leave the
    // previous cell feeding the model.
    watch.reset();
    if (name.isEmpty())
        return;
    // `scope` is null for an owner outside any item; containerFor then gives the installed
    // container.
    const ContainerRef container = scope ? scope->container() : CellScope::containerFor(owner);
    QString error;
    const CellEntry *entry = entryFor(owner, name, shape, container, error);
    if (!entry) {
        apply(CellReading{.error = error});
        return;
    }
    watch = std::make_unique<CellWatch>();
    // Stored before subscribing, so the container is held from the moment something listens to it.
    watch->container = container;
    watch->subscription = subscribe(*entry, *container, CellSink(apply));
}

} // namespace

CellValue::CellValue(QObject *parent) : QObject(parent) {}
CellValue::~CellValue() = default;

// The setters return early on an equal value, so a binding that is evaluated again with the same
// result does not cost a new subscription.
void CellValue::setCell(const QString &cell) {
    if (cell_ == cell)
        return;
    cell_ = cell;
    emit cellChanged();
    rewatch();
}

void CellValue::setArgument(const QVariant &argument) {
    if (argument_ == argument)
        return;
    argument_ = argument;
    emit argumentChanged();
    rewatch();
}

void CellValue::setField(const QString &field) {
    if (field_ == field)
        return;
    field_ = field;
    emit fieldChanged();
    rewatch();
}

// Until this point the setters store and signal without subscribing. QML may assign cell, argument
// and field in any order, and the object still subscribes once, with all three known.
void CellValue::componentComplete() {
    complete_ = true;
    rewatch();
}

// Follows the same steps as watchModel, but ends in the hub's subscription, which takes the field
// as well and holds the container through a shared reference.
void CellValue::rewatch() {
    if (!complete_)
        return;
    followScope(this, scope_, [this] { rewatch(); });
    watch_.reset();
    if (cell_.isEmpty())
        return;
    const ContainerRef container = scope_ ? scope_->container() : CellScope::containerFor(this);
    QString error;
    const CellEntry *entry = entryFor(this, cell_, CellShape::value, container, error);
    if (!entry) {
        // Goes through apply so that `error` changes with its signal; a value shown earlier stays.
        apply(CellReading{.error = error});
        return;
    }
    watch_ = std::make_unique<CellWatch>();
    watch_->shared =
        subscribeCell(container, *entry, argument_, field_, [this](const CellReading &reading) { apply(reading); });
}

// Takes a reading into the properties. A reading without a value, such as a reload or an error,
// keeps the last value, and `ready` never goes back to false. For example, value 5 followed by a
// bare loading reading leaves value 5 and ready true, and emits loadingChanged alone.
void CellValue::apply(const CellReading &reading) {
    // The second test reports a first value even when it is itself an invalid variant, which would
    // compare equal to the empty start value.
    const bool valueChanges = reading.hasValue && (value_ != reading.value || !value_.isValid());
    const bool readyChanges = reading.hasValue && !ready_;
    const bool loadingChanges = loading_ != reading.loading;
    const bool errorChanges = error_ != reading.error;
    if (reading.hasValue)
        value_ = reading.value;
    ready_ = ready_ || reading.hasValue;
    loading_ = reading.loading;
    error_ = reading.error;
    // Signals come after all the fields are stored, so a handler of one property reads the others
    // in their new state.
    if (valueChanges)
        emit valueChanged();
    if (readyChanges)
        emit readyChanged();
    if (loadingChanges)
        emit loadingChanged();
    if (errorChanges)
        emit errorChanged();
}

CellList::CellList(QObject *parent) : RecordListModel(parent) {}
CellList::~CellList() = default;

void CellList::setCell(const QString &cell) {
    if (cell_ == cell)
        return;
    cell_ = cell;
    emit cellChanged();
    rewatch();
}

void CellList::setArgument(const QVariant &argument) {
    if (argument_ == argument)
        return;
    argument_ = argument;
    emit argumentChanged();
    rewatch();
}

void CellList::componentComplete() {
    complete_ = true;
    rewatch();
}

// The entry writes the records into this model through the reference passed here; the sink carries
// loading and error.
void CellList::rewatch() {
    if (!complete_)
        return;
    watchModel(
        this, cell_, CellShape::recordList, scope_, watch_, [this] { rewatch(); },
        [this](const CellReading &reading) { apply(reading); },
        [this](const CellEntry &entry, StateContainer &container, CellSink sink) {
            return entry.watchList(container, argument_, *this, std::move(sink));
        });
}

// The value part of a reading is ignored, as the rows have already been set by the entry.
void CellList::apply(const CellReading &reading) {
    const bool loadingChanges = loading_ != reading.loading;
    const bool errorChanges = error_ != reading.error;
    loading_ = reading.loading;
    error_ = reading.error;
    if (loadingChanges)
        emit loadingChanged();
    if (errorChanges)
        emit errorChanged();
}

FeedListModel::FeedListModel(QObject *parent) : RowsListModel(parent) {}
FeedListModel::~FeedListModel() = default;

void FeedListModel::setCell(const QString &cell) {
    if (cell_ == cell)
        return;
    cell_ = cell;
    emit cellChanged();
    rewatch();
}

void FeedListModel::componentComplete() {
    complete_ = true;
    rewatch();
}

// A feed takes no argument, so a change of cell or scope is all that leads here after completion.
void FeedListModel::rewatch() {
    if (!complete_)
        return;
    watchModel(
        this, cell_, CellShape::feed, scope_, watch_, [this] { rewatch(); },
        [this](const CellReading &reading) { apply(reading); },
        [this](const CellEntry &entry, StateContainer &container, CellSink sink) {
            return entry.watchFeed(container, *this, std::move(sink));
        });
}

// Only the error is kept: a feed has no loading property, and its rows arrive by the row methods
// below.
void FeedListModel::apply(const CellReading &reading) {
    if (error_ == reading.error)
        return;
    error_ = reading.error;
    emit errorChanged();
}

// A valid parent means a row's children, and a flat list has none.
int FeedListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant FeedListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return QVariant();
    const Values &values = rows_.at(index.row());
    // Roles are positions counted from kFirstRole: kFirstRole + 2 reads the third value of the
    // row. Lower roles, such as Qt's display role, and those past the row's end give an empty
    // variant.
    const int field = role - kFirstRole;
    return field >= 0 && field < values.size() ? values.at(field) : QVariant();
}

// Must number the roles exactly as data() and changeRow() do, by position from kFirstRole.
QHash<int, QByteArray> FeedListModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < roles_.size(); ++i)
        names.insert(kFirstRole + int(i), roles_[i].toUtf8());
    return names;
}

// One row as a map from role name to value, for code that has no delegate. A row out of range
// gives an empty map, and a row with fewer values than roles gives the keys it has.
QVariantMap FeedListModel::get(int row) const {
    QVariantMap map;
    if (row < 0 || row >= rows_.size())
        return map;
    const Values &values = rows_.at(row);
    for (qsizetype i = 0; i < roles_.size() && i < values.size(); ++i)
        map.insert(roles_[i], values[i]);
    return map;
}

// Replaces roles and rows together inside one reset, so no view sees new rows under old role
// names. countChanged follows once the model is consistent again.
void FeedListModel::resetRows(const QStringList &roles, QList<Values> rows) {
    const qsizetype oldSize = rows_.size();
    beginResetModel();
    roles_ = roles;
    rows_ = std::move(rows);
    endResetModel();
    if (oldSize != rows_.size())
        emit countChanged();
}

void FeedListModel::removeHead(int count) {
    // Asking for more than there is empties the list: 5 out of 3 rows removes rows 0 to 2. Qt
    // takes the last row inclusively, hence count - 1, and a count of zero must not reach
    // beginRemoveRows.
    count = std::min(count, int(rows_.size()));
    if (count <= 0)
        return;
    beginRemoveRows({}, 0, count - 1);
    rows_.remove(0, count);
    endRemoveRows();
    emit countChanged();
}

// Replaces one row and names the roles that differ, so that bindings on the others stay quiet: [a,
// b] becoming [a, c] reports kFirstRole + 1 alone.
void FeedListModel::changeRow(int row, Values values) {
    if (row < 0 || row >= rows_.size())
        return;
    Values &shown = rows_[row];
    QList<int> changed;
    for (qsizetype i = 0; i < values.size(); ++i) {
        // The size test comes first, because a new row may have more values than the old one;
        // those count as changed.
        if (i >= shown.size() || shown.at(i) != values.at(i))
            changed.append(kFirstRole + int(i));
    }
    shown = std::move(values);
    // Qt reads an empty role list as all roles changed, so an unchanged row must not be signalled
    // at all.
    if (!changed.isEmpty())
        emit dataChanged(index(row), index(row), changed);
}

void FeedListModel::appendRows(QList<Values> rows) {
    if (rows.isEmpty())
        return;
    const int first = int(rows_.size());
    // The range is inclusive and uses the size before the append: 2 rows added to 3 are announced
    // as rows 3 to 4. An empty batch has returned above, as it would give a last row before the
    // first.
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    rows_.append(std::move(rows));
    endInsertRows();
    emit countChanged();
}

} // namespace veltrin::bind
