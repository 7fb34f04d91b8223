#include "veltrin/bind/cell_value.h"

#include "veltrin/bind/cell_registry.h"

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
// cell or argument).
class CellWatch {
public:
    CellSubscription subscription;
};

namespace {

// The entry of `name`, or a QML warning on `owner` and an error text.
const CellEntry *entryFor(QObject *owner, const QString &name, CellShape wanted, QString &error) {
    if (!installedContainer()) {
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

QVariant partAt(const QVariant &whole, const QString &path) {
    if (path.isEmpty())
        return whole;
    QVariant part = whole;
    for (const QStringView step : QStringView(path).split(u'.'))
        part = part.toMap().value(step.toString());
    return part;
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
    emit valueChanged();
}

QVariant CellValue::value() const { return partAt(whole_, field_); }

void CellValue::componentComplete() {
    complete_ = true;
    rewatch();
}

void CellValue::rewatch() {
    if (!complete_)
        return;
    watch_.reset();
    if (cell_.isEmpty())
        return;
    QString error;
    const CellEntry *entry = entryFor(this, cell_, CellShape::value, error);
    if (!entry) {
        apply(CellReading{.error = error});
        return;
    }
    auto watch = std::make_unique<CellWatch>();
    CellWatch *raw = watch.get();
    watch_ = std::move(watch);
    raw->subscription =
        entry->watch(*installedContainer(), argument_, [this](const CellReading &reading) { apply(reading); });
}

void CellValue::apply(const CellReading &reading) {
    const bool valueChanges = reading.hasValue && (whole_ != reading.value || !whole_.isValid());
    const bool readyChanges = reading.hasValue && !ready_;
    const bool loadingChanges = loading_ != reading.loading;
    const bool errorChanges = error_ != reading.error;
    if (reading.hasValue)
        whole_ = reading.value;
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
    watch_.reset();
    if (cell_.isEmpty())
        return;
    QString error;
    const CellEntry *entry = entryFor(this, cell_, CellShape::recordList, error);
    if (!entry) {
        apply(CellReading{.error = error});
        return;
    }
    watch_ = std::make_unique<CellWatch>();
    watch_->subscription = entry->watchList(*installedContainer(), argument_, *this,
                                            [this](const CellReading &reading) { apply(reading); });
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
