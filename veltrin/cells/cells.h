#pragma once

// Cells: the application's observable state.
//
// All application state lives in cells held by one StateContainer. A cell is
// declared once, as a namespace-level handle named "<name>Provider", and
// created in a container on first use. Everything runs on the event loop's
// thread; nothing here locks.
//
// Kinds of cells
//
//   Settable cell with operations (a "notifier"): a class derived from
//   Notifier<T> whose build() gives the initial value; its methods change
//   the value with setState(v) or update(fn). Watchers are told only when
//   the new value differs (CellEquality<T>, by default the type's ==).
//
//     class ShownServiceCount : public Notifier<int> {
//     public:
//         int build() override { return 2; }
//         void show(int n) { setState(n); }
//     };
//     inline const auto shownServiceCountProvider =
//         notifierCell<ShownServiceCount>("shownServiceCount", {.keepAlive = true});
//
//   A plain settable value without own operations: stateCell<T>(name, initial).
//
//   Derived cell: computes its value from other cells. Every computation
//   collects its dependencies anew, so a cell that watches A or B depending
//   on a flag stops hearing of A once it switched to B. Watch a part of a
//   larger record with select() so unrelated changes do not recompute it.
//
//     inline const Cell<bool> systemProxyProvider = cell<bool>("systemProxy", [](CellRef ref) {
//         return ref.watch(networkSettingProvider.select([](const NetworkProps &p) { return p.systemProxy; }));
//     });
//
//   Asynchronous cell: a QCoro::Task computation on the event loop. Its value
//   is an AsyncValue<T> (loading / data / error); while it computes again it
//   keeps the previous value; a run that was superseded by a newer one (or
//   whose cell was disposed) is dropped. Watch other cells before the first
//   co_await; await another asynchronous cell with ref.watchFuture().
//
//     inline const AsyncCell<SetupState> currentSetupProvider = asyncCell<SetupState>("currentSetup",
//         [](CellRef ref) -> QCoro::Task<SetupState> {
//             const auto id = ref.watch(currentProfileIdProvider);
//             QCoro::Task<SetupState> setup = ref.watchFuture(setupStateProvider(id));
//             co_return co_await setup;
//         });
//
//   Asynchronous cell with operations: a class derived from AsyncNotifier<T>.
//
//   Family: one cell per argument value; equal arguments share one cell; a
//   member is named "<name>Provider(<arg>)". cellFamily, asyncCellFamily,
//   notifierFamily (the notifier is constructed with the argument) and
//   asyncNotifierFamily.
//
//     inline const auto ipQualityProvider = asyncCellFamily<IpQuality, QString>("ipQuality",
//         [](CellRef ref, const QString &address) -> QCoro::Task<IpQuality> { ... },
//         {.retry = noRetry()});
//     ... container.read(ipQualityProvider(address)) ...
//
// Life of a cell
//
//   By default a cell is disposed once nothing watches, listens to or holds
//   it (checked in a microtask, so a read followed by a listen in the same
//   turn keeps it); its next use builds it again from its initial value (or
//   its seed). {.keepAlive = true} keeps it for the container's life. A cell
//   can hold itself alive for a while with ref.keepAlive() (closed by the
//   returned link or by its next computation). ref.onDispose(fn) runs when
//   the cell is disposed and before each new computation; ref.mounted() tells
//   a continuation after a wait whether the cell is still the same (not
//   disposed, not rebuilt).
//
// Using cells
//
//   container.read(h)        value now, no dependency
//   ref.watch(h)             value now; the calling cell recomputes on change
//   container.listen(h, fn)  fn(previous, next) on every change, in order;
//                            RAII subscription (ref.listen belongs to the cell)
//   container.future(h)      QCoro::Task of an asynchronous cell's next result
//   container.controller(h)  the Notifier object of a settable cell
//   invalidate(h)            drop the value; recomputed on next read (at once
//                            when listened to, in a microtask)
//   refresh(h)               invalidate and recompute now, returning the value
//
//   Plain cells tell their listeners synchronously; derived cells recompute
//   in one microtask after the changes of the current task, so several
//   changes in one task wake a derived cell once, and never with a mix of old
//   and new inputs.
//
// How actions write cells
//
//   Only actions (and the cells' own operations) write. An action obtains the
//   controller and calls its operations:
//
//     container.controller(appSettingProvider)->update([](AppSettingProps p) {
//         p.autoLaunch = true;
//         return p;
//     });
//
//   update() computes the next value from the current one and assigns it only
//   when it differs; watchers (the saver among them) hear of real changes only.
//
// Seeds and scopes
//
//   StateContainer({handle.overrideWithValue(v), ...}) seeds cells at
//   creation: the seed replaces only the initial value (a settable cell still
//   runs its build() for its hooks and listeners). A child container
//   StateContainer(parent, {overrides}) scopes overrides: the overridden
//   cells, and cells that list them in {.dependencies}, live in the child; all
//   others are the parent's. A cell declared {.scoped = true} has no value of
//   its own: read where no scope supplies it, it fails with
//   "<name>Provider must be overridden before it is read".

