/*
 * Decides what the core status button shows and what a press asks. CoreStatusState feeds each wire
 * status into CoreStatusHold, which can keep "connecting" on display after the real status has
 * moved on, and tick() lets that hold run out. ClockMembership keeps the item on its window's
 * animation clock only while a hold stands, and carries that wish over when the window changes.
 */
#include "veltrin/views/dashboard/core_status.h"

#include <QQuickWindow>

namespace veltrin::views {

CoreStatusView coreStatusFromWire(const QString &wire) {
    if (wire == QLatin1String("connecting"))
        return CoreStatusView::connecting;
    if (wire == QLatin1String("connected"))
        return CoreStatusView::connected;
    return CoreStatusView::disconnected;
}

QString coreStatusWire(CoreStatusView status) {
    switch (status) {
    case CoreStatusView::connecting:
        return QStringLiteral("connecting");
    case CoreStatusView::connected:
        return QStringLiteral("connected");
    case CoreStatusView::disconnected:
        break;
    }
    return QStringLiteral("disconnected");
}

// A hold keeps its first start, and connected doesn't end it: connecting at 2.0 s and connected at
// 2.2 s still shows connecting until a tick from about 2.6 s on.
void CoreStatusHold::setStatus(CoreStatusView status, double now) {
    status_ = status;
    if (status == CoreStatusView::disconnected)
        holdStart_.reset();
    else if (status == CoreStatusView::connecting && !holdStart_)
        holdStart_ = now;
}

bool CoreStatusHold::advance(double now) {
    if (!holdStart_ || now - *holdStart_ < kHoldSeconds)
        return false;
    holdStart_.reset();
    return true;
}

CorePress corePressOf(bool holding, CoreStatusView current) {
    if (holding || current == CoreStatusView::connecting)
        return CorePress::ignored;
    return current == CoreStatusView::connected ? CorePress::askForceRestart : CorePress::askRestart;
}

bool coreButtonCompact(CoreStatusView shown, bool mobile) { return mobile || shown == CoreStatusView::connected; }

void ClockMembership::follow(QQuickWindow *window) {
    // Leaves the old clock while clock_ still points to it; otherwise that clock would keep
    // calling the ticker.
    if (clock_ && ticking_)
        clock_->remove(ticker_);
    ticking_ = false;
    clock_ = window ? AnimationClock::of(window) : nullptr;
    want(wanted_);
}

void ClockMembership::want(bool ticking) {
    // Remembered even without a clock, so follow() can join once there is a window.
    wanted_ = ticking;
    if (!clock_ || ticking == ticking_)
        return;
    ticking_ = ticking;
    if (ticking)
        clock_->add(ticker_);
    else
        clock_->remove(ticker_);
}

double ClockMembership::joinedNow() {
    want(true);
    return now();
}

CoreStatusState::CoreStatusState(QQuickItem *parent) : QQuickItem(parent) {}

void CoreStatusState::setStatus(const QString &status) {
    const CoreStatusView next = coreStatusFromWire(status);
    const CoreStatusView shownBefore = hold_.shown();
    const bool holdingBefore = hold_.holding();
    // The first status set is announced even if it equals the default, disconnected.
    const bool changed = !statusSet_ || next != hold_.status();
    statusSet_ = true;
    // A new hold counts from now (joining an idle clock brings its time
    // up to date).
    const bool holds = next == CoreStatusView::connecting && !hold_.holding();
    hold_.setStatus(next, holds ? clock_.joinedNow() : clock_.now());
    clock_.want(hold_.holding());
    if (changed)
        emit statusChanged();
    // Connecting turning to connected within a hold changes neither value, so shownChanged waits
    // for tick().
    if (shownBefore != hold_.shown() || holdingBefore != hold_.holding())
        emit shownChanged();
}

void CoreStatusState::setMobile(bool mobile) {
    if (mobile == mobile_)
        return;
    mobile_ = mobile;
    emit mobileChanged();
    // `compact` depends on the layout but notifies through shownChanged.
    emit shownChanged();
}

QString CoreStatusState::labelKey() const {
    const CoreStatusView shown = hold_.shown();
    return shown == CoreStatusView::connected ? QString() : coreStatusWire(shown);
}

QString CoreStatusState::pressPrompt() const {
    switch (corePressOf(hold_.holding(), hold_.status())) {
    case CorePress::askForceRestart:
        return QStringLiteral("forceRestartCoreTip");
    case CorePress::askRestart:
        return QStringLiteral("restartCoreTip");
    case CorePress::ignored:
        break;
    }
    return {};
}

void CoreStatusState::tick(double seconds) {
    // True once per hold, so the clock is left and the change announced a single time.
    if (!hold_.advance(seconds))
        return;
    clock_.want(false);
    emit shownChanged();
}

void CoreStatusState::itemChange(ItemChange change, const ItemChangeData &data) {
    if (change == ItemSceneChange)
        clock_.follow(data.window);
    QQuickItem::itemChange(change, data);
}

} // namespace veltrin::views
