/*
 * Keeps each cell's value or failure in a node, computes it when asked for and reports changes to
 * listeners. A handle leads through nodeFor() to an untyped node, which ensureFresh() brings up to
 * date before the templates cast it back to its value type. A build ends in assign() or
 * assignError(); an asynchronous build that does not settle at once assigns a loading state first,
 * and settle() replaces it later. The generation number ties an asynchronous outcome to the build
 * that started it. Watching adds an edge from the calling cell to its source, listening attaches a
 * record to the source, and plain reads do neither.
 */
#pragma once

// The machinery behind veltrin/cells/cells.h: the nodes that hold cell
// values, their declarations, the notifier nodes and the template members of
// StateContainer and CellRef. Nothing here is for use outside the cell
// library; include cells.h (this header includes it first, so either order
// works).

#include "veltrin/cells/cells.h"

#include <QTimer>
#include <coroutine>

namespace veltrin {

namespace detail {

void logListenerFailure(const QString &cell, std::exception_ptr error);
const RetryPolicy &retryPolicyOf(const CellDecl &decl);

// Gives listeners of different value types one untyped entry point. The two pointers must be
// exactly a std::optional<V> and a V, as ValueNode<V>::assign() passes them, because the casts are
// unchecked.
template <typename V> struct TypedListener : ListenerBase {
    void fire(const void *previous, const void *next) override {
        onChange(*static_cast<const std::optional<V> *>(previous), *static_cast<const V *>(next));
    }
    CellListener<V> onChange;
};

// A node holding a value of type V (or the failure of its computation, in
// CellNode::error).
template <typename V> class ValueNode : public CellNode {
public:
    using CellNode::CellNode;

    // A stored failure wins over a stored value, so a cell that once had a value still throws
    // while its error is set.
    const V &current() const {
        if (error)
            std::rethrow_exception(error);
        if (!value)
            throw StateError(name() + QStringLiteral(" has no value yet"));
        return *value;
    }

    void assign(V next) {
        // An equal value is dropped without marking or notifying anything, but only when no error
        // is set. With value 5 and an error present, assigning 5 again goes through, since leaving
        // the error state is itself a change.
        if (value && !error && CellEquality<V>::equal(*value, next))
            return;
        // Empty on the first assignment, which is how listeners can tell that there was no earlier
        // value.
        std::optional<V> previous = std::move(value);
        value = std::move(next);
        error = nullptr;
        // Marked only after value and error hold the new state, so whatever looks at the node from
        // here on sees the result and not the old one.
        container->markChanged(this);
        if (listeners.empty())
            return;
        // A copy, because a listener may assign to this node again while it is being notified; a
        // reference into value would then change under the listeners still to be called.
        const V now = *value;
        notifyChanged(&previous, &now);
    }

    std::optional<V> value;
};

// Tells whether the selected part of a source differs from what was last seen. With a selector
// returning a string's length and last at 3, a change from "abc" to "xyz" reports false, while
// "abcd" reports true and moves last to 4. The node pointer does not own the source.
template <typename V, typename S> struct SelectProbe : EdgeProbe {
    SelectProbe(ValueNode<V> *node, std::function<S(const V &)> select, S last)
        : node(node), select(std::move(select)), last(std::move(last)) {}
    bool changed() override {
        // Without a usable value there is nothing to select from, so this counts as a change and
        // last keeps its old content.
        if (node->error || !node->value)
            return true;
        S next = select(*node->value);
        if (CellEquality<S>::equal(last, next))
            return false;
        last = std::move(next);
        return true;
    }
    ValueNode<V> *node;
    std::function<S(const V &)> select;
    S last;
};

// Keeps a node from being disposed while a future of it is awaited.
class HoldGuard {
public:
    // The shared_ptr only keeps the node's memory; the count in holds is what marks it as awaited,
    // and several guards can add up on one node.
    explicit HoldGuard(std::shared_ptr<CellNode> node) : node_(std::move(node)) { ++node_->holds; }
    ~HoldGuard() {
        // The count drops first, so that this guard is no longer included when the container
        // decides whether the node can go.
        --node_->holds;
        if (!node_->disposed)
            node_->container->releaseIfUnobserved(node_.get());
    }
    // A copied guard would lower the count on destruction without ever having raised it.
    HoldGuard(const HoldGuard &) = delete;
    HoldGuard &operator=(const HoldGuard &) = delete;

private:
    std::shared_ptr<CellNode> node_;
};

// ---- computed cells ---------------------------------------------------------

template <typename T> class ComputedNode : public ValueNode<T> {
public:
    using ValueNode<T>::ValueNode;
    // No exception leaves the build: whatever compute throws becomes the cell's error and is
    // rethrown to readers by current().
    void build(const CellRef &ref) override {
        try {
            // Empty for a scoped cell that was created without a seed; see
            // FunctionDecl::createNode().
            if (!compute)
                throw StateError(mustBeOverridden(this->name()));
            this->assign(compute(ref));
        } catch (...) {
            this->assignError(std::current_exception());
        }
    }
    ComputeFn<T> compute;
};

// A cell computed by a function (Node::compute): a seed replaces the
// function; a scoped cell has none outside a seed.
template <typename Node> struct FunctionDecl : CellDecl {
    using Fn = decltype(Node::compute);
    FunctionDecl(QString name, CellOptions options, const void *family, Fn compute)
        : CellDecl(std::move(name), std::move(options), family), compute(std::move(compute)) {}
    // The seed must hold exactly an Fn, otherwise any_cast throws std::bad_any_cast. It is checked
    // before the scoped option, so a seeded scoped cell works. shared_from_this() requires that
    // the declaration is itself owned by a shared_ptr.
    std::shared_ptr<CellNode> createNode(StateContainer &container, const std::any *seed) const override {
        auto node = std::make_shared<Node>(container, shared_from_this());
        if (seed)
            node->compute = std::any_cast<Fn>(*seed);
        else if (!options().scoped)
            node->compute = compute;
        return node;
    }
    Fn compute;
};

// ---- asynchronous cells -----------------------------------------------------

template <typename T> QCoro::Task<T> readyTask(T value) { co_return value; }

// The untyped half of an asynchronous node, compiled once in cells.cpp:
// the coroutines waiting for its result and its retry timer.
struct AsyncRun {
    AsyncRun() = default;
    AsyncRun(const AsyncRun &) = delete;
    AsyncRun &operator=(const AsyncRun &) = delete;
    ~AsyncRun();