#include "veltrin/cells/async_value.h"
#include "veltrin/cells/cell_graph.h"
#include "veltrin/cells/cell_traits.h"
#include "veltrin/cells/microtask.h"

#include <deque>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <unordered_map>

namespace veltrin {

template <typename V> class ValueHandle;
template <typename V, typename S> class Selection;
template <typename T> class AsyncHandle;
template <typename N> class NotifierCell;
template <typename N> class AsyncNotifierCell;

struct ListenOptions {
    // Call the listener at once with (nothing, current value).
    bool fireImmediately = false;
    // Told when the cell's computation fails; without it failures of the
    // cell are only seen by readers.
    std::function<void(std::exception_ptr)> onError;
};

template <typename V> using CellListener = std::function<void(const std::optional<V> &previous, const V &next)>;

// A family of cells, for invalidating every member at once.
class CellFamilyBase {
public:
    const void *identity() const { return identity_; }
    const QString &name() const { return name_; }

protected:
    const void *identity_ = nullptr;
    QString name_;
};

// What a cell's computation (or a Notifier) uses to reach other cells and
// its own life. Cheap to copy; stays valid for the computation that got it
// (ops other than mounted() throw a StateError once the cell was rebuilt or
// disposed).
class CellRef {
public:
    CellRef() = default;
    CellRef(std::weak_ptr<CellNode> node, quint64 generation) : node_(std::move(node)), generation_(generation) {}

    bool mounted() const;
    CellBuildReason buildReason() const;
    StateContainer &container() const;

    template <typename V> V watch(const ValueHandle<V> &handle) const;
    template <typename V, typename S> S watch(const Selection<V, S> &selection) const;
    template <typename V> V read(const ValueHandle<V> &handle) const;
    template <typename V, typename S> S read(const Selection<V, S> &selection) const;
    template <typename T> QCoro::Task<T> watchFuture(const AsyncHandle<T> &handle) const;
    template <typename T> QCoro::Task<T> readFuture(const AsyncHandle<T> &handle) const;
    template <typename V>
    CellSubscription listen(const ValueHandle<V> &handle, std::type_identity_t<CellListener<V>> listener,
                            ListenOptions options = {}) const;
    template <typename V, typename S>
    CellSubscription listen(const Selection<V, S> &selection, std::type_identity_t<CellListener<S>> listener,
                            ListenOptions options = {}) const;
    template <typename N> std::shared_ptr<N> controller(const NotifierCell<N> &handle) const;
    template <typename N> std::shared_ptr<N> controller(const AsyncNotifierCell<N> &handle) const;

