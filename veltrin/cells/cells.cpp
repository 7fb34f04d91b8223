/*
 * Runs a graph of cached cells in which writes push staleness down and reads pull values up. A
 * changed node raises its version and marks its dependents for checking; stale nodes with
 * listeners are queued and brought up to date by one microtask, the others on their next read.
 * Bringing a node up to date compares the versions recorded on its edges and rebuilds only if one
 * moved. A rebuild or disposal raises the node's generation, which is how old refs and retry
 * timers learn that they are outdated. Nodes left without observers are disposed in a later
 * microtask.
 */
#include "veltrin/cells/cells.h"

#include "veltrin/common/logger.h"

#include <algorithm>

namespace veltrin {

namespace detail {

void logListenerFailure(const QString &cell, std::exception_ptr error) {
    commonPrint().log(QStringLiteral("listener of ") + cell + QStringLiteral(" failed: ") + compactError(error),
                      LogLevel::error);
}

QString mustBeOverridden(const QString &name) { return name + QStringLiteral(" must be overridden before it is read"); }

// The fallback is static because a reference to it is returned. An empty retry option selects it,
// so a cell that must not retry needs noRetry().
const RetryPolicy &retryPolicyOf(const CellDecl &decl) {
    static const RetryPolicy fallback = defaultRetryPolicy();
    return decl.options().retry ? decl.options().retry : fallback;
}

AsyncRun::~AsyncRun() = default;

// Takes the handles off the list before queuing them, so a second call cannot resume the same
// coroutine twice. Resuming from a microtask keeps continuations from running in the middle of the
// caller's state changes.
void AsyncRun::wakeWaiters() {
    auto waiting = std::move(waiters);
    waiters.clear();
    for (auto handle : waiting)
        scheduleMicrotask([handle] { handle.resume(); });
}

// Asks the policy for a delay and arms a one-shot timer; an empty answer leaves the failure
// standing. The timer only invalidates the node, so the computation runs again soon if something
// listens, otherwise on the next read.
void AsyncRun::scheduleRetry(CellNode &node, quint64 gen, std::exception_ptr failure) {
    const auto delay = retryPolicyOf(*node.decl)(retryCount, failure);
    if (!delay)
        return;
    retryTimer = std::make_unique<QTimer>();
    retryTimer->setSingleShot(true);
    std::weak_ptr<CellNode> weak = node.weak_from_this();
    // The run lives in its node: valid whenever the node still is.
    AsyncRun *self = this;
    QObject::connect(retryTimer.get(), &QTimer::timeout, [weak, gen, self] {
        auto live = weak.lock();
        if (!live || !live->mountedAt(gen))
            return;
        // Raised before the invalidation, so that if the retried run fails too, the policy is
        // asked with the higher count.
        ++self->retryCount;
        live->container->invalidateNode(live.get(), CellBuildReason::retried);
    });
    retryTimer->start(*delay);
}

void AsyncRun::cancelRetry() {
    if (retryTimer) {
        retryTimer->stop();
        retryTimer.release()->deleteLater(); // may be inside its own timeout
    }
}

} // namespace detail

// Walks a copy of the list because a listener may add or remove listeners. One removed meanwhile
// is skipped through its active flag, one added is not told of this change, and one that throws
// does not stop the rest.
void CellNode::notifyChanged(const void *previous, const void *next) {
    const auto snapshot = listeners;
    for (const auto &record : snapshot) {
        if (!record->active)
            continue;
        try {
            record->fire(previous, next);
        } catch (...) {
            detail::logListenerFailure(name(), std::current_exception());
        }
    }
}

// A failure counts as a change: the version rises and dependents are marked before any listener
// runs, so a listener that reads a dependent does not get its old cached result.
void CellNode::assignError(std::exception_ptr failure) {
    error = std::move(failure);
    container->markChanged(this);
    const auto snapshot = listeners;
    for (const auto &record : snapshot) {
        if (!record->active || !record->onError)
            continue;
        try {
            record->onError(error);
        } catch (...) {
            detail::logListenerFailure(name(), std::current_exception());
        }
    }
}

namespace {

// Contains a hook's exception so that the remaining hooks and the cleanup after them still run.
// Disposal from the container's destructor relies on this, as an exception leaving it would end
// the process.
void runGuarded(const QString &cell, const char *what, const std::function<void()> &fn) {
    try {
        fn();
    } catch (...) {
        commonPrint().log(QLatin1String(what) + QStringLiteral(" of ") + cell + QStringLiteral(" failed: ") +
                              compactError(std::current_exception()),
                          LogLevel::error);
    }
}

} // namespace

// Doubles the delay from 200 ms: count 0 gives 200, 1 gives 400, and 5 to 9 give 6400; count 10
// gives up, after 38.2 seconds of waiting in total. A StateError is never retried. The error is
// rethrown because an exception_ptr's type can only be examined by catching it.
RetryPolicy defaultRetryPolicy() {
    return [](int retryCount, std::exception_ptr error) -> std::optional<std::chrono::milliseconds> {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const StateError &) {
            return std::nullopt;
        } catch (...) {
        }
        if (retryCount >= 10)
            return std::nullopt;
        const std::chrono::milliseconds delay(200LL << std::min(retryCount, 5));
        return std::min(delay, std::chrono::milliseconds(6400));
    };
}

