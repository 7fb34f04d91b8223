#pragma once

// RecordListModel::create (record_list_model.h): a model that follows a
// list cell, for C++ that holds a container (not for views).

#include "veltrin/bind/record_list_model.h"
#include "veltrin/cells/cells.h"

namespace veltrin {

template <rec::RecordType R>
RecordListModel *RecordListModel::create(StateContainer &container, const ValueHandle<QList<R>> &handle,
                                         QObject *parent) {
    auto *model = new RecordListModel(parent);
    ListenOptions options;
    options.fireImmediately = true;
    model->held_ = std::make_shared<CellSubscription>(container.listen(
        handle, [model](const std::optional<QList<R>> &, const QList<R> &next) { model->setRecords(next); }, options));
    return model;
}

} // namespace veltrin
