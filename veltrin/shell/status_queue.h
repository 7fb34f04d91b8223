#pragma once

// The queue behind the status message cards: every short message the
// application shows goes through one `StatusQueue`. At most eight wait; two
// (mobile) or four (desktop) are shown at once, each hidden after a time
// that depends on its level; an error pushes aside the oldest shown
// message that is not an error; a message equal to a shown one restarts
// that card instead of adding one; while the user drags a card nothing
// times out and nothing leaves the queue.
//
// The queue holds no timers itself: it asks its `Timers` to start and
// cancel one per message id and is told when one fired (`expired`), so a
// test drives time by hand and the view uses real timers.

#include "veltrin/enum/enums.h"

#include <QList>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace veltrin::shell {

struct StatusMessage {
    QString id;
    QString text;
    MessageLevel level = MessageLevel::info;
    std::chrono::milliseconds duration{0};
    // The one button a card may carry: its label and what it does.
    std::optional<QString> actionText;
    std::function<void()> action;
};

struct StatusEntry {
    StatusMessage message;
    bool visible = true;
    bool swiped = false;
};

class StatusQueue {
public:
    static constexpr int kMaxWaiting = 8;

    class Timers {
    public:
        virtual ~Timers() = default;
        // One timer per id; starting an id that runs restarts it.
        virtual void start(const QString &id, std::chrono::milliseconds duration) = 0;
        virtual void cancel(const QString &id) = 0;
    };

    StatusQueue(Timers &timers, std::function<int()> maxVisible, std::function<QString()> newId);

    // 3 s for info and success, 5 s for warning, 6 s for error; at least
    // 6 s with an action.
    static std::chrono::milliseconds durationOf(MessageLevel level, bool hasAction);

    // An empty text is ignored.
    void post(const QString &text, MessageLevel level = MessageLevel::info,
              std::optional<QString> actionText = std::nullopt, std::function<void()> action = {});
    // Closes one message, waiting or shown.
    void cancel(const QString &id, bool swiped = false);
    // A card's drag started (true) or snapped back (false).
    void setDragging(const QString &id, bool dragging);
    // The card's closing animation has finished.
    void removed(const QString &id);
    // The timer of `id` fired.
    void expired(const QString &id);
    // Runs the message's action after closing its card.
    void pressAction(const QString &id);
    // Ends every timer and forgets everything (the manager goes).
    void clear();

    // Newest first.
    const QList<StatusEntry> &entries() const { return entries_; }
    // Oldest first.
    const QList<StatusMessage> &waiting() const { return waiting_; }
    int visibleCount() const;
    std::optional<QString> dragged() const { return dragged_; }
    bool timerRuns(const QString &id) const { return running_.contains(id); }

    // After every change of the shown list.
    std::function<void()> onEntriesChanged;

private:
    void trim();
    void process();
    void startTimer(const StatusMessage &message);
    void cancelTimer(const QString &id);
    void hide(const QString &id, bool swiped);
    void resumeTimers();
    void changed();

    Timers &timers_;
    std::function<int()> maxVisible_;
    std::function<QString()> newId_;
    QList<StatusEntry> entries_;
    QList<StatusMessage> waiting_;
    QSet<QString> running_;
    std::optional<QString> dragged_;
};

} // namespace veltrin::shell