    void invalidate(const CellHandleBase &handle, bool asReload = false) const;
    void invalidate(const CellFamilyBase &family) const;
    template <typename V> V refresh(const ValueHandle<V> &handle) const;
    void invalidateSelf(bool asReload = false) const;
    void onDispose(std::function<void()> hook) const;
    KeepAliveLink keepAlive() const;

private:
    std::shared_ptr<CellNode> live() const;

    std::weak_ptr<CellNode> node_;
    quint64 generation_ = 0;
};

// Owns the cells. One for the application; child containers scope
// overrides (a child must be destroyed before its parent).
class StateContainer {
public:
    explicit StateContainer(std::vector<CellOverride> overrides = {});
    StateContainer(StateContainer &parent, std::vector<CellOverride> overrides);
    ~StateContainer();
    StateContainer(const StateContainer &) = delete;
    StateContainer &operator=(const StateContainer &) = delete;

    template <typename V> V read(const ValueHandle<V> &handle);
    template <typename V, typename S> S read(const Selection<V, S> &selection);
    template <typename V>
    [[nodiscard]] CellSubscription listen(const ValueHandle<V> &handle, std::type_identity_t<CellListener<V>> listener,
                                          ListenOptions options = {});
    template <typename V, typename S>
    [[nodiscard]] CellSubscription listen(const Selection<V, S> &selection,
                                          std::type_identity_t<CellListener<S>> listener, ListenOptions options = {});
    template <typename T> QCoro::Task<T> future(const AsyncHandle<T> &handle);
    template <typename N> std::shared_ptr<N> controller(const NotifierCell<N> &handle);
    template <typename N> std::shared_ptr<N> controller(const AsyncNotifierCell<N> &handle);

    void invalidate(const CellHandleBase &handle, bool asReload = false);
    void invalidate(const CellFamilyBase &family);
    template <typename V> V refresh(const ValueHandle<V> &handle);
    // Whether the cell currently exists (created and not disposed).
    bool exists(const CellHandleBase &handle) const;
    StateContainer *parent() const { return parent_; }

    // The graph machinery, used by the typed layer.
    std::shared_ptr<CellNode> nodeFor(const std::shared_ptr<const CellDecl> &decl);
    void ensureFresh(CellNode *node);
    void markChanged(CellNode *node);
    void markStale(CellNode *node);
    void addEdge(CellNode *dependent, CellNode *source, CellNode::EdgeKind kind, std::shared_ptr<EdgeProbe> probe);
    void addListener(CellNode *node, std::shared_ptr<ListenerBase> record);
    void removeListener(const std::shared_ptr<ListenerBase> &record);
    void releaseIfUnobserved(CellNode *node);
    void invalidateNode(CellNode *node, CellBuildReason reason);

private:
    StateContainer *ownerFor(const CellDecl *decl);
    CellNode *findNode(const CellDecl *decl) const;
    bool isLocal(const CellDecl *decl) const;
    void rebuild(CellNode *node);
    void resetLifeHooks(CellNode *node);
    void removeDependent(CellNode *source, CellNode *dependent);
    void disposeNode(CellNode *node);
    void scheduleFlush();
    void flush();