    // Resumes every waiting coroutine, each in a microtask of its own.
    void wakeWaiters();
    // After a failure of generation `gen` of `node`: starts the retry timer
    // when the cell's policy asks for a retry.
    void scheduleRetry(CellNode &node, quint64 gen, std::exception_ptr failure);
    void cancelRetry();

    // Suspends the awaiting coroutine until the next wakeWaiters().
    struct SettleAwaiter {
        // Stays valid during the suspension because awaitFuture() holds a shared_ptr to the node
        // this run is part of.
        AsyncRun *run;
        bool await_ready() const noexcept { return false; }
        // Only the handle is stored; a coroutine that wakes up and finds the cell loading again
        // adds itself anew.
        void await_suspend(std::coroutine_handle<> handle) { run->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

    std::vector<std::coroutine_handle<>> waiters;
    std::unique_ptr<QTimer> retryTimer;
    // Starts again from zero on a successful result and on a build that is not itself a retry, so
    // separate failures do not use up each other's attempts.
    int retryCount = 0;
    // The generation whose outcome is already in place. It starts at the largest quint64, so that
    // generation 0 does not look settled before it has run.
    quint64 settledGeneration = ~quint64(0);
};

// A node whose value is the state of a computation: loading, data or error. Subclasses supply
// start(); build() launches it, run() awaits it and settle() stores the outcome. The generation
// taken at the start of build() travels along, so that an outcome can be matched with the node's
// present generation.
template <typename T> class AsyncNode : public ValueNode<AsyncValue<T>>, public AsyncRun {
public:
    using ValueNode<AsyncValue<T>>::ValueNode;

    virtual QCoro::Task<T> start(const CellRef &ref) = 0;

    void build(const CellRef &ref) override {
        cancelRetry();
        // A retry keeps the count of attempts so far; any other reason begins a new series.
        if (this->reason != CellBuildReason::retried)
            retryCount = 0;
        const quint64 gen = this->generation;
        // Raised for every build and direct set, even where the new state equals the old one and
        // assign() therefore announces nothing.
        ++this->futureVersion;
        this->container->markStale(this);
        std::optional<QCoro::Task<T>> task;
        try {
            // start() can throw before it returns a task, for example when no function was
            // supplied. That failure is settled right here, just like one from an awaited task.
            task.emplace(start(ref));
        } catch (...) {
            settle(gen, std::nullopt, std::current_exception());
        }
        // A QCoro task begins running at once, so a computation that finishes without suspending
        // has already settled when this call returns. Only a weak pointer is passed, so a long
        // computation does not keep the node alive.
        if (task)
            run(this->weak_from_this(), gen, std::move(*task));
        // Skipped when the outcome is already known, since a loading state would overwrite it.
        // Otherwise the earlier state is handed to the loading one, together with whether an
        // invalidation caused this build.
        if (settledGeneration != gen) {
            AsyncValue<T> loading;
            if (this->value)
                loading = loading.reloadingFrom(*this->value, this->reason == CellBuildReason::invalidated);
            this->assign(std::move(loading));
        }
    }

    // Static, so that the coroutine frame holds no bare this pointer that could outlive the node.
    static QCoro::Task<void> run(std::weak_ptr<CellNode> weak, quint64 gen, QCoro::Task<T> task) {
        std::optional<T> result;
        std::exception_ptr failure;
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            failure = std::current_exception();
        }
        // The locked pointer keeps the node alive until settle() returns; if the node is gone, the
        // outcome is discarded.
        if (auto node = weak.lock())
            static_cast<AsyncNode<T> *>(node.get())->settle(gen, std::move(result), failure);
    }

