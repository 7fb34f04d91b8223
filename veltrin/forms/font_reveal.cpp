/*
 * Reveals font families one per frame through a queue shared by the process. A reveal asks for its
 * turn once it is complete and has a family and a target. The queue then waits for a frame of a
 * window that shows a waiting target, records one family as shown and notifies the waiting reveals
 * of that family. Whether a reveal is revealed is read from that shared record, so the state
 * belongs to the family and not to the object.
 */
#include "veltrin/forms/font_reveal.h"

#include "veltrin/sheets/route_settling.h"

#include <QQuickWindow>
#include <algorithm>

namespace veltrin::forms {

namespace {

// The one queue of the process.
struct RevealQueue {
    QSet<QString> shown;
    std::deque<QPointer<FontReveal>> waiting;
    // Set while a frame is awaited, so requests made meanwhile do not start a second wait.
    bool pending = false;

    void request(FontReveal *reveal) {
        if (shown.contains(reveal->family()))
            return;
        // A reveal that asks again, after a new family or target, keeps its place in the queue.
        if (std::find(waiting.begin(), waiting.end(), reveal) == waiting.end())
            waiting.emplace_back(reveal);
        schedule();
    }
    void remove(FontReveal *reveal) {
        waiting.erase(std::remove(waiting.begin(), waiting.end(), reveal), waiting.end());
    }
    // A window to wait on: the first waiting reveal's that is on screen.
    QQuickWindow *windowToWaitOn() const {
        for (const QPointer<FontReveal> &reveal : waiting)
            if (reveal && reveal->onScreen())
                return reveal->target()->window();
        return nullptr;
    }
    void schedule() {
        if (pending || waiting.empty())
            return;
        QQuickWindow *window = windowToWaitOn();
        if (!window)
            return;
        pending = true;
        afterNextFrame(window);
    }
    void afterNextFrame(QQuickWindow *window) {
        // The window as context brings the callback to its own thread, since frameSwapped may be
        // emitted on the render thread. The update() below asks for a frame even when nothing else
        // changes.
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window, [this] { showNext(); }, Qt::SingleShotConnection);
        window->update();
    }
    void showNext() {
        const FontReveal *head = waiting.empty() ? nullptr : waiting.front().data();
        if (head && head->onScreen() && FontReveal::routeMovingRule()(head->target())) {
            afterNextFrame(head->target()->window());
            return;
        }
        pending = false;
        while (!waiting.empty()) {
            QPointer<FontReveal> next = waiting.front();
            waiting.pop_front();
            // Entries dropped here do not use up the turn; the loop goes on to the next one.
            if (!next || !next->onScreen() || shown.contains(next->family()))
                continue;
            shown.insert(next->family());
            next->markRevealed();
            // Others waiting for the same family show it now too.
            std::deque<QPointer<FontReveal>> same;
            // Collected first, because remove() changes `waiting` and would break this loop.
            for (const QPointer<FontReveal> &other : waiting)
                if (other && other->family() == next->family())
                    same.push_back(other);
            for (const QPointer<FontReveal> &other : same) {
                remove(other);
                other->markRevealed();
            }
            break;
        }
        schedule();
    }
};

RevealQueue &queue() {
    static RevealQueue instance;
    return instance;
}

} // namespace

// The QPointers are cleared only later, in QObject's destructor, so the queue can still find this
// reveal.
FontReveal::~FontReveal() { queue().remove(this); }

void FontReveal::setFamily(const QString &family) {
    if (family == family_)
        return;
    const bool was = revealed();
    family_ = family;
    emit familyChanged();
    // Going from one shown family to another leaves revealed() true but changes shownFamily, so
    // only a change from unrevealed to unrevealed is silent.
    if (was != revealed() || was)
        emit revealedChanged();
    request();
}

void FontReveal::setTarget(QQuickItem *target) {
    if (target == target_)
        return;
    target_ = target;
    emit targetChanged();
    request();
}

bool FontReveal::revealed() const { return !family_.isEmpty() && queue().shown.contains(family_); }

void FontReveal::componentComplete() {
    complete_ = true;
    request();
}

bool FontReveal::onScreen() const { return target_ && target_->window() && target_->isVisible(); }

void FontReveal::request() {
    if (!complete_ || family_.isEmpty() || !target_)
        return;
    if (!revealed() && target_->window() == nullptr) {
        // Not in a window yet: ask again once it is.
        connect(
            target_, &QQuickItem::windowChanged, this, [this] { request(); }, Qt::SingleShotConnection);
        return;
    }
    queue().request(this);
}

bool FontReveal::isShown(const QString &family) { return queue().shown.contains(family); }

void FontReveal::forgetShownForTesting() { queue().shown.clear(); }

std::function<bool(QQuickItem *)> &FontReveal::routeMovingRule() {
    static std::function<bool(QQuickItem *)> rule = [](QQuickItem *item) { return sheets::isRouteMoving(item); };
    return rule;
}

} // namespace veltrin::forms
