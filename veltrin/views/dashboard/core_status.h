#pragma once

// The core status button in the dashboard's title bar: which status it
// shows, in which form, and what a press does.
//
// A just-started "Connecting…" stays on screen for at least 600 ms (the
// connecting hold) even when the core connects sooner; a failure shows at
// once. The hold runs on the window's animation clock, so a test moves it
// with the clock's time source. A press while connecting, or while the
// hold stands, does nothing, so a start in progress is never interrupted
// from here; otherwise it asks before restarting the core.

#include "veltrin/ui/animation_clock.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace veltrin::views {

// A ticker's place on its window's animation clock: on the clock only
// while it has something to move (`want`), the clock followed from window
// to window.
class ClockMembership {
public:
    explicit ClockMembership(ClockTicker *ticker) : ticker_(ticker) {}
    ~ClockMembership() { want(false); }
    // Whether it is on a clock now.
    bool ticking() const { return ticking_; }
    ClockMembership(const ClockMembership &) = delete;
    ClockMembership &operator=(const ClockMembership &) = delete;

    // The item moved to `window` (none: off every clock).
    void follow(QQuickWindow *window);
    void want(bool ticking);
    // The clock's time; joining an idle clock first brings its time up to
    // now.
    double joinedNow();
    double now() const { return clock_ ? clock_->now() : 0.0; }

private:
    ClockTicker *ticker_;
    QPointer<AnimationClock> clock_;
    bool wanted_ = false;
    bool ticking_ = false;
};

enum class CoreStatusView { connecting, connected, disconnected };

// "connecting", "connected", "disconnected" (the status cell's wire
// names); anything else reads as disconnected.
CoreStatusView coreStatusFromWire(const QString &wire);
QString coreStatusWire(CoreStatusView status);

// The hold and the status on display, on a time in seconds the owner
// gives.
class CoreStatusHold {
public:
    static constexpr double kHoldSeconds = 0.6;

    // A new status from the cell at `now`.
    void setStatus(CoreStatusView status, double now);
    // The time moved on; true when the hold ended now.
    bool advance(double now);
    bool holding() const { return holdStart_.has_value(); }
    CoreStatusView status() const { return status_; }
    CoreStatusView shown() const { return holding() ? CoreStatusView::connecting : status_; }

private:
    CoreStatusView status_ = CoreStatusView::disconnected;
    std::optional<double> holdStart_;
};

// What a press asks: nothing (ignored), or the text key of the question
// before a restart.
enum class CorePress { ignored, askForceRestart, askRestart };
CorePress corePressOf(bool holding, CoreStatusView current);

// The compact (icon only) form: while connected, or on the mobile layout.
bool coreButtonCompact(CoreStatusView shown, bool mobile);

// For QML: `status` bound to the status cell, `mobile` to the layout;
// `shown`, `compact` and `labelKey` follow; `pressPrompt()` is the text key
// to ask with, or "" when the press is ignored.
class CoreStatusState : public QQuickItem, public ClockTicker {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(bool mobile READ mobile WRITE setMobile NOTIFY mobileChanged)
    Q_PROPERTY(QString shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool holding READ holding NOTIFY shownChanged)
    Q_PROPERTY(bool compact READ compact NOTIFY shownChanged)
    // "connecting" or "disconnected" (the label's text key), "" while
    // connected.
    Q_PROPERTY(QString labelKey READ labelKey NOTIFY shownChanged)
public:
    explicit CoreStatusState(QQuickItem *parent = nullptr);

    QString status() const { return coreStatusWire(hold_.status()); }
    void setStatus(const QString &status);
    bool mobile() const { return mobile_; }
    void setMobile(bool mobile);
    QString shown() const { return coreStatusWire(hold_.shown()); }
    bool holding() const { return hold_.holding(); }
    bool compact() const { return coreButtonCompact(hold_.shown(), mobile_); }
    QString labelKey() const;

    Q_INVOKABLE QString pressPrompt() const;

    void tick(double seconds) override;

signals:
    void statusChanged();
    void mobileChanged();
    void shownChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    CoreStatusHold hold_;
    bool mobile_ = false;
    bool statusSet_ = false;
    ClockMembership clock_{this};
};

} // namespace veltrin::views