    // The outcome of the computation of generation `gen`; dropped when the
    // cell computed again or was disposed since.
    void settle(quint64 gen, std::optional<T> result, std::exception_ptr failure) {
        // If generation 4 is still running when the cell moves on to generation 5, the late
        // outcome of 4 stops here and leaves the newer state alone.
        if (!this->mountedAt(gen))
            return;
        settledGeneration = gen;
        if (result) {
            retryCount = 0;
            this->assign(AsyncValue<T>::data(std::move(*result)));
        } else {
            // The last known value is carried into the error state, so users of the cell can go on
            // showing it after a failed reload.
            std::optional<T> previous;
            if (this->value)
                previous = this->value->valueOrNull();
            this->assign(AsyncValue<T>::error(failure, std::move(previous)));
            scheduleRetry(*this, gen, failure);
        }
        // Runs after the state is assigned, and on failure as well: waiters get the error even if
        // a retry has been scheduled.
        wakeWaiters();
    }

    // A value set directly (an asynchronous notifier's setState).
    void setDirect(AsyncValue<T> next) {
        // When a notifier sets its state during the synchronous part of its own build, this mark
        // makes build() skip the loading state that would replace the value just set.
        settledGeneration = this->generation;
        ++this->futureVersion;
        this->container->markStale(this);
        // Read before next is moved from. A loading state wakes nobody, because the waiters would
        // only suspend again.
        const bool loading = next.isLoading();
        this->assign(std::move(next));
        if (!loading)
            wakeWaiters();
    }

