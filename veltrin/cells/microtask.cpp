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

} // namespace

MicrotaskQueue::MicrotaskQueue() {
    static const bool hooked = [] {
        return QInternal::registerCallback(QInternal::EventNotifyCallback, &MicrotaskQueue::onEventNotify);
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

bool MicrotaskQueue::onEventNotify(void **data) {
    MicrotaskQueue *queue = threadQueue;
    if (!queue || queue->queue_.empty() || queue->draining_)
        return false;
    auto *event = static_cast<QEvent *>(data[1]);
    if (event && event->type() != kWakeEvent && startsTask(event->type()))
        queue->drain();
    return false; // never swallows the event
}

void scheduleMicrotask(std::function<void()> task) { MicrotaskQueue::current().schedule(std::move(task)); }

void drainMicrotasks() { MicrotaskQueue::current().drain(); }

} // namespace veltrin