RetryPolicy noRetry() {
    return [](int, std::exception_ptr) -> std::optional<std::chrono::milliseconds> { return std::nullopt; };
}

QString CellHandleBase::name() const { return decl_ ? decl_->name() : QString(); }

CellNode::~CellNode() = default;

// ---- links and subscriptions --------------------------------------------------

void KeepAliveLink::close() {
    // The state is shared with the node's list of links, and its open flag ensures the hold is
    // given back once, whether this link closes first or the node's next computation does.
    if (!state_ || !state_->open)
        return;
    state_->open = false;
    auto node = state_->node.lock();
    if (!node || node->disposed)
        return;
    --node->holds;
    std::erase(node->links, state_);
    node->container->releaseIfUnobserved(node.get());
}

// Closes the subscription held so far, then takes over the other's ownership so that only one of
// the two closes the record. The self check keeps a self-move from ending a live subscription.
CellSubscription &CellSubscription::operator=(CellSubscription &&other) noexcept {
    if (this != &other) {
        if (owning_)
            close();
        record_ = std::move(other.record_);
        owning_ = other.owning_;
        other.owning_ = false;
    }
    return *this;
}

CellSubscription::~CellSubscription() {
    if (owning_)
        close();
}

// Once the node is disposed its listener list is already emptied, so clearing the flag is enough.
// A non-owning subscription can still be closed here explicitly, though its destructor leaves the
// listener in place.
void CellSubscription::close() {
    if (!record_ || !record_->active)
        return;
    auto node = record_->node.lock();
    if (!node || node->disposed) {
        record_->active = false;
        return;
    }
    node->container->removeListener(record_);
}

// ---- ref ------------------------------------------------------------------------

std::shared_ptr<CellNode> CellRef::live() const {
    // The two failures are separate because only a node that still exists can supply its name. The
    // returned pointer keeps the node alive while the caller works on it.
    auto node = node_.lock();
    if (!node)
        throw StateError(QStringLiteral("a disposed cell's ref was used"));
    if (!node->mountedAt(generation_))
        throw StateError(node->name() + QStringLiteral(" was disposed or rebuilt; its ref can no longer be used"));
    return node;
}

bool CellRef::mounted() const {
    auto node = node_.lock();
    return node && node->mountedAt(generation_);
}

CellBuildReason CellRef::buildReason() const { return live()->reason; }

StateContainer &CellRef::container() const { return *live()->container; }

void CellRef::invalidate(const CellHandleBase &handle, bool asReload) const {
    live()->container->invalidate(handle, asReload);
}

void CellRef::invalidate(const CellFamilyBase &family) const { live()->container->invalidate(family); }

// Dispose hooks run at once, but the generation changes only when the cell is rebuilt or disposed,
// so this ref stays usable until then.
void CellRef::invalidateSelf(bool asReload) const {
    auto self = live();
    self->container->invalidateNode(self.get(),
                                    asReload ? CellBuildReason::reloadRequested : CellBuildReason::invalidated);
}

void CellRef::onDispose(std::function<void()> hook) const { live()->disposeHooks.push_back(std::move(hook)); }

// Each call adds its own hold, so two calls need two closes unless a new computation drops both.
KeepAliveLink CellRef::keepAlive() const {
    auto self = live();
    auto state = std::make_shared<KeepAliveState>();
    state->node = self;
    ++self->holds;
    self->links.push_back(state);
    return KeepAliveLink(state);
}

