#include "veltrin/bind/cell_value.h"

#include "veltrin/bind/cell_hub.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/bind/cell_scope.h"

#include <QQmlInfo>

namespace veltrin::bind {

namespace {
StateContainer *&containerSlot() {
    static StateContainer *container = nullptr;
    return container;
}
} // namespace

void installContainer(StateContainer *container) { containerSlot() = container; }
StateContainer *installedContainer() { return containerSlot(); }

// One subscription of a view object; ends with the object (or its next
// cell, argument, field or scope). The container goes after the
// subscription to it.
class CellWatch {
public:
    ContainerRef container;
    CellSubscription subscription;
    CellHubSubscription shared;
};

namespace {

// The entry of `name`, or a QML warning on `owner` and an error text.
const CellEntry *entryFor(QObject *owner, const QString &name, CellShape wanted, const ContainerRef &container,
                          QString &error) {
    if (!container) {
        error = QStringLiteral("no state container installed");
        qmlWarning(owner) << error;
        return nullptr;
    }
    const CellEntry *entry = cellRegistry().find(name);
    const bool fits = entry && (wanted == CellShape::recordList) == (entry->shape == CellShape::recordList);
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
    if (scope)
        return;
    scope = CellScope::of(owner);
    if (scope)
        QObject::connect(scope, &CellScope::containerChanged, owner, rewatch);
}

} // namespace

CellValue::CellValue(QObject *parent) : QObject(parent) {}
CellValue::~CellValue() = default;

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

void CellValue::componentComplete() {
    complete_ = true;
    rewatch();
}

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
        apply(CellReading{.error = error});
        return;
    }
    watch_ = std::make_unique<CellWatch>();
    watch_->shared =
        subscribeCell(container, *entry, argument_, field_, [this](const CellReading &reading) { apply(reading); });
}

void CellValue::apply(const CellReading &reading) {
    const bool valueChanges = reading.hasValue && (value_ != reading.value || !value_.isValid());
    const bool readyChanges = reading.hasValue && !ready_;
    const bool loadingChanges = loading_ != reading.loading;
    const bool errorChanges = error_ != reading.error;
    if (reading.hasValue)
        value_ = reading.value;
    ready_ = ready_ || reading.hasValue;
    loading_ = reading.loading;
    error_ = reading.error;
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

void CellList::rewatch() {
    if (!complete_)
        return;
    followScope(this, scope_, [this] { rewatch(); });
    watch_.reset();
    if (cell_.isEmpty())
        return;
    const ContainerRef container = scope_ ? scope_->container() : CellScope::containerFor(this);
    QString error;
    const CellEntry *entry = entryFor(this, cell_, CellShape::recordList, container, error);
    if (!entry) {
        apply(CellReading{.error = error});
        return;
    }
    watch_ = std::make_unique<CellWatch>();
    watch_->container = container;
    watch_->subscription =
        entry->watchList(*container, argument_, *this, [this](const CellReading &reading) { apply(reading); });
}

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

} // namespace veltrin::bind
