#include "veltrin/cells/microtask.h"

#include "veltrin/common/logger.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace veltrin {

namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

thread_local MicrotaskQueue *threadQueue = nullptr;

// Events that the loop itself delivers, each the start of a new task. Events
// sent synchronously from inside a running task (child added, property
// changes, ...) are not in this list, so a drain never cuts a task in two.
bool startsTask(QEvent::Type type) {
    switch (type) {
    case QEvent::Timer:
    case QEvent::SockAct:
    case QEvent::SockClose:
    case QEvent::MetaCall:
    case QEvent::Quit:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::UpdateRequest:
    case QEvent::Expose:
    case QEvent::DeferredDelete:
        return true;
    default:
        return false;
    }
}

using EventHook = void (*)(QEvent *event);

EventHook beforeEventHook = nullptr;

bool forwardEventNotify(void **data) {
    // Qt hands over {receiver, event, result}.
    if (auto *event = static_cast<QEvent *>(data[1]))
        beforeEventHook(event);
    return false; // never swallows the event
}

// Calls `hook` on the receiving thread before each event any thread's loop
// delivers. The one use of Qt's internal API in the application.
//
// Why it is needed: a microtask queued by one timer must run before a second
// timer that expired in the same batch is delivered, and Qt's public API has
// no hook before each delivered event on every thread: an event filter on the
// application object sees only the main thread's events, and the posted
// wake-up event is not delivered between timers that expired in one batch.
// QInternal::registerCallback with EventNotifyCallback runs before every
// event that goes through QCoreApplication's delivery, on every thread; it is
// exported by QtCore 6 but not public API, so a Qt update may change or drop
// it (the microtask tests would then fail on timer ordering).
//
// What would replace it: overriding QCoreApplication::notify() in an
// application class of our own (every event of every thread passes there),
// used by the application and the test mains alike, calling the same hook.
void callBeforeEachEvent(EventHook hook) {
    beforeEventHook = hook;
    QInternal::registerCallback(QInternal::EventNotifyCallback, &forwardEventNotify);
}

} // namespace

MicrotaskQueue::MicrotaskQueue() {
    static const bool hooked = [] {
        callBeforeEachEvent(&MicrotaskQueue::beforeEvent);
        return true;
    }();
    Q_UNUSED(hooked);
}

MicrotaskQueue &MicrotaskQueue::current() {
    // One queue per thread for the life of the process; never destroyed, so
    // late microtasks at exit find it still there.
    if (!threadQueue)
        threadQueue = new MicrotaskQueue();
    return *threadQueue;
}

void MicrotaskQueue::schedule(std::function<void()> task) {
    queue_.push_back(std::move(task));
    if (!wakePosted_ && !draining_ && QCoreApplication::instance()) {
        wakePosted_ = true;
        QCoreApplication::postEvent(this, new QEvent(kWakeEvent), Qt::HighEventPriority);
    }
}

void MicrotaskQueue::drain() {
    if (draining_)
        return;
    draining_ = true;
    while (!queue_.empty()) {
        auto task = std::move(queue_.front());
        queue_.pop_front();
        try {
            task();
        } catch (...) {
            commonPrint().log(QStringLiteral("microtask failed: ") + compactError(std::current_exception()),
                              LogLevel::error);
        }
    }
    draining_ = false;
}

bool MicrotaskQueue::event(QEvent *event) {
    if (event->type() == kWakeEvent) {
        wakePosted_ = false;
        drain();
        return true;
    }
    return QObject::event(event);
}

void MicrotaskQueue::beforeEvent(QEvent *event) {
    MicrotaskQueue *queue = threadQueue;
    if (!queue || queue->queue_.empty() || queue->draining_)
        return;
    if (event->type() != kWakeEvent && startsTask(event->type()))
        queue->drain();
}

void scheduleMicrotask(std::function<void()> task) { MicrotaskQueue::current().schedule(std::move(task)); }

void drainMicrotasks() { MicrotaskQueue::current().drain(); }

} // namespace veltrin
