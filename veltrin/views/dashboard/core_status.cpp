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

CoreStatusState::CoreStatusState(QQuickItem *parent) : QQuickItem(parent) {}

CoreStatusState::~CoreStatusState() {
    if (clock_ && ticking_)
        clock_->remove(this);
}

void CoreStatusState::setStatus(const QString &status) {
    const CoreStatusView next = coreStatusFromWire(status);
    const CoreStatusView shownBefore = hold_.shown();
    const bool holdingBefore = hold_.holding();
    const bool changed = !statusSet_ || next != hold_.status();
    statusSet_ = true;
    if (next == CoreStatusView::connecting && !hold_.holding() && clock_ && !ticking_) {
        // Joining an idle clock brings its time up to now: the hold counts
        // from here.
        ticking_ = true;
        clock_->add(this);
    }
    hold_.setStatus(next, now());
    syncClock();
    if (changed)
        emit statusChanged();
    if (shownBefore != hold_.shown() || holdingBefore != hold_.holding())
        emit shownChanged();
}

void CoreStatusState::setMobile(bool mobile) {
    if (mobile == mobile_)
        return;
    mobile_ = mobile;
    emit mobileChanged();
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
    if (!hold_.advance(seconds))
        return;
    syncClock();
    emit shownChanged();
}

void CoreStatusState::itemChange(ItemChange change, const ItemChangeData &data) {
    if (change == ItemSceneChange) {
        if (clock_ && ticking_)
            clock_->remove(this);
        ticking_ = false;
        clock_ = data.window ? AnimationClock::of(data.window) : nullptr;
        syncClock();
    }
    QQuickItem::itemChange(change, data);
}

double CoreStatusState::now() const { return clock_ ? clock_->now() : 0.0; }

void CoreStatusState::syncClock() {
    if (!clock_)
        return;
    const bool want = hold_.holding();
    if (want == ticking_)
        return;
    ticking_ = want;
    if (want)
        clock_->add(this);
    else
        clock_->remove(this);
}

} // namespace veltrin::views