    // Waiting coroutines are resumed in later microtasks, where awaitFuture() finds the node
    // disposed and throws. Without the wake they would stay suspended.
    void release() override {
        cancelRetry();
        wakeWaiters();
    }
};

// Loops because being woken does not guarantee a result: the cell may have been invalidated or
// disposed between the wake and the moment the coroutine runs. Each round therefore checks
// disposal, refreshes the node and looks at its state anew.
template <typename T> QCoro::Task<T> awaitFuture(std::shared_ptr<AsyncNode<T>> node) {
    HoldGuard hold(node);
    for (;;) {
        if (node->disposed)
            throw StateError(node->name() + QStringLiteral(" was disposed before its value was ready"));
        // May start a new computation; the hold taken above already covers it.
        node->container->ensureFresh(node.get());
        // build() leaves either an outcome or a loading state behind, so value is set here. The
        // reference is taken again in every round because assign() replaces the content.
        const AsyncValue<T> &state = *node->value;
        if (!state.isLoading()) {
            if (state.hasError())
                std::rethrow_exception(state.error());
            co_return *state.valueOrNull();
        }
        AsyncRun::SettleAwaiter settled{node.get()};
        co_await settled;
    }
}

template <typename T> class AsyncComputedNode : public AsyncNode<T> {
public:
    using AsyncNode<T>::AsyncNode;
    // Not a coroutine itself, so a missing function throws straight out of the call into build()
    // and not from the returned task.
    QCoro::Task<T> start(const CellRef &ref) override {
        if (!compute)
            throw StateError(mustBeOverridden(this->name()));
        return compute(ref);
    }
    AsyncFn<T> compute;
};

} // namespace detail

// ---- notifier nodes -----------------------------------------------------------

namespace detail {

// What both kinds of notifier share: the node they serve while it is
// mounted (set by the node at each build) and that node's ref.
template <typename Node> class NotifierBase {
public:
    const CellRef &ref() const { return ref_; }
    // False before the first build, after release() and once the node is marked disposed.
    bool mounted() const { return node_ && !node_->disposed; }
    QString name() const { return node_ ? node_->name() : QStringLiteral("a disposed cell"); }

protected:
    // Protected and not virtual: a notifier cannot be deleted through a pointer to this base.
    ~NotifierBase() = default;
    // The node; throws StateError once it is disposed.
    Node &attached() const {
        if (!node_ || node_->disposed)
            throw StateError(name() + QStringLiteral(" was used after it was disposed"));
        return *node_;
    }

private:
    template <typename> friend class NotifierNode;
    template <typename> friend class AsyncNotifierNode;
    // Not owning. The notifier may outlive the node, since controller() hands out shared pointers
    // to it, so the nodes clear this in release().
    Node *node_ = nullptr;
    CellRef ref_;
};

template <typename N> using NotifierFactory = std::function<std::shared_ptr<N>()>;

template <typename N> class NotifierNode : public ValueNode<typename N::ValueType> {
public:
    using T = typename N::ValueType;
    using ValueNode<T>::ValueNode;
    void build(const CellRef &ref) override {
        // Connected before notifier->build() runs, because that function may already use ref() or
        // the node.
        notifier->node_ = this;
        notifier->ref_ = ref;
        try {
            if (seed) {
                // Unless the cell is scoped, build() still runs for its side effects, such as the
                // cells it watches, and its result is thrown away. If it throws, the cell ends up
                // with that error and not with the seed.
                if (!this->decl->options().scoped)
                    (void)notifier->build();
                this->assign(*seed);
            } else {
                this->assign(notifier->build());
            }
        } catch (...) {
            this->assignError(std::current_exception());
        }
    }
    // From here on a notifier still held elsewhere reports mounted() as false, and attached()
    // throws instead of following a dangling pointer.
    void release() override { notifier->node_ = nullptr; }
    std::shared_ptr<N> notifier;
    std::optional<T> seed;
};

// A cell whose notifier of class N is made for each new node (Node::notifier);
// a seed becomes the node's value in place of what the notifier builds.
template <typename Node, typename N> struct FactoryDecl : CellDecl {
    FactoryDecl(QString name, CellOptions options, const void *family, NotifierFactory<N> make)
        : CellDecl(std::move(name), std::move(options), family), make(std::move(make)) {}
    std::shared_ptr<CellNode> createNode(StateContainer &container, const std::any *seed) const override {
        auto node = std::make_shared<Node>(container, shared_from_this());
        // Made once per node and not per build, so the notifier keeps its own fields when the cell
        // is rebuilt.
        node->notifier = make();
        if (seed)
            node->seed = std::any_cast<typename N::ValueType>(*seed);
        return node;
    }
    NotifierFactory<N> make;
};

template <typename N> class AsyncNotifierNode : public AsyncNode<typename N::ValueType> {
public:
    using T = typename N::ValueType;
    using AsyncNode<T>::AsyncNode;
    QCoro::Task<T> start(const CellRef &ref) override {
        notifier->node_ = this;
        notifier->ref_ = ref;
        // Unlike NotifierNode, a seeded asynchronous notifier does not run its build() at all. The
        // ready task finishes without suspending, so the cell goes straight to data. The seed is
        // copied, which leaves it in place for later builds.
        if (seed)
            return readyTask<T>(*seed);
        return notifier->build();
    }
    void release() override {
        // This override replaces the base one, so the retry timer and the waiters have to be dealt
        // with by an explicit call.
        AsyncNode<T>::release();
        notifier->node_ = nullptr;
    }
    std::shared_ptr<N> notifier;
    std::optional<T> seed;
};

} // namespace detail

// ---- container and ref templates ----------------------------------------------

namespace detail {

// An unchecked cast: V must be the value type the cell was declared with, which callers take from
// the typed handle.
template <typename V> ValueNode<V> *valueNode(const std::shared_ptr<CellNode> &node) {
    return static_cast<ValueNode<V> *>(node.get());
}

template <typename V>
std::shared_ptr<TypedListener<V>> makeListener(const std::shared_ptr<CellNode> &node,
                                               std::type_identity_t<CellListener<V>> listener,
                                               const ListenOptions &options) {
    auto record = std::make_shared<TypedListener<V>>();
    record->node = node;
    record->onChange = std::move(listener);
    record->onError = options.onError;
    return record;
}

// Listener on the selected part of a cell.
template <typename V, typename S>
std::shared_ptr<TypedListener<V>>
makeSelectListener(const std::shared_ptr<CellNode> &node, const Selection<V, S> &selection,
                   std::type_identity_t<CellListener<S>> listener, const ListenOptions &options) {
    auto *typed = valueNode<V>(node);
    // Shared, because the closure ends up in a copyable std::function and all copies must compare
    // against the same last pick. It stays empty while the cell has no usable value, so the first
    // good one always reaches the listener.
    auto last = std::make_shared<std::optional<S>>();
    if (typed->value && !typed->error)
        *last = selection.selector(*typed->value);
    auto selector = selection.selector;
    return makeListener<V>(
        node,
        [last, selector, listener = std::move(listener)](const std::optional<V> &, const V &next) {
            S picked = selector(next);
            if (*last && CellEquality<S>::equal(**last, picked))
                return;
            // Stored before the listener runs, so a change made from inside the listener is
            // compared with the new pick. With 3 stored and 4 picked, the listener receives 3 and
            // 4.
            std::optional<S> previous = std::exchange(*last, picked);
            listener(previous, picked);
        },
        options);
}

// Passes no previous value, as nothing has changed yet. An error without an onError handler is
// passed over silently.
template <typename V> void fireNow(ValueNode<V> *node, const TypedListener<V> &record) {
    if (node->error) {
        if (record.onError)
            record.onError(node->error);
    } else if (node->value) {
        record.onChange(std::nullopt, *node->value);
    }
}

// The first call of a selection listener: the picked part of the current
// value, or the cell's error, like a plain listener's.
template <typename V, typename S>
void fireSelectionNow(ValueNode<V> *node, const Selection<V, S> &selection, const CellListener<S> &listener,
                      const ListenOptions &options) {
    // Calls the listener directly and not through its record: the record already remembers the
    // current pick and would suppress the call as unchanged.
    if (node->error) {
        if (options.onError)
            options.onError(node->error);
    } else if (node->value) {
        listener(std::nullopt, selection.selector(*node->value));
    }
}

} // namespace detail

template <typename V> V StateContainer::read(const ValueHandle<V> &handle) {
    auto node = nodeFor(handle.decl());
    ensureFresh(node.get());
    // May dispose the node when nothing observes it; the local shared_ptr keeps it readable for
    // the return below.
    releaseIfUnobserved(node.get());
    return detail::valueNode<V>(node)->current();
}

template <typename V, typename S> S StateContainer::read(const Selection<V, S> &selection) {
    // The selector works on a temporary copy of the value, so S must not point or refer into it.
    return selection.selector(read(selection.source));
}

template <typename V>
CellSubscription StateContainer::listen(const ValueHandle<V> &handle, std::type_identity_t<CellListener<V>> listener,
                                        ListenOptions options) {
    auto node = nodeFor(handle.decl());
    // Brought up to date before the listener is attached, so the computation done here is not
    // reported to it as a change.
    ensureFresh(node.get());
    auto record = detail::makeListener<V>(node, std::move(listener), options);
    addListener(node.get(), record);
    if (options.fireImmediately)
        detail::fireNow(detail::valueNode<V>(node), *record);
    return CellSubscription(record, true);
}

template <typename V, typename S>
CellSubscription StateContainer::listen(const Selection<V, S> &selection,
                                        std::type_identity_t<CellListener<S>> listener, ListenOptions options) {
    auto node = nodeFor(selection.source.decl());
    ensureFresh(node.get());
    // The listener is copied and not moved, because the immediate call below needs it again.
    auto record = detail::makeSelectListener<V, S>(node, selection, listener, options);
    addListener(node.get(), record);
    if (options.fireImmediately)
        detail::fireSelectionNow(detail::valueNode<V>(node), selection, listener, options);
    return CellSubscription(record, true);
}

template <typename T> QCoro::Task<T> StateContainer::future(const AsyncHandle<T> &handle) {
    return detail::awaitFuture<T>(std::static_pointer_cast<detail::AsyncNode<T>>(nodeFor(handle.decl())));
}

template <typename N> std::shared_ptr<N> StateContainer::controller(const NotifierCell<N> &handle) {
    auto node = nodeFor(handle.decl());
    ensureFresh(node.get());
    // If this disposes the node, the caller still gets the notifier, but its mounted() is false.
    releaseIfUnobserved(node.get());
    return static_cast<detail::NotifierNode<N> *>(node.get())->notifier;
}

template <typename N> std::shared_ptr<N> StateContainer::controller(const AsyncNotifierCell<N> &handle) {
    auto node = nodeFor(handle.decl());
    ensureFresh(node.get());
    releaseIfUnobserved(node.get());
    return static_cast<detail::AsyncNotifierNode<N> *>(node.get())->notifier;
}

template <typename V> V StateContainer::refresh(const ValueHandle<V> &handle) {
    // Invalidating first makes the read below compute again instead of returning the stored value.
    invalidate(handle);
    return read(handle);
}

template <typename V> V CellRef::watch(const ValueHandle<V> &handle) const {
    auto self = live();
    StateContainer &owner = *self->container;
    auto source = owner.nodeFor(handle.decl());
    owner.ensureFresh(source.get());
    // Added before the value is read: when current() throws the source's error, the dependency is
    // already recorded and the watching cell can follow a later recovery.
    owner.addEdge(self.get(), source.get(), CellNode::EdgeKind::value, nullptr);
    return detail::valueNode<V>(source)->current();
}

template <typename V, typename S> S CellRef::watch(const Selection<V, S> &selection) const {
    auto self = live();
    StateContainer &owner = *self->container;
    auto source = owner.nodeFor(selection.source.decl());
    owner.ensureFresh(source.get());
    auto *typed = detail::valueNode<V>(source);
    S picked = selection.selector(typed->current());
    // The probe starts from the pick returned to the caller, so later changes are measured against
    // what this build actually used.
    owner.addEdge(self.get(), source.get(), CellNode::EdgeKind::select,
                  std::make_shared<detail::SelectProbe<V, S>>(typed, selection.selector, picked));
    return picked;
}

// Adds no edge, so later changes of the source do not affect the calling cell.
template <typename V> V CellRef::read(const ValueHandle<V> &handle) const { return live()->container->read(handle); }

template <typename V, typename S> S CellRef::read(const Selection<V, S> &selection) const {
    return live()->container->read(selection);
}

template <typename T> QCoro::Task<T> CellRef::watchFuture(const AsyncHandle<T> &handle) const {
    auto self = live();
    StateContainer &owner = *self->container;
    auto source = owner.nodeFor(handle.decl());
    owner.ensureFresh(source.get());
    // Recorded during the call itself and not when the task is awaited, since this function is not
    // a coroutine.
    owner.addEdge(self.get(), source.get(), CellNode::EdgeKind::future, nullptr);
    return detail::awaitFuture<T>(std::static_pointer_cast<detail::AsyncNode<T>>(source));
}

template <typename T> QCoro::Task<T> CellRef::readFuture(const AsyncHandle<T> &handle) const {
    return live()->container->future(handle);
}

template <typename V>
CellSubscription CellRef::listen(const ValueHandle<V> &handle, std::type_identity_t<CellListener<V>> listener,
                                 ListenOptions options) const {
    auto self = live();
    StateContainer &owner = *self->container;
    auto source = owner.nodeFor(handle.decl());
    owner.ensureFresh(source.get());
    auto record = detail::makeListener<V>(source, std::move(listener), options);
    owner.addListener(source.get(), record);
    // Ties the listener to the calling cell's node, in contrast to StateContainer::listen(), which
    // leaves it to the subscription alone.
    self->ownedListens.push_back(record);
    if (options.fireImmediately)
        detail::fireNow(detail::valueNode<V>(source), *record);
    return CellSubscription(record, false);
}

template <typename V, typename S>
CellSubscription CellRef::listen(const Selection<V, S> &selection, std::type_identity_t<CellListener<S>> listener,
                                 ListenOptions options) const {
    auto self = live();
    StateContainer &owner = *self->container;
    auto source = owner.nodeFor(selection.source.decl());
    owner.ensureFresh(source.get());
    auto record = detail::makeSelectListener<V, S>(source, selection, listener, options);
    owner.addListener(source.get(), record);
    self->ownedListens.push_back(record);
    if (options.fireImmediately)
        detail::fireSelectionNow(detail::valueNode<V>(source), selection, listener, options);
    return CellSubscription(record, false);
}

template <typename N> std::shared_ptr<N> CellRef::controller(const NotifierCell<N> &handle) const {
    return live()->container->controller(handle);
}

template <typename N> std::shared_ptr<N> CellRef::controller(const AsyncNotifierCell<N> &handle) const {
    return live()->container->controller(handle);
}

// Recomputes the cell and returns its value without making the calling cell depend on it.
template <typename V> V CellRef::refresh(const ValueHandle<V> &handle) const {
    return live()->container->refresh(handle);
}

} // namespace veltrin
