#pragma once

// A poll loop that runs only while its view can be seen: the view is in a
// window, its page is the shown one (PageActivityScope) and the application
// is in the foreground. It polls, waits one interval after the poll has
// ended, and polls again, so polls never overlap and a slow poll delays the
// next. Every start opens a new generation; a poll of an older one delivers
// nothing (the host asks `isCurrent` after each of its waits) and schedules
// nothing, so a stale loop ends by itself.
//
// Hosts are C++ view states (the connections page, the memory card); the
// QML `TickBuilder` below counts periods with it.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

// moc does not parse the coroutine headers: the task type is declared here
// and defined where the polls are written.
namespace QCoro {
template <typename T> class Task;
}

namespace veltrin {
class Lifetime;
}

namespace veltrin::kit {

class PageActivityScope;

class ActivePolling : public QObject {
    Q_OBJECT
public:
    using IsCurrent = std::function<bool()>;
    using Poll = std::function<QCoro::Task<void>(IsCurrent isCurrent)>;

    // `hostName` names the host in the line logged when a poll throws.
    // `pollAtStart` false: the first poll comes one interval after a start.
    ActivePolling(QString hostName, std::chrono::milliseconds interval, Poll poll, bool pollAtStart = true,
                  QObject *parent = nullptr);
    ~ActivePolling() override;

    // The item the loop belongs to: mounted while it is in a window, visible
    // while its page is active. A null host is unmounted (never polls).
    // Polling never starts here: it syncs after the host's next frame.
    void setHost(QQuickItem *host);
    QQuickItem *host() const { return host_; }

    // Read anew each time a poll is scheduled.
    void setInterval(std::chrono::milliseconds interval) { interval_ = interval; }
    std::chrono::milliseconds interval() const { return interval_; }
    // A host's own narrowing of when it may poll (an open detail sheet, say).
    void setExtraCondition(std::function<bool()> condition) { extra_ = std::move(condition); }

    bool canPoll() const;
    void startPolling();
    void stopPolling();
    // A new generation at once when polling is allowed.
    void restartPolling();
    void syncPolling();

    bool isRunning() const { return running_; }
    quint64 generation() const { return generation_; }
    bool appResumed() const { return appResumed_; }
    bool pageVisible() const { return visible_; }

    // The lifecycle as the loop sees it: only the active state is resumed;
    // before the platform has reported any state, the application counts as
    // resumed. Tests drive it through this; the application's signal does too.
    void setApplicationState(Qt::ApplicationState state);
    // Stops following the application's own lifecycle signal: tests whose
    // windows gain and lose activation drive the state themselves.
    void detachFromApplication();

signals:
    // After every poll of the current generation (its result delivered or not).
    void pollFinished(quint64 generation);
    // After a lifecycle change, with `canPoll` before and after it.
    void lifecycleChanged(bool couldPoll, bool canPoll);

private:
    bool isCurrentPoll(quint64 generation) const;
    void schedulePoll(quint64 generation);
    QCoro::Task<void> runPoll(quint64 generation);
    void hostWindowChanged();
    void updateVisible();
    void afterNextFrame();

    QString hostName_;
    std::chrono::milliseconds interval_;
    Poll poll_;
    bool pollAtStart_;
    std::function<bool()> extra_;
    QPointer<QQuickItem> host_;
    QPointer<PageActivityScope> activity_;
    QMetaObject::Connection windowConnection_;
    QMetaObject::Connection frameConnection_;
    QTimer timer_;
    std::unique_ptr<Lifetime> lifetime_;
    bool appResumed_ = false;
    bool visible_ = true;
    bool frameSeen_ = false;
    bool running_ = false;
    quint64 generation_ = 0;
};

// Rebuilds its content once per `period`: `tick` counts periods, starting
// at 0; the first tick comes one period after the page shows. Coming back
// to the foreground ticks at once (a "5 min ago" text is fresh), a return
// to the page does not. A new period applies from the next tick.
class TickBuilder : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int period READ period WRITE setPeriod NOTIFY periodChanged)
    Q_PROPERTY(int tick READ tick NOTIFY tickChanged)
public:
    explicit TickBuilder(QQuickItem *parent = nullptr);

    int period() const { return int(polling_.interval().count()); }
    void setPeriod(int period);
    int tick() const { return tick_; }

    ActivePolling &polling() { return polling_; }

signals:
    void periodChanged();
    void tickChanged();

private:
    QCoro::Task<void> tickOnce();
    void advance();

    int tick_ = 0;
    ActivePolling polling_;
};

} // namespace veltrin::kit
