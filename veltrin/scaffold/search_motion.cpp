/*
 * Plays one SearchMove at a time against the window's clock. moveTo starts a run from the frame at
 * the current time, tick advances time_ until the move is done, and frame() evaluates the move on
 * demand. A change of window rebinds the clock without restarting the run.
 */
#include "veltrin/scaffold/search_motion.h"

namespace veltrin::scaffold {

SearchMotion::SearchMotion(QQuickItem *parent) : QQuickItem(parent) {}

SearchMotion::~SearchMotion() {
    if (clock_) {
        clock_->remove(this);
    }
}

const SearchFrame &SearchMotion::frame() const {
    // Time alone can't be the key: a new run starts at 0 again, so the generation tells its first
    // frame from an older one at the same time.
    if (cachedGeneration_ != generation_ || cachedTime_ != time_) {
        cached_ = move_.at(time_);
        cachedGeneration_ = generation_;
        cachedTime_ = time_;
    }
    return cached_;
}

void SearchMotion::moveTo(bool open, int kind) {
    // Must read the old move_ and time_ before time_ is reset, since they give the frame the new
    // run starts from.
    move_ = SearchMove::from(move_, time_, open, SearchReturn(std::clamp(kind, 0, 3)));
    ++generation_;
    time_ = 0;
    if (!clock_) {
        // No window to tick on: the run is over at once.
        move_ = SearchMove::resting(open);
        emit frameChanged();
        emit rested(open);
        return;
    }
    clock_->add(this);
    startTime_ = clock_->now();
    setRunning(true);
    emit frameChanged();
}

void SearchMotion::jumpTo(bool open) {
    if (clock_) {
        clock_->remove(this);
    }
    move_ = SearchMove::resting(open);
    ++generation_;
    time_ = 0;
    setRunning(false);
    emit frameChanged();
}

void SearchMotion::tick(double seconds) {
    if (!running_) {
        return;
    }
    time_ = std::max(0.0, seconds - startTime_);
    if (move_.isDoneAt(time_)) {
        clock_->remove(this);
        setRunning(false);
        emit frameChanged();
        // Sent last, with running_ already false, so a handler can start the next run from here.
        emit rested(move_.opening());
        return;
    }
    emit frameChanged();
}

void SearchMotion::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    if (change != ItemSceneChange) {
        return;
    }
    if (clock_) {
        clock_->remove(this);
    }
    clock_ = AnimationClock::of(data.window);
    if (running_) {
        if (clock_) {
            // Carry on from the time reached.
            clock_->add(this);
            // With 0.2 s played and the new clock at 5.0, the start becomes 4.8 and the next tick
            // goes on from 0.2.
            startTime_ = clock_->now() - time_;
        } else {
            jumpTo(move_.opening());
        }
    }
}

void SearchMotion::setRunning(bool running) {
    if (running_ != running) {
        running_ = running;
        emit runningChanged();
    }
}

} // namespace veltrin::scaffold
