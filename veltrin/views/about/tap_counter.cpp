/*
 * Each tap below ten restarts the single-shot timer, whose timeout clears the count, so only an
 * unbroken run of taps reaches the signals.
 */
#include "veltrin/views/about/tap_counter.h"

namespace veltrin::about_views {

TapCounter::TapCounter(QObject *parent) : QObject(parent) {
    reset_.setSingleShot(true);
    reset_.setInterval(1000);
    connect(&reset_, &QTimer::timeout, this, [this] { setCount(0); });
}

void TapCounter::setResetAfter(int ms) {
    if (ms == reset_.interval())
        return;
    reset_.setInterval(ms);
    emit resetAfterChanged();
}

void TapCounter::tap() {
    reset_.stop();
    setCount(count_ + 1);
    if (count_ == 5)
        emit fifthTap();
    if (count_ < 10) {
        reset_.start();
        return;
    }
    // The count is cleared before the signal goes out, so a tenthTap handler already reads 0.
    setCount(0);
    emit tenthTap();
}

void TapCounter::setCount(int count) {
    if (count == count_)
        return;
    count_ = count;
    emit countChanged();
}

} // namespace veltrin::about_views
