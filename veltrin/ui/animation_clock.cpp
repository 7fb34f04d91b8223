#include "veltrin/ui/animation_clock.h"

#include <algorithm>
#include <cmath>

namespace veltrin {

AnimationClock *AnimationClock::of(QQuickWindow *window) {
    if (!window) {
        return nullptr;
    }
    if (auto *existing = window->findChild<AnimationClock *>(QString(), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return new AnimationClock(window);
}

AnimationClock::AnimationClock(QQuickWindow *window) : QObject(window), window_(window) {
    elapsed_.start();
    frameTime_ = readTime();
    connect(window, &QQuickWindow::afterAnimating, this, &AnimationClock::onFrame);
}

double AnimationClock::readTime() const { return source_ ? source_() : elapsed_.nsecsElapsed() / 1e9; }

void AnimationClock::add(ClockTicker *ticker) {
    if (std::find(tickers_.begin(), tickers_.end(), ticker) == tickers_.end()) {
        if (tickers_.empty()) {
            frameTime_ = readTime();
        }
        tickers_.push_back(ticker);
    }
    window_->update();
}

void AnimationClock::remove(ClockTicker *ticker) {
    tickers_.erase(std::remove(tickers_.begin(), tickers_.end(), ticker), tickers_.end());
}

void AnimationClock::onFrame() {
    frameTime_ = readTime();
    ++frames_;
    // A ticker may remove itself (or others) while ticking.
    const auto current = tickers_;
    for (ClockTicker *ticker : current) {
        if (std::find(tickers_.begin(), tickers_.end(), ticker) != tickers_.end()) {
            ticker->tick(frameTime_);
        }
    }
    if (!tickers_.empty()) {
        window_->update();
    }
}

SpringMotion::SpringMotion(QQuickItem *parent) : QQuickItem(parent) {}

SpringMotion::~SpringMotion() {
    if (clock_) {
        clock_->remove(this);
    }
}

void SpringMotion::setTarget(double target) {
    if (target == target_) {
        return;
    }
    target_ = target;
    emit targetChanged();
    if (completed_) {
        start();
    } else {
        // The first target is where the value starts.
        value_ = target;
        emit valueChanged();
    }
}

void SpringMotion::setMass(double v) {
    if (v > 0 && v != spring_.mass) {
        spring_.mass = v;
        emit springChanged();
    }
}

void SpringMotion::setStiffness(double v) {
    if (v > 0 && v != spring_.stiffness) {
        spring_.stiffness = v;
        emit springChanged();
    }
}

void SpringMotion::setDamping(double v) {
    if (v >= 0 && v != spring_.damping) {
        spring_.damping = v;
        emit springChanged();
    }
}

void SpringMotion::jumpTo(double value) {
    stop();
    target_ = value;
    value_ = value;
    velocity_ = 0;
    emit targetChanged();
    emit valueChanged();
}

void SpringMotion::componentComplete() {
    QQuickItem::componentComplete();
    completed_ = true;
}

void SpringMotion::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        if (clock_) {
            clock_->remove(this);
        }
        clock_ = AnimationClock::of(data.window);
        if (clock_ && simulation_) {
            simulation_.emplace(spring_, value_, target_, velocity_);
            clock_->add(this);
            startTime_ = clock_->now();
        }
    }
}

void SpringMotion::start() {
    const bool wasRunning = running();
    simulation_.emplace(spring_, value_, target_, velocity_);
    if (clock_) {
        // Added first: an idle clock takes a fresh frame time then.
        clock_->add(this);
        startTime_ = clock_->now();
    }
    if (!wasRunning) {
        emit runningChanged();
    }
}

void SpringMotion::stop() {
    if (clock_) {
        clock_->remove(this);
    }
    if (simulation_) {
        simulation_.reset();
        emit runningChanged();
    }
}

void SpringMotion::tick(double seconds) {
    if (!simulation_) {
        return;
    }
    const double t = std::max(0.0, seconds - startTime_);
    if (simulation_->isDone(t)) {
        value_ = target_;
        velocity_ = 0;
        stop();
        emit valueChanged();
        emit settled();
        return;
    }
    value_ = simulation_->x(t);
    velocity_ = simulation_->dx(t);
    emit valueChanged();
}

FrictionMotion::FrictionMotion(QQuickItem *parent) : QQuickItem(parent) {}

FrictionMotion::~FrictionMotion() {
    if (clock_) {
        clock_->remove(this);
    }
}

void FrictionMotion::setDrag(double drag) {
    if (drag > 0 && drag < 1 && drag != drag_) {
        drag_ = drag;
        emit dragChanged();
    }
}

void FrictionMotion::fling(double velocity) {
    const bool wasRunning = running();
    if (velocity == 0 || !std::isfinite(velocity)) {
        stop();
        return;
    }
    simulation_.emplace(drag_, value_, velocity);
    velocity_ = velocity;
    if (clock_) {
        clock_->add(this);
        startTime_ = clock_->now();
    }
    emit finalValueChanged();
    if (!wasRunning) {
        emit runningChanged();
    }
}

void FrictionMotion::jumpTo(double value) {
    stop();
    value_ = value;
    velocity_ = 0;
    emit valueChanged();
    emit finalValueChanged();
}

void FrictionMotion::stop() {
    if (clock_) {
        clock_->remove(this);
    }
    if (simulation_) {
        simulation_.reset();
        emit runningChanged();
    }
}

void FrictionMotion::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        if (clock_) {
            clock_->remove(this);
        }
        clock_ = AnimationClock::of(data.window);
        if (clock_ && simulation_) {
            // Carry on from where the motion stood, with its velocity.
            simulation_.emplace(drag_, value_, velocity_);
            clock_->add(this);
            startTime_ = clock_->now();
        }
    }
}

void FrictionMotion::tick(double seconds) {
    if (!simulation_) {
        return;
    }
    const double t = std::max(0.0, seconds - startTime_);
    if (simulation_->isDone(t)) {
        value_ = simulation_->finalX();
        velocity_ = 0;
        stop();
        emit valueChanged();
        emit settled();
        return;
    }
    value_ = simulation_->x(t);
    velocity_ = simulation_->dx(t);
    emit valueChanged();
}

} // namespace veltrin
