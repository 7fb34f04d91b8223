#pragma once

// One subscription per (container, cell, argument) for the views of the
// process: the first reader of a cell subscribes, the cell's value is
// converted to its variant form once per change, and each reader hears
// only of the part it reads (its field path) when that part changed, or of
// a change of loading or error. The subscription ends with its last reader.
// Private to the binding layer: CellValue reads through here.

#include "veltrin/bind/cell_registry.h"
#include "veltrin/bind/cell_scope.h"

#include <memory>

namespace veltrin::bind {

class CellHubListener;

// A reader's place in the hub; ends with the object.
class CellHubSubscription {
public:
    CellHubSubscription() = default;
    explicit CellHubSubscription(std::shared_ptr<CellHubListener> listener) : listener_(std::move(listener)) {}
    CellHubSubscription(CellHubSubscription &&) noexcept = default;
    CellHubSubscription &operator=(CellHubSubscription &&other) noexcept;
    ~CellHubSubscription();

private:
    void reset();
    std::shared_ptr<CellHubListener> listener_;
};

// The part of `entry`'s cell (a family's member for `argument`) at the
// dotted `path` (the whole value when empty) in `container`: `sink` hears
// the current reading at once, then every change of the part, of loading
// and of the error.
CellHubSubscription subscribeCell(const ContainerRef &container, const CellEntry &entry, const QVariant &argument,
                                  const QString &path, CellSink sink);

// The part of a variant-form value at a dotted path (null past a missing
// step).
QVariant partAt(const QVariant &whole, QStringView path);

// How many times the hub converted a cell's value since the process began
// (for benchmarks).
quint64 cellHubConversions();

} // namespace veltrin::bind