// ---- container ------------------------------------------------------------------

StateContainer::StateContainer(std::vector<CellOverride> overrides) {
    // Given two overrides of the same declaration, the later one wins.
    for (auto &o : overrides)
        overrides_[o.decl.get()] = std::move(o);
}

StateContainer::StateContainer(StateContainer &parent, std::vector<CellOverride> overrides)
    : StateContainer(std::move(overrides)) {
    parent_ = &parent;
}

StateContainer::~StateContainer() {
    *alive_ = false;
    // Dependents first where possible: newest nodes tend to depend on older.
    std::vector<std::shared_ptr<CellNode>> all;
    // disposeNode() erases from nodes_, so the loop needs a copy. The copy also keeps the nodes in
    // memory until all are disposed, since edges between them are raw pointers.
    all.reserve(nodes_.size());
    for (auto &[decl, node] : nodes_)
        all.push_back(node);
    for (auto &node : all)
        disposeNode(node.get());
    nodes_.clear();
}

// Follows declared dependencies to any depth: with A overridden, B listing A and C listing B, all
// three are local. The lists must not form a cycle, as visited cells are not remembered.
bool StateContainer::isLocal(const CellDecl *decl) const {
    if (overrides_.count(decl))
        return true;
    for (const auto &dependency : decl->options().dependencies) {
        if (dependency.decl() && isLocal(dependency.decl().get()))
            return true;
    }
    return false;
}

// Walks outward to the nearest container where the cell is local; the root takes whatever no scope
// claims.
StateContainer *StateContainer::ownerFor(const CellDecl *decl) {
    StateContainer *c = this;
    while (c->parent_ && !c->isLocal(decl))
        c = c->parent_;
    return c;
}

CellNode *StateContainer::findNode(const CellDecl *decl) const {
    for (const StateContainer *c = this; c; c = c->parent_) {
        auto found = c->nodes_.find(decl);
        if (found != c->nodes_.end())
            return found->second.get();
        // A local cell not created yet must count as absent, or the parent's cell of the same
        // declaration would be returned in its place.
        if (c->isLocal(decl))
            return nullptr;
    }
    return nullptr;
}

std::shared_ptr<CellNode> StateContainer::nodeFor(const std::shared_ptr<const CellDecl> &decl) {
    if (!*alive_)
        throw StateError(decl->name() + QStringLiteral(" was used after its container was disposed"));
    StateContainer *owner = ownerFor(decl.get());
    auto found = owner->nodes_.find(decl.get());
    if (found != owner->nodes_.end())
        return found->second;
    auto override = owner->overrides_.find(decl.get());
    auto node = decl->createNode(*owner, override != owner->overrides_.end() ? &override->second.seed : nullptr);
    owner->nodes_.emplace(decl.get(), node);
    return node;
}

bool StateContainer::exists(const CellHandleBase &handle) const {
    return handle.decl() && findNode(handle.decl().get()) != nullptr;
}

namespace {

bool edgeChanged(CellNode::Edge &edge) {
    switch (edge.kind) {
    case CellNode::EdgeKind::value:
        return edge.source->version != edge.seen;
    case CellNode::EdgeKind::future:
        return edge.source->futureVersion != edge.seen;
    // The seen version advances before the probe runs, so an unchanged part is examined once per
    // version: with seen 4 and version 5 the probe runs and seen becomes 5, and the next check at
    // 5 returns early.
    case CellNode::EdgeKind::select:
        if (edge.source->version == edge.seen)
            return false;
        edge.seen = edge.source->version;
        return edge.probe->changed();
    }
    return true;
}

} // namespace

void StateContainer::ensureFresh(CellNode *node) {
    // Tested before freshness because a node is already marked clean while it builds; a cycle
    // would otherwise pass as up to date.
    if (node->building)
        throw StateError(node->name() + QStringLiteral(" depends on itself"));
    if (node->freshness == CellNode::Freshness::clean || node->disposed)
        return;
    if (node->freshness == CellNode::Freshness::check) {
        // Stops at the first changed source, in the order they were watched. If a flag watched
        // first has changed, a source read only under its old value is not recomputed needlessly.
        for (std::size_t i = 0; i < node->deps.size(); ++i) {
            CellNode::Edge &edge = node->deps[i];
            edge.source->container->ensureFresh(edge.source);
            if (edgeChanged(edge)) {
                node->freshness = CellNode::Freshness::dirty;
                node->nextReason = CellBuildReason::dependencyChanged;
                break;
            }
        }
        // No source really changed, so the cached value stands and the recomputation is skipped
        // for this node.
        if (node->freshness == CellNode::Freshness::check) {
            node->freshness = CellNode::Freshness::clean;
            return;
        }
    }
    rebuild(node);
}

