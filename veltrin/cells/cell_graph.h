#pragma once

// The untyped core of the cell library: declarations, nodes and the
// dependency graph. Application code uses cells.h; this header is its
// foundation.

#include "veltrin/cells/state_error.h"

#include <QString>
#include <QtGlobal>
#include <any>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace veltrin {

class StateContainer;
class CellNode;
class CellDecl;

// Decides whether a failed asynchronous cell computes again by itself, and
// after how long: given how many retries came before (0 for the first) and
// the error, a delay, or nothing for no retry.
using RetryPolicy = std::function<std::optional<std::chrono::milliseconds>(int retryCount, std::exception_ptr error)>;

// Up to 10 retries, 200 ms doubling up to 6.4 s; a state error (a misuse)
// is never retried.
RetryPolicy defaultRetryPolicy();
// Declines every retry.
RetryPolicy noRetry();

// Why a cell is computing.
enum class CellBuildReason {
    first,             // first computation (also after the cell was disposed)
    dependencyChanged, // a watched cell changed
    invalidated,       // invalidate() or refresh()
    reloadRequested,   // invalidate(..., asReload = true)
    retried,           // automatic retry of a failed asynchronous cell
};

// Any cell handle: identifies one cell declaration (one family member).
class CellHandleBase {
public:
    CellHandleBase() = default;
    explicit CellHandleBase(std::shared_ptr<const CellDecl> decl) : decl_(std::move(decl)) {}
    const std::shared_ptr<const CellDecl> &decl() const { return decl_; }
    // "<name>Provider" or, for a family member, "<name>Provider(<arg>)".
    QString name() const;
    bool operator==(const CellHandleBase &other) const { return decl_ == other.decl_; }

protected:
    std::shared_ptr<const CellDecl> decl_;
};

struct CellOptions {
    // Kept alive for the container's life once created, watched or not;
    // otherwise disposed once nothing watches, listens to or holds it.
    bool keepAlive = false;
    // Has no value of its own: reading it where no scope supplies it fails
    // with "<name>Provider must be overridden before it is read".
    bool scoped = false;
    // Scoped cells this cell watches: inside a scope that overrides one of
    // them, this cell is created in the scope too (so it sees the scope's
    // value).
    std::vector<CellHandleBase> dependencies;
    // Asynchronous cells only; empty means defaultRetryPolicy().
    RetryPolicy retry;
};

// A seed (at container creation) or a scoped override of one cell.
struct CellOverride {
    std::shared_ptr<const CellDecl> decl;
    std::any seed; // interpreted by the cell kind
};

class CellDecl : public std::enable_shared_from_this<CellDecl> {
public:
    CellDecl(QString name, CellOptions options, const void *family = nullptr)
        : name_(std::move(name)), options_(std::move(options)), family_(family) {}
    virtual ~CellDecl() = default;

    const QString &name() const { return name_; }
    const CellOptions &options() const { return options_; }
    const void *family() const { return family_; }

    virtual std::shared_ptr<CellNode> createNode(StateContainer &container, const std::any *seed) const = 0;

private:
    QString name_;
    CellOptions options_;
    const void *family_;
};

// A listener record; the typed layer derives from it.
struct ListenerBase {
    virtual ~ListenerBase() = default;
    // Calls the typed listener with (const std::optional<V> *previous,
    // const V *next) of its cell's value type V.
    virtual void fire(const void *previous, const void *next) = 0;
    std::weak_ptr<CellNode> node;
    std::function<void(std::exception_ptr)> onError;
    bool active = true;
};

// What makes a selection edge count as changed: the selected part differs.
struct EdgeProbe {
    virtual ~EdgeProbe() = default;
    virtual bool changed() = 0;
};

struct KeepAliveState {
    std::weak_ptr<CellNode> node;
    bool open = true;
};

// One live cell in a container.
class CellNode : public std::enable_shared_from_this<CellNode> {
public:
    enum class Freshness : quint8 { clean, check, dirty };
    enum class EdgeKind : quint8 { value, future, select };
    struct Edge {
        CellNode *source;
        quint64 seen;
        EdgeKind kind;
        std::shared_ptr<EdgeProbe> probe;
    };

    CellNode(StateContainer &container, std::shared_ptr<const CellDecl> decl)
        : container(&container), decl(std::move(decl)) {}
    virtual ~CellNode();

    // Computes the value for the current generation and assigns it.
    virtual void build(const class CellRef &ref) = 0;
    // Disposal of the typed parts (controller, timers, waiters).
    virtual void release() {}

    // What every typed node shares, compiled once: tells the active
    // listeners of a change (the typed value's previous optional and the new
    // value, passed through as `fire` takes them) and makes `failure` the
    // node's state, telling the listeners that take errors. A listener that
    // throws is logged; the others still hear.
    void notifyChanged(const void *previous, const void *next);
    void assignError(std::exception_ptr failure);

    std::size_t observers() const { return dependents.size() + listeners.size() + std::size_t(holds); }
    bool keepAlive() const { return decl->options().keepAlive; }
    const QString &name() const { return decl->name(); }
    bool mountedAt(quint64 gen) const { return !disposed && generation == gen; }

    StateContainer *container;
    std::shared_ptr<const CellDecl> decl;
    Freshness freshness = Freshness::dirty;
    CellBuildReason nextReason = CellBuildReason::first;
    CellBuildReason reason = CellBuildReason::first;
    bool built = false;
    bool building = false;
    bool disposed = false;
    bool disposeCheckScheduled = false;
    quint64 version = 0;                // bumps on every change that watchers are told of
    quint64 generation = 0;             // bumps on every computation and on disposal
    quint64 futureVersion = 0;          // asynchronous cells: bumps when a new result is under way
    std::vector<Edge> deps;             // cells this one watches
    std::vector<CellNode *> dependents; // cells watching this one (one entry per edge)
    std::vector<std::shared_ptr<ListenerBase>> listeners;
    std::vector<std::shared_ptr<ListenerBase>> ownedListens; // this cell's own listens, closed on rebuild
    std::vector<std::function<void()>> disposeHooks;
    std::vector<std::shared_ptr<KeepAliveState>> links;
    int holds = 0;
    std::exception_ptr error; // the failure of the last computation, if it failed
};

// Keeps a cell alive until closed (or until the cell computes again).
class KeepAliveLink {
public:
    KeepAliveLink() = default;
    explicit KeepAliveLink(std::shared_ptr<KeepAliveState> state) : state_(std::move(state)) {}
    void close();
    bool isOpen() const { return state_ && state_->open; }

private:
    std::shared_ptr<KeepAliveState> state_;
};

// A listener registration. One returned by StateContainer::listen closes
// when destroyed; one returned by a cell's ref.listen belongs to the cell
// (closed when the cell computes again or is disposed) and only closes on
// close().
class CellSubscription {
public:
    CellSubscription() = default;
    CellSubscription(std::shared_ptr<ListenerBase> record, bool owning) : record_(std::move(record)), owning_(owning) {}
    CellSubscription(CellSubscription &&other) noexcept { *this = std::move(other); }
    CellSubscription &operator=(CellSubscription &&other) noexcept;
    CellSubscription(const CellSubscription &) = delete;
    CellSubscription &operator=(const CellSubscription &) = delete;
    ~CellSubscription();

    void close();
    bool isActive() const { return record_ && record_->active; }

private:
    std::shared_ptr<ListenerBase> record_;
    bool owning_ = false;
};

} // namespace veltrin
