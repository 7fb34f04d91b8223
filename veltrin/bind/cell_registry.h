#pragma once

// The cells views may read, by name, without their types: each screen
// family's file fills its part once (families.h), and the QML types of Veltrin.Bind
// (CellValue, CellList) find a cell here by the name QML gives. A value
// reaches QML in the records' variant form (record_view.h: records as maps
// of their fields, enumerations as wire names, absent optionals as null).
// Register a cell with the templates of cell_registry_impl.h.

#include "veltrin/bind/named_table.h"
#include "veltrin/bind/record_list_model.h"
#include "veltrin/cells/cells.h"
#include "veltrin/common/fixed_list.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <typeinfo>

namespace veltrin::bind {

// What a view sees of a cell at one moment. `hasValue` false keeps the
// value shown before (a cell that is loading or failed keeps its last one).
struct CellReading {
    QVariant value;
    bool hasValue = false;
    bool loading = false;
    QString error;
};
using CellSink = std::function<void(const CellReading &)>;

enum class CellShape { value, family, recordList, feed };

class FeedListModel;

struct CellEntry {
    QString name;
    CellShape shape = CellShape::value;
    // Listens to the cell (a family's member for `argument`) for the
    // subscription's life; the sink hears the current reading at once, then
    // every change. A family argument that does not convert is told to the
    // sink as an error.
    std::function<CellSubscription(StateContainer &, const QVariant &argument, CellSink)> watch;
    // The typed side (watch.h): the C++ type of the value (an asynchronous
    // cell's data type), and a listener that hears the reading's state
    // (loading, error; no value) and then, when there is one, the value
    // itself; for value cells and families.
    const std::type_info *valueType = nullptr;
    std::function<CellSubscription(StateContainer &, const QVariant &argument,
                                   std::function<void(std::shared_ptr<const void>)>, CellSink)>
        watchTyped;
    // A list of records: keeps `model` on the list (loading and errors go to
    // the sink, whose value stays empty).
    std::function<CellSubscription(StateContainer &, const QVariant &argument, RecordListModel &, CellSink)> watchList;
    // A bounded buffer (a feed): keeps `model` on its entries.
    std::function<CellSubscription(StateContainer &, FeedListModel &, CellSink)> watchFeed;
    // A scoped cell (an editor's item): the override that seeds it in a
    // child container from a map of the record's fields, and the write of
    // one field (dotted path) of the value a container holds. Empty for
    // every other cell.
    // The value's shape for the name check (orbelith_bind_names): a
    // default value in the variant form; a map gives the field paths views
    // may read (an empty map or a null below a key: any path there), any
    // other value none. Empty when the shape is not known.
    std::function<QVariant()> sample;
    std::function<CellOverride(const QVariant &seed)> seed;
    std::function<void(StateContainer &, const QString &path, const QVariant &value)> write;
};

class CellRegistry : public NamedTable<CellEntry> {
public:
    using NamedTable<CellEntry>::add;

    template <typename V> void addValue(const ValueHandle<V> &handle);
    // A cell whose value has no records' variant form of its own (a bounded
    // buffer): `convert` gives what views read.
    template <typename V> void addValue(const ValueHandle<V> &handle, std::function<QVariant(const V &)> convert);
    template <typename T> void addAsync(const AsyncHandle<T> &handle);
    // The argument comes from QML; without `argument` it converts as a
    // record field of type Arg would (a text, a number, a wire name, a map
    // of a record's fields).
    template <typename Arg, typename Handle>
    void addFamily(const CellFamily<Arg, Handle> &family, std::function<Arg(const QVariant &)> argument = {});
    // A family only screens' C++ reads (bind::Watch, watch.h): its value has
    // no variant form, so QML cannot watch it.
    template <typename Arg, typename Handle>
    void addTypedFamily(const CellFamily<Arg, Handle> &family, std::function<Arg(const QVariant &)> argument = {});
    template <rec::RecordType R> void addRecordList(const ValueHandle<QList<R>> &handle);
    // A buffer of records as a feed, the record's fields as roles.
    template <rec::RecordType R> void addFeed(const ValueHandle<FixedList<R>> &handle);
    // A bounded buffer as a feed: `roles` names what `values` gives of one
    // entry, in order.
    template <typename T>
    void addFeed(const ValueHandle<FixedList<T>> &handle, QStringList roles,
                 std::function<QVariantList(const T &)> values);
    // A scoped record cell, read and written inside a DraftScope.
    template <typename N> void addScoped(const NotifierCell<N> &handle);

    // The registry name of a handle: its cell name without "Provider".
    static QString nameOf(const QString &cellName);
};

// The state container the views of this process read through Veltrin.Bind:
// installed by the application (or a test) before QML creates its first
// CellValue, CellList or Command.
void installContainer(StateContainer *container);
// The installed container; null before installContainer.
StateContainer *installedContainer();

// The application's registry, holding the state's cells (every family's,
// registered at the first call).
CellRegistry &cellRegistry();

} // namespace veltrin::bind