// Ends what the last computation registered. Lists are emptied before use, so an invalidation
// followed by a rebuild runs each hook once.
void StateContainer::resetLifeHooks(CellNode *node) {
    auto hooks = std::move(node->disposeHooks);
    node->disposeHooks.clear();
    for (auto &hook : hooks)
        runGuarded(node->name(), "dispose hook", hook);
    auto owned = std::move(node->ownedListens);
    node->ownedListens.clear();
    for (auto &record : owned)
        removeListener(record);
    // Marking the link closed makes a later close() by its holder do nothing, so the hold is not
    // subtracted twice.
    for (auto &link : node->links) {
        if (link->open) {
            link->open = false;
            --node->holds;
        }
    }
    node->links.clear();
}

void StateContainer::rebuild(CellNode *node) {
    auto keep = node->shared_from_this();
    if (node->built)
        resetLifeHooks(node);
    node->reason = node->built ? node->nextReason : CellBuildReason::first;
    node->nextReason = CellBuildReason::dependencyChanged;
    ++node->generation;
    std::vector<CellNode::Edge> previous;
    // The build collects edges into an empty list while the old ones stay registered. A source
    // watched again therefore lists this node twice for a while, and Finish removes one entry per
    // old edge without leaving the source unobserved.
    previous.swap(node->deps);
    // Set before the build so that a source changing during it can mark the node stale again and
    // the mark survives.
    node->freshness = CellNode::Freshness::clean;
    node->building = true;
    // A destructor does this so that it also happens when the build throws; a building flag left
    // set would make each later read report a cycle.
    struct Finish {
        StateContainer *self;
        CellNode *node;
        std::vector<CellNode::Edge> &previous;
        ~Finish() {
            node->building = false;
            node->built = true;
            for (auto &edge : previous)
                self->removeDependent(edge.source, node);
        }
    } finish{this, node, previous};
    node->build(CellRef(keep, node->generation));
}

// Watching the same source twice in the same way gives one edge, but each selection keeps its own
// edge because it has its own probe. Every edge is matched by one entry in the source's
// dependents.
void StateContainer::addEdge(CellNode *dependent, CellNode *source, CellNode::EdgeKind kind,
                             std::shared_ptr<EdgeProbe> probe) {
    if (kind != CellNode::EdgeKind::select) {
        for (const auto &edge : dependent->deps) {
            if (edge.source == source && edge.kind == kind)
                return;
        }
    }
    const quint64 seen = kind == CellNode::EdgeKind::future ? source->futureVersion : source->version;
    dependent->deps.push_back({source, seen, kind, std::move(probe)});
    source->dependents.push_back(dependent);
}

void StateContainer::removeDependent(CellNode *source, CellNode *dependent) {
    auto found = std::find(source->dependents.begin(), source->dependents.end(), dependent);
    if (found != source->dependents.end())
        source->dependents.erase(found);
    if (!source->disposed)
        source->container->releaseIfUnobserved(source);
}

void StateContainer::addListener(CellNode *node, std::shared_ptr<ListenerBase> record) {
    node->listeners.push_back(std::move(record));
}

void StateContainer::removeListener(const std::shared_ptr<ListenerBase> &record) {
    // Cleared first, so a notification already walking its copy of the list skips this record.
    record->active = false;
    auto node = record->node.lock();
    if (!node)
        return;
    std::erase(node->listeners, record);
    if (!node->disposed)
        node->container->releaseIfUnobserved(node.get());
}

void StateContainer::markChanged(CellNode *node) {
    ++node->version;
    markStale(node);
}

// Marks dependents only as needing a check, since it is not yet known whether their inputs differ.
// A dependent that is already stale is not descended into: its own dependents were marked with it,
// and shared paths are walked once.
void StateContainer::markStale(CellNode *node) {
    for (CellNode *dependent : node->dependents) {
        if (dependent->freshness != CellNode::Freshness::clean)
            continue;
        dependent->freshness = CellNode::Freshness::check;
        if (!dependent->listeners.empty()) {
            pending_.push_back(dependent->weak_from_this());
            scheduleFlush();
        }
        markStale(dependent);
    }
}

