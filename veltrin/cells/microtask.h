#pragma once

#include <QObject>
#include <deque>
#include <functional>

namespace veltrin {

// A queue of small tasks that run on the thread's event loop as soon as the
// task that is running now ends: before the next timer, socket, queued call
// or input event is delivered. Cells use it to coalesce work within one turn
// of the loop (recomputing derived cells, dropping unwatched cells); actions
// use it the same way.
//
// Two things drain the queue: a wake-up event posted at high priority when
// the first microtask is queued (so an idle loop runs them at once), and a
// hook that runs before the loop delivers a timer, socket, queued-call or
// input event (so work queued by one timer runs before a second timer that
// expired in the same batch). Microtasks queued by a microtask run in the
// same drain. A microtask that throws is logged and the others still run.
class MicrotaskQueue : public QObject {
public:
    // The queue of the calling thread, created on first use.
    static MicrotaskQueue &current();

    void schedule(std::function<void()> task);
    // Runs every queued microtask now (also those they queue).
    void drain();
    bool isEmpty() const { return queue_.empty(); }

protected:
    bool event(QEvent *event) override;

private:
    MicrotaskQueue();
    static void beforeEvent(QEvent *event);

    std::deque<std::function<void()>> queue_;
    bool draining_ = false;
    bool wakePosted_ = false;
};

// Queues `task` on the calling thread's microtask queue.
void scheduleMicrotask(std::function<void()> task);
// Runs the calling thread's queued microtasks now.
void drainMicrotasks();

} // namespace veltrin
