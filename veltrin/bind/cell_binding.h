#pragma once

#include "veltrin/bind/rows_list_model.h"
#include "veltrin/cells/cells.h"
#include "veltrin/common/logger.h"

#include <QObject>
#include <QVariant>

namespace veltrin {

// One cell as a QML-readable object: `value` (with valueChanged), and for
// asynchronous cells `loading` and `error` (the compact error text, empty
// without error; `value` keeps the previous value while loading or after a
// failure). The binding listens to the cell for its own life, so the cell
// stays alive while a view shows it. Read-only: views call actions to
// change state.
class CellBinding : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString cellName READ cellName CONSTANT)

public:
    template <typename V> using ToVariant = std::function<QVariant(const V &)>;

    template <typename V>
    static CellBinding *create(StateContainer &container, const ValueHandle<V> &handle, QObject *parent = nullptr,
                               ToVariant<V> toVariant = {});
    template <typename T>
    static CellBinding *create(StateContainer &container, const AsyncHandle<T> &handle, QObject *parent = nullptr,
                               ToVariant<T> toVariant = {});

    QVariant value() const { return value_; }
    bool loading() const { return loading_; }
    QString error() const { return error_; }
    QString cellName() const { return cellName_; }

signals:
    void valueChanged();
    void loadingChanged();
    void errorChanged();

private:
    explicit CellBinding(QString cellName, QObject *parent) : QObject(parent), cellName_(std::move(cellName)) {}
    void apply(const QVariant &value, bool loading, const QString &error);
    void applyError(std::exception_ptr error);

    QString cellName_;
    QVariant value_;
    bool loading_ = false;
    QString error_;
    CellSubscription subscription_;
};

// A cell whose value is a list, as a list model: role "modelData" (and
// Qt::DisplayRole) is the element as a QVariant. A change updates only the
// rows that differ (common head and tail kept, the middle replaced), so
// views keep their scroll position and delegates.
class CellListModel : public RowsListModel {
    Q_OBJECT
    Q_PROPERTY(QString cellName READ cellName CONSTANT)

public:
    enum Roles { ModelDataRole = Qt::UserRole + 1 };

    template <typename L>
    static CellListModel *create(StateContainer &container, const ValueHandle<L> &handle, QObject *parent = nullptr,
                                 std::function<QVariant(const typename L::value_type &)> toVariant = {});

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    Q_INVOKABLE QVariant get(int row) const;
    QString cellName() const { return cellName_; }

private:
    explicit CellListModel(QString cellName, QObject *parent) : RowsListModel(parent), cellName_(std::move(cellName)) {}

    QString cellName_;
    QVariantList rows_;
    CellSubscription subscription_;
};

template <typename V>
CellBinding *CellBinding::create(StateContainer &container, const ValueHandle<V> &handle, QObject *parent,
                                 ToVariant<V> toVariant) {
    if (!toVariant)
        toVariant = [](const V &v) { return QVariant::fromValue(v); };
    auto *binding = new CellBinding(handle.name(), parent);
    ListenOptions options;
    options.fireImmediately = true;
    options.onError = [binding](std::exception_ptr error) { binding->applyError(error); };
    binding->subscription_ = container.listen(
        handle,
        [binding, toVariant](const std::optional<V> &, const V &next) { binding->apply(toVariant(next), false, {}); },
        options);
    return binding;
}

template <typename T>
CellBinding *CellBinding::create(StateContainer &container, const AsyncHandle<T> &handle, QObject *parent,
                                 ToVariant<T> toVariant) {
    if (!toVariant)
        toVariant = [](const T &v) { return QVariant::fromValue(v); };
    auto *binding = new CellBinding(handle.name(), parent);
    ListenOptions options;
    options.fireImmediately = true;
    binding->subscription_ = container.listen(
        static_cast<const ValueHandle<AsyncValue<T>> &>(handle),
        [binding, toVariant](const std::optional<AsyncValue<T>> &, const AsyncValue<T> &next) {
            const QVariant value = next.hasValue() ? toVariant(*next.valueOrNull()) : QVariant();
            binding->apply(value, next.isLoading(), next.hasError() ? compactError(next.error()) : QString());
        },
        options);
    return binding;
}

template <typename L>
CellListModel *CellListModel::create(StateContainer &container, const ValueHandle<L> &handle, QObject *parent,
                                     std::function<QVariant(const typename L::value_type &)> toVariant) {
    using E = typename L::value_type;
    if (!toVariant)
        toVariant = [](const E &e) { return QVariant::fromValue(e); };
    auto *model = new CellListModel(handle.name(), parent);
    ListenOptions options;
    options.fireImmediately = true;
    model->subscription_ = container.listen(
        handle,
        [model, toVariant](const std::optional<L> &, const L &next) {
            QVariantList rows;
            rows.reserve(qsizetype(next.size()));
            for (const auto &element : next)
                rows.push_back(toVariant(element));
            model->replaceRows(model->rows_, std::move(rows));
        },
        options);
    return model;
}

} // namespace veltrin