// Dirty forces a rebuild without comparing edges, while dependents are only asked to check. The
// release test comes last because resetting may have closed the holds that kept the node alive.
void StateContainer::invalidateNode(CellNode *node, CellBuildReason reason) {
    if (node->disposed)
        return;
    resetLifeHooks(node);
    node->freshness = CellNode::Freshness::dirty;
    node->nextReason = reason;
    markStale(node);
    if (!node->listeners.empty()) {
        pending_.push_back(node->weak_from_this());
        scheduleFlush();
    }
    releaseIfUnobserved(node);
}

void StateContainer::invalidate(const CellHandleBase &handle, bool asReload) {
    if (!handle.decl())
        return;
    if (CellNode *node = findNode(handle.decl().get()))
        node->container->invalidateNode(node,
                                        asReload ? CellBuildReason::reloadRequested : CellBuildReason::invalidated);
}

void StateContainer::invalidate(const CellFamilyBase &family) {
    for (StateContainer *c = this; c; c = c->parent_) {
        // Collected first because dispose hooks run during invalidation and may create cells,
        // which would disturb a loop over nodes_.
        std::vector<std::shared_ptr<CellNode>> members;
        for (auto &[decl, node] : c->nodes_) {
            if (decl->family() == family.identity())
                members.push_back(node);
        }
        for (auto &node : members)
            c->invalidateNode(node.get(), CellBuildReason::invalidated);
    }
}

void StateContainer::scheduleFlush() {
    if (flushScheduled_)
        return;
    flushScheduled_ = true;
    // The microtask holds a plain pointer to the container, so this token tells it whether the
    // container still exists.
    std::weak_ptr<bool> alive = alive_;
    scheduleMicrotask([this, alive] {
        auto token = alive.lock();
        if (token && *token)
            flush();
    });
}

void StateContainer::flush() {
    // Cleared before the loop so that changes made during recomputation can schedule again; if
    // this loop already handles them, the extra flush finds an empty queue.
    flushScheduled_ = false;
    while (!pending_.empty()) {
        auto node = pending_.front().lock();
        pending_.pop_front();
        if (!node || node->disposed || node->listeners.empty())
            continue;
        try {
            // Goes through the node's own container because a change in a parent can queue a
            // dependent that lives in a child.
            node->container->ensureFresh(node.get());
        } catch (...) {
            commonPrint().log(QStringLiteral("recomputing ") + node->name() + QStringLiteral(" failed: ") +
                                  compactError(std::current_exception()),
                              LogLevel::error);
        }
    }
}

// The flag allows one pending check per node, and the conditions are tested again when it runs
// because an observer may have arrived in between.
void StateContainer::releaseIfUnobserved(CellNode *node) {
    if (node->disposed || node->keepAlive() || node->observers() > 0 || node->disposeCheckScheduled)
        return;
    node->disposeCheckScheduled = true;
    std::weak_ptr<CellNode> weak = node->weak_from_this();
    scheduleMicrotask([weak] {
        auto node = weak.lock();
        if (!node)
            return;
        node->disposeCheckScheduled = false;
        if (!node->disposed && !node->keepAlive() && node->observers() == 0)
            node->container->disposeNode(node.get());
    });
}

// Must be called on the container that owns the node, as it erases from its own map. The disposed
// flag is set first so that calls coming back through hooks and released edges return early.
void StateContainer::disposeNode(CellNode *node) {
    if (node->disposed)
        return;
    // Erasing the map entry may drop the last other reference, so this one keeps the node valid to
    // the end.
    auto keep = node->shared_from_this();
    node->disposed = true;
    // Raised before the hooks run, so refs they captured already count as unmounted; in a rebuild
    // the hooks run while their ref is still valid.
    ++node->generation;
    resetLifeHooks(node);
    // Letting go of the sources may leave them unobserved in turn, so a chain of derived cells is
    // disposed link by link in later microtasks.
    auto deps = std::move(node->deps);
    node->deps.clear();
    for (auto &edge : deps)
        removeDependent(edge.source, node);
    for (auto &record : node->listeners)
        record->active = false;
    node->listeners.clear();
    node->release();
    nodes_.erase(node->decl.get());
}

} // namespace veltrin
