/*
 * Turns typed state handles into name-keyed entries whose closures hide the value's type. An add
 * function captures the handle in those closures; a view later runs one with its own container,
 * and the closure listens there and reports through sinks. Values take two routes: an untyped one,
 * where readingOf wraps them as a CellReading around a QVariant, and a typed one, where tellTyped
 * passes a shared pointer to the value itself. List and feed entries write rows straight into the
 * model they are given and use the sink for state. Listening errors and family arguments that do
 * not convert reach the sink as text.
 */
#pragma once

// The templates that register cells (cell_registry.h). Included by the
// files that fill the registry, not by views.

#include "veltrin/bind/cell_registry.h"
#include "veltrin/bind/cell_value.h"
#include "veltrin/common/enum_support.h"
#include "veltrin/common/feed_steps.h"
#include "veltrin/common/logger.h"
#include "veltrin/records/record_impl.h"
#include "veltrin/records/record_view.h"

#include <type_traits>

namespace veltrin::bind {

namespace detail {

// Taken for a plain value, which is there as soon as it is read. The AsyncValue overload below is
// more specialised, so overload resolution prefers it for async cells.
template <typename V> CellReading readingOf(const V &value) {
    return CellReading{.value = rec::toVariant<V>(value), .hasValue = true};
}

// Value, loading and error are tested separately, since an AsyncValue may carry more than one of
// them: one that reloads while it still has 5 gives value 5, hasValue true and loading true, so a
// view can keep showing 5 meanwhile.
template <typename T> CellReading readingOf(const AsyncValue<T> &next) {
    CellReading reading;
    if (next.hasValue()) {
        reading.value = rec::toVariant<T>(*next.valueOrNull());
        reading.hasValue = true;
    }
    reading.loading = next.isLoading();
    if (next.hasError())
        reading.error = compactError(next.error());
    return reading;
}

// The untyped route: readingOf is picked by V at compile time, so the same code serves plain and
// async cells.
template <typename V>
CellSubscription watchHandle(StateContainer &container, const ValueHandle<V> &handle, CellSink sink) {
    ListenOptions options;
    // Asks for the current value at once; without it a view would stay empty until the next
    // change.
    options.fireImmediately = true;
    options.onError = [sink](std::exception_ptr error) { sink(CellReading{.error = compactError(error)}); };
    return container.listen(
        handle, [sink](const std::optional<V> &, const V &next) { sink(readingOf(next)); }, options);
}

// The type a typed reader gets: the content of an AsyncValue, else the value's own type.
// AsyncValue<QList<R>> gives QList<R>, the same as a plain QList<R> cell, so a reader need not
// know which kind the cell is.
template <typename V> struct DataOf { using type = V; };
template <typename T> struct DataOf<AsyncValue<T>> { using type = T; };

using TypedSink = std::function<void(std::shared_ptr<const void>)>;

// A plain value is neither loading nor failed, so a blank state goes first and clears what was
// reported before. The value is copied into shared storage, which lets the receiver keep it after
// the listener returns.
template <typename V> void tellTyped(const V &value, const TypedSink &onValue, const CellSink &onState) {
    onState(CellReading{});
    onValue(std::make_shared<const V>(value));
}

// Sends the state whatever it is, but the value only when there is one: a first load calls onState
// alone, and a reload that still holds a value calls both, state first.
template <typename T> void tellTyped(const AsyncValue<T> &next, const TypedSink &onValue, const CellSink &onState) {
    CellReading state;
    state.loading = next.isLoading();
    if (next.hasError())
        state.error = compactError(next.error());
    onState(state);
    if (next.hasValue())
        onValue(std::make_shared<const T>(*next.valueOrNull()));
}

// The typed twin of watchHandle. `onState` is copied into both closures because errors and values
// each need it, while `onValue` has one user and is moved.
template <typename V>
CellSubscription watchTyped(StateContainer &container, const ValueHandle<V> &handle, TypedSink onValue,
                            CellSink onState) {
    ListenOptions options;
    options.fireImmediately = true;
    options.onError = [onState](std::exception_ptr error) { onState(CellReading{.error = compactError(error)}); };
    return container.listen(
        handle,
        [onValue = std::move(onValue), onState](const std::optional<V> &, const V &next) {
            tellTyped(next, onValue, onState);
        },
        options);
}

// A default value's variant form when one can be made.
template <typename T> std::function<QVariant()> sampleOf() {
    // A type without a default constructor gets an empty function, so test the result before
    // calling it.
    if constexpr (std::is_default_constructible_v<T>)
        return [] { return rec::toVariant<T>(T{}); };
    else
        return {};
}

// Fills the typed side of an entry over `handle`; a value without the
// records' variant form has no sample (its views convert it themselves).
template <typename V, bool withSample = true> void typedSide(CellEntry &entry, const ValueHandle<V> &handle) {
    // Names the type behind the shared_ptr<const void> that tellTyped hands out. The two must
    // agree, since a reader has nothing else to tell it what to cast the pointer back to.
    entry.valueType = &typeid(typename DataOf<V>::type);
    // Being `if constexpr`, this leaves rec::toVariant uninstantiated when `withSample` is false,
    // so a type the records cannot convert still compiles.
    if constexpr (withSample)
        entry.sample = sampleOf<typename DataOf<V>::type>();
    // The QVariant argument is ignored: it has a meaning for families alone. The handle is
    // captured by value, so the entry does not depend on the caller's handle.
    entry.watchTyped = [handle](StateContainer &container, const QVariant &, TypedSink onValue, CellSink onState) {
        return watchTyped(container, handle, std::move(onValue), std::move(onState));
    };
}

// The default way from a QML argument to a family's argument type. A family keyed by QVariant
// takes it untouched; other types must be default constructible, because the value is assigned
// into a fresh one. What the assignment throws is caught in familyArgument.
template <typename Arg> Arg argumentFrom(const QVariant &value) {
    if constexpr (std::is_same_v<Arg, QVariant>) {
        return value;
    } else {
        Arg argument{};
        rec::assignVariant(argument, value);
        return argument;
    }
}

// `record` with the part at the dotted `path` set to `value`: the top
// field is written whole, merged with its current content, so a path into
// a JSON field ("definition.name") keeps the field's other keys. Built
// before any write, so a bad path or value throws and changes nothing.
template <rec::RecordType R> R withPartVariant(const R &record, const QString &path, const QVariant &value) {
    const QStringList steps = path.split(u'.');
    // A path without a dot names a whole field, so there is nothing to merge.
    if (steps.size() == 1)
        return rec::withFieldVariant(record, path, value);
    const QVariantMap whole = rec::toVariant<R>(record).toMap();
    // Checked here because map.value() below would answer an unknown field with an empty variant
    // instead of failing.
    if (!whole.contains(steps.first()))
        throw ArgumentError(QStringLiteral("no field named ") + steps.first(), path);
    // Rebuilds the maps from the inside out. For "definition.name" set to "x", with definition
    // {name: "a", port: 1}: step 1 takes that map and asks step 2 for "name"; step 2 equals the
    // number of steps and returns "x"; step 1 returns {name: "x", port: 1}. A missing key, or a
    // node that is no map, counts as an empty map, so deeper levels are created on the way.
    std::function<QVariant(const QVariant &, qsizetype)> setAt = [&](const QVariant &node, qsizetype step) {
        if (step == steps.size())
            return value;
        QVariantMap map = node.toMap();
        map.insert(steps.at(step), setAt(map.value(steps.at(step)), step + 1));
        return QVariant(map);
    };
    // Starts at step 1, since step 0 is the record's field that withFieldVariant writes.
    return rec::withFieldVariant(record, steps.first(), setAt(whole.value(steps.first()), 1));
}

// A family's argument from QML; a value that does not convert is told to
// `sink` as an error (and gives none).
template <typename Arg>
std::optional<Arg> familyArgument(const std::function<Arg(const QVariant &)> &argument, const QVariant &value,
                                  const CellSink &sink) {
    // Runs when a view subscribes, so a bad argument from QML ends as an error text in that view
    // rather than as an exception out of its setter.
    try {
        return argument(value);
    } catch (const std::exception &error) {
        sink(CellReading{.error = compactError(error)});
        return std::nullopt;
    }
}

// Fills the typed side of a family's entry.
template <typename Arg, typename Handle>
void typedFamilySide(CellEntry &entry, const CellFamily<Arg, Handle> &family,
                     const std::function<Arg(const QVariant &)> &argument) {
    using V = typename Handle::ValueType;
    // Leaves `sample` alone: addFamily fills it itself, and addTypedFamily goes without, so its
    // value type needs no variant form.
    entry.valueType = &typeid(typename DataOf<V>::type);
    entry.watchTyped = [family, argument](StateContainer &container, const QVariant &value, TypedSink onValue,
                                          CellSink onState) -> CellSubscription {
        // The argument is converted for each subscription, because one entry serves the whole
        // family.
        const std::optional<Arg> arg = familyArgument(argument, value, onState);
        if (!arg)
            return {};
        // The handle for this argument is a temporary. It lives until the return expression is
        // done, which covers the call to watchTyped.
        return watchTyped(container, static_cast<const ValueHandle<V> &>(family(*arg)), std::move(onValue),
                          std::move(onState));
    };
}

} // namespace detail

// Registers both routes for one cell: `watch` for QML through variants, and the typed side for C++
// readers.
template <typename V> void CellRegistry::addValue(const ValueHandle<V> &handle) {
    CellEntry entry{.name = nameOf(handle.name()),
                    .shape = CellShape::value,
                    .watch = [handle](StateContainer &container, const QVariant &, CellSink sink) {
                        return detail::watchHandle(container, handle, std::move(sink));
                    }};
    detail::typedSide(entry, handle);
    add(std::move(entry));
}

// As above, but QML gets what `convert` makes of the value. `convert` sees the whole V and the
// reading always counts as a value, so readingOf has no part here: for an async V, `convert` has
// to express loading or failure in its result.
template <typename V>
void CellRegistry::addValue(const ValueHandle<V> &handle, std::function<QVariant(const V &)> convert) {
    CellEntry entry{.name = nameOf(handle.name()),
                    .shape = CellShape::value,
                    .watch = [handle, convert](StateContainer &container, const QVariant &, CellSink sink) {
                        ListenOptions options;
                        options.fireImmediately = true;
                        options.onError = [sink](std::exception_ptr error) {
                            sink(CellReading{.error = compactError(error)});
                        };
                        return container.listen(
                            handle,
                            [sink, convert](const std::optional<V> &, const V &next) {
                                sink(CellReading{.value = convert(next), .hasValue = true});
                            },
                            options);
                    }};
    // Views read the converted form, whose shape no default value shows.
    detail::typedSide<V, false>(entry, handle);
    add(std::move(entry));
}

// The cast to the base handle makes V an AsyncValue<T>, which selects the overloads that report
// loading and error and makes T the entry's value type.
template <typename T> void CellRegistry::addAsync(const AsyncHandle<T> &handle) {
    addValue(static_cast<const ValueHandle<AsyncValue<T>> &>(handle));
}

// Registers a whole family under one name. The member is chosen when a view subscribes, from the
// view's argument, so a view that changes its argument has to subscribe again.
template <typename Arg, typename Handle>
void CellRegistry::addFamily(const CellFamily<Arg, Handle> &family, std::function<Arg(const QVariant &)> argument) {
    // Settled before the closures below copy `argument`; they would otherwise capture an empty
    // function.
    if (!argument)
        argument = &detail::argumentFrom<Arg>;
    using V = typename Handle::ValueType;
    CellEntry entry{.name = nameOf(family.name()),
                    .shape = CellShape::family,
                    .watch = [family, argument](StateContainer &container, const QVariant &value,
                                                CellSink sink) -> CellSubscription {
                        const std::optional<Arg> arg = detail::familyArgument(argument, value, sink);
                        // familyArgument has already told the sink why, so an empty subscription
                        // is all that is left to return.
                        if (!arg)
                            return {};
                        return detail::watchHandle(container, static_cast<const ValueHandle<V> &>(family(*arg)),
                                                   std::move(sink));
                    }};
    // Describes the value of a member, not the argument, and takes T for an async family.
    entry.sample = detail::sampleOf<typename detail::DataOf<V>::type>();
    detail::typedFamilySide(entry, family, argument);
    add(std::move(entry));
}

// For families whose values have no variant form. The name is still registered, so a QML view that
// asks for it gets an explanation instead of an unknown cell.
template <typename Arg, typename Handle>
void CellRegistry::addTypedFamily(const CellFamily<Arg, Handle> &family,
                                  std::function<Arg(const QVariant &)> argument) {
    if (!argument)
        argument = &detail::argumentFrom<Arg>;
    CellEntry entry{.name = nameOf(family.name()),
                    .shape = CellShape::family,
                    .watch = [](StateContainer &, const QVariant &, CellSink sink) -> CellSubscription {
                        sink(CellReading{.error = QStringLiteral("a cell only a screen's C++ reads")});
                        return {};
                    }};
    detail::typedFamilySide(entry, family, argument);
    add(std::move(entry));
}

// Sets `watchList` and no `watch`, so a CellValue cannot read such a cell; the shape is what a
// view checks before it picks a closure.
template <rec::RecordType R> void CellRegistry::addRecordList(const ValueHandle<QList<R>> &handle) {
    CellEntry entry{
        .name = nameOf(handle.name()),
        .shape = CellShape::recordList,
        .watchList = [handle](StateContainer &container, const QVariant &, RecordListModel &model, CellSink sink) {
            ListenOptions options;
            options.fireImmediately = true;
            options.onError = [sink](std::exception_ptr error) { sink(CellReading{.error = compactError(error)}); };
            // `model` is captured by reference and must outlive the subscription. The rows go in
            // before the sink is told, so whoever reacts to the reading finds them in place. The
            // reading itself carries no value, just the state, which also replaces an earlier
            // error.
            return container.listen(
                handle,
                [&model, sink](const std::optional<QList<R>> &, const QList<R> &next) {
                    model.setRecords(next);
                    sink(CellReading{.hasValue = true});
                },
                options);
        }};
    // A screen's C++ reads the records typed (Watch<QList<R>>).
    detail::typedSide(entry, handle);
    add(std::move(entry));
}

// Moves `model` from the entries it showed (`shown`) to the buffer's
// current ones, in the feed's own steps (feed_steps.h).
template <typename T>
void moveFeed(FeedListModel &model, const QList<T> &shown, const QList<T> &fresh,
              const std::function<QVariantList(const T &)> &values) {
    // Adapts the model to the calls stepFeed makes. Entries are turned into role values here, so a
    // step converts just the entries it touches and not the whole buffer.
    struct Sink {
        FeedListModel &model;
        const QList<T> &fresh;
        const std::function<QVariantList(const T &)> &values;
        void removeHead(qsizetype count) { model.removeHead(int(count)); }
        void changeRow(qsizetype row, const T &entry) { model.changeRow(int(row), values(entry)); }
        // The range is half open: first 3 and last 5 append the entries at 3 and 4 of `fresh`.
        void appendRows(qsizetype first, qsizetype last) {
            QList<QVariantList> added;
            added.reserve(last - first);
            for (qsizetype i = first; i < last; ++i)
                added.append(values(fresh[i]));
            model.appendRows(std::move(added));
        }
    };
    stepFeed(shown, fresh, Sink{model, fresh, values});
}

// Registers a bounded buffer as a list that moves in small steps, which spares a view from
// rebuilding its rows on each change. `values` must return its fields in the order of `roles`,
// because the model matches them by position.
template <typename T>
void CellRegistry::addFeed(const ValueHandle<FixedList<T>> &handle, QStringList roles,
                           std::function<QVariantList(const T &)> values) {
    CellEntry entry{
        .name = nameOf(handle.name()),
        .shape = CellShape::feed,
        .watchFeed = [handle, roles, values](StateContainer &container, FeedListModel &model, CellSink sink) {
            // The entries shown (the buffer's storage is shared by its
            // values, so the previous value no longer holds them).
            auto shown = std::make_shared<std::optional<QList<T>>>();
            // `shown` is made anew for each subscription, so two models on the same feed do not
            // disturb each other, and a model that changes cell starts with a full reset.
            ListenOptions options;
            options.fireImmediately = true;
            options.onError = [sink](std::exception_ptr error) { sink(CellReading{.error = compactError(error)}); };
            return container.listen(
                handle,
                [&model, shown, roles, values, sink](const std::optional<FixedList<T>> &, const FixedList<T> &next) {
                    const QList<T> &fresh = next.list();
                    // On the first reading the model may still hold another cell's rows and roles,
                    // so there is nothing to step from. The reset replaces both, and Qt views read
                    // role names anew on a model reset.
                    if (!*shown) {
                        QList<QVariantList> rows;
                        rows.reserve(fresh.size());
                        for (const T &entry : fresh)
                            rows.append(values(entry));
                        model.resetRows(roles, std::move(rows));
                    } else {
                        // Must run before `shown` is overwritten below, as it compares the old
                        // entries with the new ones.
                        moveFeed<T>(model, **shown, fresh, values);
                    }
                    *shown = fresh;
                    // Sent after the rows are in place, as for record lists.
                    sink(CellReading{.hasValue = true});
                },
                options);
        }};
    // A screen's C++ reads the buffer itself too (watch.h).
    detail::typedSide(entry, handle);
    add(std::move(entry));
}

// The form for records: the roles are the record's field names, and value i comes from the i-th
// reader of the view, so `names` and `values` have to run in the same order.
template <rec::RecordType R> void CellRegistry::addFeed(const ValueHandle<FixedList<R>> &handle) {
    const rec::RecordView &view = R::recordView();
    // The record view is held by reference and is used for as long as the entry exists.
    addFeed<R>(handle, view.names, [&view](const R &record) {
        QVariantList values;
        values.reserve(qsizetype(view.values.size()));
        for (const auto &value : view.values)
            values.append(value(&record.recordData()));
        return values;
    });
}

// Registers a cell that a DraftScope can override in a child container. `seed` builds the
// override, `write` changes a part of the draft, and the rest of the entry is what addValue made.
template <typename N> void CellRegistry::addScoped(const NotifierCell<N> &handle) {
    using R = typename N::ValueType;
    addValue(handle);
    // Takes a copy of the entry just added, extends it, and adds it again under the same name.
    CellEntry entry = *find(nameOf(handle.name()));
    entry.seed = [handle](const QVariant &seed) {
        // Fields the seed leaves out keep their defaults (zero for a
        // required one: an unsaved item).
        auto data = rec::Access::blank<typename R::Data>();
        // Without a seed the blank record stands as it is, which is how an editor begins a new
        // item.
        if (seed.isValid() && !seed.isNull())
            rec::assignVariantFields(R::recordView(), &data, seed.toMap());
        return handle.overrideWithValue(R(std::move(data)));
    };
    // Replaces the sample from addValue: a blank record shows the fields without R having to be
    // default constructible.
    entry.sample = [] { return rec::toVariant<R>(R(rec::Access::blank<typename R::Data>())); };
    entry.write = [handle](StateContainer &container, const QString &path, const QVariant &value) {
        // Reads and writes through the container passed in, so a draft's write lands in that
        // draft. The new record is built in full before setState is called; if the path or value
        // is bad, the exception leaves the old state in place.
        const R current = container.read(handle);
        container.controller(handle)->setState(detail::withPartVariant(current, path, value));
    };
    add(std::move(entry));
}

} // namespace veltrin::bind