    StateContainer *parent_ = nullptr;
    std::unordered_map<const CellDecl *, std::shared_ptr<CellNode>> nodes_;
    std::unordered_map<const CellDecl *, CellOverride> overrides_;
    std::deque<std::weak_ptr<CellNode>> pending_;
    bool flushScheduled_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// What the handles and notifiers below are built on; defined in
// detail/cells_impl.h, included at the end of this header.
namespace detail {

template <typename V> class ValueNode;
template <typename T> class AsyncNode;
template <typename Node> class NotifierBase;
template <typename Node> struct FunctionDecl;
template <typename Node, typename N> struct FactoryDecl;
template <typename T> class ComputedNode;
template <typename T> class AsyncComputedNode;
template <typename N> class NotifierNode;
template <typename N> class AsyncNotifierNode;

template <typename T> using ComputeFn = std::function<T(CellRef)>;
template <typename T> using AsyncFn = std::function<QCoro::Task<T>(CellRef)>;
template <typename T> using ComputedDecl = FunctionDecl<ComputedNode<T>>;
template <typename T> using AsyncDecl = FunctionDecl<AsyncComputedNode<T>>;
template <typename N> using NotifierDecl = FactoryDecl<NotifierNode<N>, N>;
template <typename N> using AsyncNotifierDecl = FactoryDecl<AsyncNotifierNode<N>, N>;

template <typename T> QCoro::Task<T> readyTask(T value);
template <typename T> QCoro::Task<T> awaitFuture(std::shared_ptr<AsyncNode<T>> node);

QString mustBeOverridden(const QString &name);
inline QString providerName(const QString &name) { return name + QStringLiteral("Provider"); }

} // namespace detail

// ---- handles ------------------------------------------------------------------

// A handle whose cell yields a value of type V when read or watched.
template <typename V> class ValueHandle : public CellHandleBase {
public:
    using ValueType = V;
    using CellHandleBase::CellHandleBase;

    // A part of the value: who watches or listens to it hears only of
    // changes of that part.
    template <typename F> auto select(F selector) const {
        using S = std::decay_t<std::invoke_result_t<F, const V &>>;
        return Selection<V, S>{*this, std::function<S(const V &)>(std::move(selector))};
    }
};

template <typename V, typename S> class Selection {
public:
    ValueHandle<V> source;
    std::function<S(const V &)> selector;
};

// A derived cell yielding T.
template <typename T> class Cell : public ValueHandle<T> {
public:
    using DeclType = detail::ComputedDecl<T>;
    using ValueHandle<T>::ValueHandle;
    CellOverride overrideWithValue(T value) const {
        return {this->decl_, detail::ComputeFn<T>([value](CellRef) { return value; })};
    }
    CellOverride overrideWith(detail::ComputeFn<T> compute) const { return {this->decl_, std::move(compute)}; }
};

// Any asynchronous cell: yields AsyncValue<T>, and its future.
template <typename T> class AsyncHandle : public ValueHandle<AsyncValue<T>> {
public:
    using ResultType = T;
    using ValueHandle<AsyncValue<T>>::ValueHandle;
};

template <typename T> class AsyncCell : public AsyncHandle<T> {
public:
    using DeclType = detail::AsyncDecl<T>;
    using AsyncHandle<T>::AsyncHandle;
    CellOverride overrideWithValue(T value) const {
        return {this->decl_, detail::AsyncFn<T>([value](CellRef) { return detail::readyTask<T>(value); })};
    }
    CellOverride overrideWith(detail::AsyncFn<T> compute) const { return {this->decl_, std::move(compute)}; }
};

// ---- notifiers ----------------------------------------------------------------

// Base of a settable cell with operations, and of every plain-value notifier
// of the application (settings cells, buffers, runtime flags, form cells).
// build() gives the initial value (and may watch, listen and register hooks
// through ref()); the operations change the value with setValue() or
// update():
//
//   class AppSetting : public Notifier<AppSettingProps> { ... };
//   container.controller(appSettingProvider)->update([](const AppSettingProps &p) {
//       return p.copyWith({.autoLaunch = true});
//   });
//
// Equality is the cell's CellEquality<T>: records and sizes by value, a
// FixedList by storage identity plus version (so an update that appends in
// place and returns the same value tells nobody, while `append` does).
// Lists, sets and maps are values here and compare by content: an update
// that returns a collection with the same members wakes no watcher.
template <typename T> class Notifier : public detail::NotifierBase<detail::ValueNode<T>> {
public:
    using ValueType = T;
    virtual ~Notifier() = default;

    virtual T build() { throw StateError(detail::mustBeOverridden(this->name())); }

    // The current value; value() is the same.
    const T &state() const { return this->attached().current(); }
    const T &value() const { return state(); }

    // Makes `value` the state; setValue() is the same. Assigned even when
    // equal: the container then tells watchers only of a value that differs.
    void setState(T value) { this->attached().assign(std::move(value)); }
    void setValue(T value) { setState(std::move(value)); }

    // Reads the current value once, computes the next one from it and
    // assigns it only when it differs from that value.
    template <typename F> void update(F &&change) {
        const T current = state();
        T next = std::forward<F>(change)(current);
        if (CellEquality<T>::equal(next, current))
            return;
        setState(std::move(next));
    }
};

// A plain settable value: its initial value and nothing else.
template <typename T> class ValueNotifier : public Notifier<T> {
public:
    explicit ValueNotifier(T initial) : initial_(std::move(initial)) {}
    T build() override { return initial_; }

private:
    T initial_;
};

// Base of an asynchronous cell with operations.
template <typename T> class AsyncNotifier : public detail::NotifierBase<detail::AsyncNode<T>> {
public:
    using ValueType = T;
    virtual ~AsyncNotifier() = default;

    virtual QCoro::Task<T> build() { throw StateError(detail::mustBeOverridden(this->name())); }

    const AsyncValue<T> &state() const { return this->attached().current(); }
    void setState(AsyncValue<T> value) { this->attached().setDirect(std::move(value)); }
    QCoro::Task<T> future() const {
        detail::AsyncNode<T> &node = this->attached();
        return detail::awaitFuture<T>(std::static_pointer_cast<detail::AsyncNode<T>>(node.shared_from_this()));
    }
};

template <typename N> class NotifierCell : public ValueHandle<typename N::ValueType> {
public:
    using DeclType = detail::NotifierDecl<N>;
    using ValueHandle<typename N::ValueType>::ValueHandle;
    CellOverride overrideWithValue(typename N::ValueType value) const { return {this->decl_, std::move(value)}; }
};

template <typename N> class AsyncNotifierCell : public AsyncHandle<typename N::ValueType> {
public:
    using DeclType = detail::AsyncNotifierDecl<N>;
    using AsyncHandle<typename N::ValueType>::AsyncHandle;
    CellOverride overrideWithValue(typename N::ValueType value) const { return {this->decl_, std::move(value)}; }
};

// ---- families -----------------------------------------------------------------

template <typename Arg, typename Handle> class CellFamily : public CellFamilyBase {
public:
    using DeclType = typename Handle::DeclType;
    using Make = std::function<std::shared_ptr<const DeclType>(const Arg &, const QString &, const void *)>;

    CellFamily(const QString &name, Make make) : state_(std::make_shared<State>()) {
        state_->make = std::move(make);
        name_ = detail::providerName(name);
        identity_ = state_.get();
    }

    // The member for `arg`; equal arguments give the same cell.
    Handle operator()(const Arg &arg) const {
        State &s = *state_;
        auto found = s.members.find(arg);
        if (found != s.members.end()) {
            if (auto decl = found->second.lock())
                return Handle(std::shared_ptr<const CellDecl>(decl));
        }
        if (s.members.size() >= s.pruneAt) {
            std::erase_if(s.members, [](const auto &entry) { return entry.second.expired(); });
            s.pruneAt = std::max<std::size_t>(64, s.members.size() * 2);
        }
        auto decl = s.make(arg, name_ + QLatin1Char('(') + CellArgText<Arg>::text(arg) + QLatin1Char(')'), identity_);
        s.members[arg] = decl;
        return Handle(std::shared_ptr<const CellDecl>(decl));
    }

private:
    struct State {
        Make make;
        std::unordered_map<Arg, std::weak_ptr<const DeclType>, CellKeyHash<Arg>> members;
        std::size_t pruneAt = 64;
    };
    std::shared_ptr<State> state_;
};

// ---- declaring cells ----------------------------------------------------------

// A derived cell "<name>Provider" computed by `compute`.
template <typename T> Cell<T> cell(const QString &name, detail::ComputeFn<T> compute, CellOptions options = {}) {
    return Cell<T>(std::make_shared<detail::ComputedDecl<T>>(detail::providerName(name), std::move(options), nullptr,
                                                             std::move(compute)));
}

// A cell without a value of its own, supplied by a scope's override.
template <typename T> Cell<T> scopedCell(const QString &name, CellOptions options = {}) {
    options.scoped = true;
    return Cell<T>(std::make_shared<detail::ComputedDecl<T>>(detail::providerName(name), std::move(options), nullptr,
                                                             detail::ComputeFn<T>()));
}

template <typename T>
AsyncCell<T> asyncCell(const QString &name, detail::AsyncFn<T> compute, CellOptions options = {}) {
    return AsyncCell<T>(std::make_shared<detail::AsyncDecl<T>>(detail::providerName(name), std::move(options), nullptr,
                                                               std::move(compute)));
}

template <typename N> NotifierCell<N> notifierCell(const QString &name, CellOptions options = {}) {
    return NotifierCell<N>(std::make_shared<detail::NotifierDecl<N>>(detail::providerName(name), std::move(options),
                                                                     nullptr, [] { return std::make_shared<N>(); }));
}

template <typename T>
NotifierCell<ValueNotifier<T>> stateCell(const QString &name, T initial, CellOptions options = {}) {
    return NotifierCell<ValueNotifier<T>>(std::make_shared<detail::NotifierDecl<ValueNotifier<T>>>(
        detail::providerName(name), std::move(options), nullptr,
        [initial] { return std::make_shared<ValueNotifier<T>>(initial); }));
}

template <typename N> AsyncNotifierCell<N> asyncNotifierCell(const QString &name, CellOptions options = {}) {
    return AsyncNotifierCell<N>(std::make_shared<detail::AsyncNotifierDecl<N>>(
        detail::providerName(name), std::move(options), nullptr, [] { return std::make_shared<N>(); }));
}

template <typename T, typename Arg>
CellFamily<Arg, Cell<T>> cellFamily(const QString &name, std::function<T(CellRef, const Arg &)> compute,
                                    CellOptions options = {}) {
    return CellFamily<Arg, Cell<T>>(name, [compute, options](const Arg &arg, const QString &member,
                                                             const void *family) {
        return std::make_shared<const detail::ComputedDecl<T>>(
            member, options, family, detail::ComputeFn<T>([compute, arg](CellRef ref) { return compute(ref, arg); }));
    });
}

template <typename T, typename Arg>
CellFamily<Arg, AsyncCell<T>> asyncCellFamily(const QString &name,
                                              std::function<QCoro::Task<T>(CellRef, const Arg &)> compute,
                                              CellOptions options = {}) {
    return CellFamily<Arg, AsyncCell<T>>(
        name, [compute, options](const Arg &arg, const QString &member, const void *family) {
            return std::make_shared<const detail::AsyncDecl<T>>(
                member, options, family, detail::AsyncFn<T>([compute, arg](CellRef ref) { return compute(ref, arg); }));
        });
}

// Members construct their notifier as N(arg).
template <typename N, typename Arg>
CellFamily<Arg, NotifierCell<N>> notifierFamily(const QString &name, CellOptions options = {}) {
    return CellFamily<Arg, NotifierCell<N>>(name, [options](const Arg &arg, const QString &member, const void *family) {
        return std::make_shared<const detail::NotifierDecl<N>>(member, options, family,
                                                               [arg] { return std::make_shared<N>(arg); });
    });
}

template <typename N, typename Arg>
CellFamily<Arg, AsyncNotifierCell<N>> asyncNotifierFamily(const QString &name, CellOptions options = {}) {
    return CellFamily<Arg, AsyncNotifierCell<N>>(
        name, [options](const Arg &arg, const QString &member, const void *family) {
            return std::make_shared<const detail::AsyncNotifierDecl<N>>(member, options, family,
                                                                        [arg] { return std::make_shared<N>(arg); });
        });
}

} // namespace veltrin

// The templates behind the interface above.
#include "veltrin/cells/detail/cells_impl.h"
