/*
 * Decides which status messages are on screen and for how long. A post either refreshes an equal
 * visible card, is dropped as a duplicate of a waiting one, or joins `waiting_`, from which
 * process() moves messages into `entries_`, newest first. Expiry or dismissal only hides an entry,
 * and it stays listed until removed() reports that its card is gone. While a card is dragged no
 * timer runs and nothing new comes in. `running_` holds the ids with a live timer and must match
 * what the timer interface was told.
 */
#include "veltrin/shell/status_queue.h"

#include "veltrin/common/logger.h"

namespace veltrin::shell {

namespace {

bool sameMessage(const StatusMessage &a, const StatusMessage &b) { return a.text == b.text && a.level == b.level; }

} // namespace

StatusQueue::StatusQueue(Timers &timers, std::function<int()> maxVisible, std::function<QString()> newId)
    : timers_(timers), maxVisible_(std::move(maxVisible)), newId_(std::move(newId)) {}

std::chrono::milliseconds StatusQueue::durationOf(MessageLevel level, bool hasAction) {
    using namespace std::chrono_literals;
    std::chrono::milliseconds duration = 3s;
    if (level == MessageLevel::warning)
        duration = 5s;
    else if (level == MessageLevel::error)
        duration = 6s;
    // An action needs time to be pressed: an info message goes from 3 s to 6 s, a warning from 5 s
    // to 6 s.
    if (hasAction && duration < 6s)
        duration = 6s;
    return duration;
}

// Hidden entries whose cards are still closing do not count, so their places can be filled at
// once.
int StatusQueue::visibleCount() const {
    int count = 0;
    for (const StatusEntry &entry : entries_)
        count += entry.visible ? 1 : 0;
    return count;
}

void StatusQueue::post(const QString &text, MessageLevel level, std::optional<QString> actionText,
                       std::function<void()> action) {
    if (text.isEmpty())
        return;
    StatusMessage message{.id = newId_(),
                          .text = text,
                          .level = level,
                          .duration = durationOf(level, actionText.has_value()),
                          .actionText = std::move(actionText),
                          .action = std::move(action)};
    commonPrint().log(QStringLiteral("message: ") + text);
    for (StatusEntry &entry : entries_) {
        if (!entry.visible || !sameMessage(entry.message, message))
            continue;
        // The card stays where it is, with the newer message's time and
        // button.
        message.id = entry.message.id;
        entry.message = message;
        changed();
        startTimer(message);
        return;
    }
    for (const StatusMessage &waiting : waiting_) {
        // The waiting message wins here, with its own action; the newer one is dropped.
        if (sameMessage(waiting, message))
            return;
    }
    waiting_.append(std::move(message));
    trim();
    process();
}

void StatusQueue::trim() {
    while (waiting_.size() > kMaxWaiting) {
        // Drops the oldest message that is not an error. If all are errors, the index stays 0 and
        // the oldest error goes.
        qsizetype drop = 0;
        for (qsizetype i = 0; i < waiting_.size(); ++i) {
            if (waiting_[i].level != MessageLevel::error) {
                drop = i;
                break;
            }
        }
        waiting_.removeAt(drop);
    }
}

void StatusQueue::process() {
    if (dragged_)
        return;
    while (!waiting_.isEmpty()) {
        StatusMessage taken;
        if (visibleCount() < maxVisible_()) {
            taken = waiting_.takeFirst();
        } else {
            // With every place taken, only an error may come in, ahead of older waiting messages
            // of other levels.
            qsizetype error = -1;
            for (qsizetype i = 0; i < waiting_.size() && error < 0; ++i) {
                if (waiting_[i].level == MessageLevel::error)
                    error = i;
            }
            if (error < 0)
                return;
            qsizetype displaced = -1;
            // Entries are newest first, so searching from the end finds the oldest visible card
            // that is not an error. With a limit of 2 and an info and an error showing, a waiting
            // error hides the info; if both are errors, it waits.
            for (qsizetype i = entries_.size() - 1; i >= 0 && displaced < 0; --i) {
                if (entries_[i].visible && entries_[i].message.level != MessageLevel::error)
                    displaced = i;
            }
            if (displaced < 0)
                return;
            hide(entries_[displaced].message.id, false);
            taken = waiting_.takeAt(error);
        }
        entries_.prepend(StatusEntry{.message = taken});
        changed();
        startTimer(taken);
    }
}

void StatusQueue::startTimer(const StatusMessage &message) {
    cancelTimer(message.id);
    // Cards that get no timer during a drag are picked up by resumeTimers() once it ends.
    if (dragged_)
        return;
    running_.insert(message.id);
    timers_.start(message.id, message.duration);
}

void StatusQueue::cancelTimer(const QString &id) {
    if (running_.remove(id))
        timers_.cancel(id);
}

void StatusQueue::hide(const QString &id, bool swiped) {
    cancelTimer(id);
    for (StatusEntry &entry : entries_) {
        if (entry.message.id != id)
            continue;
        // A second hide changes nothing, so the first `swiped` value stands while the card closes.
        if (!entry.visible)
            return;
        entry.visible = false;
        entry.swiped = swiped;
        changed();
        return;
    }
}

void StatusQueue::expired(const QString &id) {
    // The timer has already fired; forgetting it first keeps hide() from cancelling it.
    running_.remove(id);
    hide(id, false);
    process();
}

void StatusQueue::removed(const QString &id) {
    const qsizetype before = entries_.size();
    entries_.removeIf([&id](const StatusEntry &entry) { return entry.message.id == id; });
    if (entries_.size() != before)
        changed();
}

void StatusQueue::cancel(const QString &id, bool swiped) {
    // Dismissing the dragged card also ends the drag, otherwise process() would stay blocked.
    if (dragged_ == id)
        dragged_.reset();
    waiting_.removeIf([&id](const StatusMessage &message) { return message.id == id; });
    hide(id, swiped);
    resumeTimers();
    process();
}

void StatusQueue::setDragging(const QString &id, bool dragging) {
    if (dragging) {
        if (dragged_ == id)
            return;
        dragged_ = id;
        // Dragging one card stops the timers of all cards, not just its own.
        for (const QString &running : std::as_const(running_))
            timers_.cancel(running);
        running_.clear();
        return;
    }
    // The end of a drag that is not the current one is ignored.
    if (dragged_ != id)
        return;
    dragged_.reset();
    resumeTimers();
    process();
}

void StatusQueue::resumeTimers() {
    for (const StatusEntry &entry : std::as_const(entries_)) {
        // Cards without a timer start over with their full duration, not with the time they had
        // left.
        if (entry.visible && !running_.contains(entry.message.id))
            startTimer(entry.message);
    }
}

void StatusQueue::pressAction(const QString &id) {
    // The action is copied out first and run last, after the card is hidden and the queue has
    // settled, so it may post messages itself.
    std::function<void()> action;
    for (const StatusEntry &entry : std::as_const(entries_)) {
        if (entry.message.id == id)
            action = entry.message.action;
    }
    cancel(id);
    if (action)
        action();
}

void StatusQueue::clear() {
    for (const QString &running : std::as_const(running_))
        timers_.cancel(running);
    running_.clear();
    waiting_.clear();
    entries_.clear();
    dragged_.reset();
    changed();
}

void StatusQueue::changed() {
    if (onEntriesChanged)
        onEntriesChanged();
}

} // namespace veltrin::shell
