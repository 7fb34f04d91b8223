/*
 * Keeps a sheet in one of three activities: resting on a stop, settling towards one, or held at a
 * height. Resting and settling store a stop's index, not a height, and stops() is worked out anew
 * from room, keyboard and content, so a layout change moves the sheet by itself. dragBy turns any
 * activity into a hold, dragEnd picks a stop or closes, and settleTo starts the ticks that end in
 * rest. A layout calls beginLayout first, then contentMeasured, then endLayout.
 */
#include "veltrin/sheets/sheet_model.h"

#include <algorithm>
#include <cmath>

#include "veltrin/common/logger.h"

namespace veltrin::sheets {

SheetSpring::SheetSpring(double target, double ratio, double offset, double velocity, Tolerance tolerance)
    : target_(target), ratio_(ratio), x0_(offset), u_(velocity), tolerance_(tolerance) {
    // At ratio 1 the damped frequency would be 0 and the formulas below would divide by it, so
    // omegaD_ is set and used only under 1.
    if (ratio_ < 1) {
        omegaD_ = kSheetOmega * std::sqrt(1 - ratio_ * ratio_);
    }
}

double SheetSpring::offset(double t) const {
    const double w = kSheetOmega;
    if (ratio_ >= 1) {
        return (x0_ + (u_ + w * x0_) * t) * std::exp(-w * t);
    }
    const double z = ratio_;
    return std::exp(-z * w * t) * (x0_ * std::cos(omegaD_ * t) + (u_ + z * w * x0_) / omegaD_ * std::sin(omegaD_ * t));
}

// The exact derivative of offset(). tick() feeds both values into the next frame's spring, so a
// change to one formula needs the same change in the other.
double SheetSpring::dx(double t) const {
    const double w = kSheetOmega;
    if (ratio_ >= 1) {
        return (u_ - (w * x0_ + u_) * w * t) * std::exp(-w * t);
    }
    const double z = ratio_;
    const double b = (u_ + z * w * x0_) / omegaD_;
    return std::exp(-z * w * t) *
           ((b * omegaD_ - z * w * x0_) * std::cos(omegaD_ * t) - (x0_ * omegaD_ + z * w * b) * std::sin(omegaD_ * t));
}

bool SheetSpring::isDone(double t) const {
    // Both must be small: a spring that swings through its target is near it but still fast.
    return std::abs(offset(t)) < tolerance_.distance && std::abs(dx(t)) < tolerance_.velocity;
}

double SheetSpring::x(double t) const { return isDone(t) ? target_ : target_ + offset(t); }

// For distance 100 the reach is about 1826. A velocity of 3000 gives ratio 0.8 and about 1369 when
// soft, or ratio 1 and 1826 otherwise; -3000 gives ratio 1 and a start from standstill.
std::pair<double, double> sheetLaunch(bool soft, double distance, double velocity) {
    if (distance == 0 || velocity == 0 || (distance > 0) != (velocity > 0)) {
        return {1, 0};
    }
    const double reach = kSheetOmega * std::abs(distance);
    const double f = std::abs(velocity) / reach;
    const double sign = velocity > 0 ? 1 : -1;
    if (soft) {
        return {1 - 0.19999999999999996 * std::min(f / 0.3, 1.0), sign * std::min(f, 0.75) * reach};
    }
    // With this cap a critically damped spring cannot cross its target, since u_ + w * x0_ in
    // offset() never takes the sign opposite to x0_.
    return {1, sign * std::min(f, 1.0) * reach};
}

double softLimit(double x, double w) {
    // With w at 0 one of the two tests always holds, so the division is never reached.
    if (x >= w) {
        return x;
    }
    if (x <= -w) {
        return 0;
    }
    return (x + w) * (x + w) / (4 * w);
}

SheetModel::SheetModel(SheetPresenter *presenter, std::vector<double> detents, bool fitsContent, QObject *parent)
    : QObject(parent), presenter_(presenter), detents_(std::move(detents)), fitsContent_(fitsContent) {
    // The detents must never be empty, as front() and back() are read without a check.
    if (detents_.empty()) {
        commonPrint().log(QStringLiteral("SheetModel: no detents given, the default ones are used"), LogLevel::warning);
        detents_ = {0.5625, 0.9};
    }
}

SheetModel::~SheetModel() {
    if (clock_) {
        clock_->remove(this);
    }
}

void SheetModel::setClock(AnimationClock *clock) {
    if (clock == clock_) {
        return;
    }
    if (clock_ && ticking_) {
        clock_->remove(this);
    }
    clock_ = clock;
    if (clock_ && ticking_) {
        // The stamp restarts on the new clock, or the first step would be the difference between
        // two unrelated clocks.
        lastStamp_ = clock_->now();
        clock_->add(this);
    }
}

// The ceiling for the stops, measured from the bottom of the room. In a room of 800 with a tallest
// detent of 0.9 it is 720; a keyboard of 66 lifts it to 769.5 and one of 300 to the full 786.
double SheetModel::top() const {
    const double a = std::max(room_ - 14, 0.0);
    const double gap = a - detents_.back() * room_;
    return a - softLimit(gap - keyboard_, std::clamp(gap, 0.0, 120.0));
}

// Returns one stop per detent, in rising order but possibly equal, so an index fits both lists.
// With room 800, detents 0.5625 and 0.9 and unlimited content the stops are 450 and 720; a
// keyboard of 300 makes them 450 and 486, as the ceiling of 786 cuts the second.
std::vector<double> SheetModel::stops() const {
    const double c = contentLimit_;
    const double lowest = detents_.front() * room_;
    const double ceiling = top();
    std::vector<double> result;
    result.reserve(detents_.size());
    for (const double f : detents_) {
        const double base = c < lowest ? lowest : std::min(f * room_, c);
        // Empty space under short content is given to the keyboard first: content of 400 in a stop
        // of 450 has 50 to spare, so a keyboard of 300 raises the sheet by only 250 and leaves 400
        // above it.
        const double excess = base - std::min(c, base);
        const double raised = base + softLimit(keyboard_ - excess, excess / 2);
        result.push_back(std::max(std::min(raised, ceiling), keyboard_) - keyboard_);
    }
    return result;
}

double SheetModel::stretchExtent(double tallestStop) const {
    return std::clamp(std::max(room_ - 14, 0.0) - keyboard_ - tallestStop, 0.0, 100.0);
}

double SheetModel::heightIn(const std::vector<double> &stops) const {
    if (const auto *r = std::get_if<Resting>(&activity_)) {
        return stops[size_t(r->index)];
    }
    if (const auto *s = std::get_if<Settling>(&activity_)) {
        return stops[size_t(s->index)] + s->offset;
    }
    const auto &h = std::get<Holding>(activity_);
    const double tallest = stops.back();
    // Clamped on reading, because the stops may have moved since the hold began.
    double height = std::clamp(h.base, stops.front(), tallest);
    const double e = stretchExtent(tallest);
    if (h.stretch > 0 && e > 0) {
        // Approaches e but never reaches it: with e at 66, a stretch of 120 shows 66 * (1 - 1/2) =
        // 33.
        height += e * (1 - 1 / (0.55 * h.stretch / e + 1));
    }
    return height;
}

bool SheetModel::isOpen() const {
    const std::vector<double> s = stops();
    double at = 0;
    if (const auto *r = std::get_if<Resting>(&activity_)) {
        at = s[size_t(r->index)];
    } else if (const auto *st = std::get_if<Settling>(&activity_)) {
        // A settling sheet counts by its target, so open changes when the settle starts, not when
        // it arrives.
        at = s[size_t(st->index)];
    } else {
        at = std::get<Holding>(activity_).base;
    }
    return at >= s.back() - kEpsilon;
}

void SheetModel::hold(bool dragging) {
    // Repeated drag steps return here and keep the base and stretch gathered so far.
    if (const auto *h = std::get_if<Holding>(&activity_); h && h->dragging == dragging) {
        return;
    }
    const std::vector<double> s = stops();
    const double a = heightIn(s);
    stopTicker();
    const double tallest = s.back();
    const double e = stretchExtent(tallest);
    double stretch = 0;
    if (a - tallest > 0 && e > 0) {
        // The inverse of the rubber band shown above the tallest stop.
        const double x = std::min(a - tallest, 0.99 * e);
        // With e at 66 and 33 shown this gives 120, the stretch heightIn() turns back into 33. The
        // 0.99 keeps the divisor above 0.
        stretch = (e / 0.55) * x / (e - x);
    }
    activity_ = Holding{std::min(a, tallest), stretch, dragging};
    if (dragging) {
        measureBeforeMoving();
    }
}

// Spends the delta in a fixed order and returns the part used, leaving the rest to the caller.
// Upward it restores the presentation, grows the sheet, then stretches; downward it undoes these
// in reverse.
double SheetModel::dragBy(double delta, bool stretches) {
    if (presenter_->closing()) {
        return delta; // swallowed
    }
    hold(true);
    const std::vector<double> s = stops();
    const double smallest = s.front();
    const double tallest = s.back();
    auto &h = std::get<Holding>(activity_);
    h.base = std::clamp(h.base, smallest, tallest);
    const double p = presenter_->presentation();
    const double b = smallest + keyboard_;
    double r = delta;
    if (delta > 0) {
        // The presentation comes up before the sheet grows.
        if (p < 1 && b > 0) {
            // One unit of presentation is worth b pixels: with b at 450 and p at 0.9, a delta of
            // 90 spends 45 here and leaves 45 for growing.
            const double d = std::min(delta / b, 1 - p);
            presenter_->dragPresentation(p + d);
            r = delta - d * b;
        }
        const double grow = std::min(r, std::max(tallest - h.base, 0.0));
        h.base += grow;
        r -= grow;
        if (stretches && stretchExtent(tallest) > 0) {
            h.stretch += r;
            r = 0;
        }
    } else if (delta < 0) {
        const double e = std::max(delta, -h.stretch);
        h.stretch += e;
        r = delta - e;
        const double g = std::max(r, std::min(smallest - h.base, 0.0));
        h.base += g;
        r -= g;
        if (r < 0 && b > 0) {
            // Below the smallest stop the whole sheet slides out of view.
            presentationDragged_ = true;
            presenter_->dragPresentation(std::max(p + r / b, 0.0));
            r = 0;
        }
    }
    changedNow();
    return delta - r;
}

void SheetModel::dragEnd(double velocity) {
    const auto *h = std::get_if<Holding>(&activity_);
    if (!h || !h->dragging) {
        return;
    }
    if (presenter_->closing()) {
        hold(false);
        return;
    }
    const std::vector<double> s = stops();
    const double p = presenter_->presentation();
    const double b = s.front() + keyboard_;
    // Measured from the bottom of the viewport, so that 0 means closed. A partly presented sheet
    // counts only its visible part.
    double projected = p >= 1 ? keyboard_ + heightIn(s) : b * p;
    projected += kProjection * velocity;
    // Closed first: a stop wins only when strictly nearer (a tie closes; a
    // tie between stops takes the smaller).
    int choice = -1;
    double best = std::abs(projected);
    // With stops 450 and 720 and no keyboard, a release at 500 with velocity 1500 projects to
    // 648.5 and picks 720, which is 71.5 away.
    for (size_t i = 0; i < s.size(); ++i) {
        const double d = std::abs(projected - (s[i] + keyboard_));
        if (d < best) {
            best = d;
            choice = int(i);
        }
    }
    if (choice < 0) {
        closeAt(velocity, b);
    } else if (p >= 1) {
        settleTo(choice, velocity);
    } else {
        // The presentation does the moving here, so the sheet itself waits at its smallest stop
        // whichever stop was nearest.
        rest(0);
        presenter_->restorePresentation(b > 0 ? velocity / b : 0);
    }
}

void SheetModel::closeAt(double velocity, double closedExtent) {
    const std::vector<double> s = stops();
    // A sheet above its smallest stop sinks to it while the route closes.
    if (presenter_->presentation() >= 1 && heightIn(s) > s.front() + kEpsilon) {
        settleTo(0, 0);
    } else {
        rest(0);
    }
    presenter_->closeSheet(closedExtent > 0 ? velocity / closedExtent : 0);
}

void SheetModel::settleTowards(double direction) {
    const std::vector<double> s = stops();
    const double h = heightIn(s);
    int target = 0;
    if (direction > 0) {
        target = int(s.size()) - 1;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] > h + kEpsilon) {
                target = int(i);
                break;
            }
        }
    } else if (direction < 0) {
        target = 0;
        for (size_t i = s.size(); i-- > 0;) {
            if (s[i] < h - kEpsilon) {
                target = int(i);
                break;
            }
        }
    } else {
        return;
    }
    int at = -1;
    if (const auto *r = std::get_if<Resting>(&activity_)) {
        at = r->index;
    } else if (const auto *st = std::get_if<Settling>(&activity_)) {
        at = st->index;
    }
    // Compares heights, not indices, since stops can coincide. A settle already bound for that
    // height is not restarted.
    if (at >= 0 && s[size_t(at)] == s[size_t(target)]) {
        return;
    }
    settleTo(target, 0);
}

void SheetModel::settleTo(int index, double velocity) {
    const std::vector<double> s = stops();
    const double a = heightIn(s) - s[size_t(index)];
    if (std::abs(a) < 0.5 && std::abs(velocity) < 10) {
        rest(index);
        return;
    }
    const auto [ratio, u] = sheetLaunch(true, -a, velocity);
    activity_ = Settling{index, a, u, ratio};
    measureBeforeMoving();
    setSettling(true);
    // A settle that replaces a running one keeps its registration and time stamp, so no frame is
    // lost.
    if (!ticking_) {
        ticking_ = true;
        lastStamp_ = clock_ ? std::optional<double>(clock_->now()) : std::nullopt;
        if (clock_) {
            clock_->add(this);
        }
    }
    changedNow();
}

void SheetModel::stop() {
    if (std::holds_alternative<Settling>(activity_)) {
        hold(false);
        // hold() does not announce a change itself, unlike rest().
        changedNow();
    }
}

void SheetModel::rest(int index) {
    stopTicker();
    activity_ = Resting{index};
    changedNow();
}

void SheetModel::stopTicker() {
    if (ticking_) {
        ticking_ = false;
        if (clock_) {
            clock_->remove(this);
        }
    }
    // Otherwise the next settle could count the idle time as its first step.
    lastStamp_.reset();
    setSettling(false);
}

void SheetModel::setSettling(bool settling) {
    if (settling != settling_) {
        settling_ = settling;
        emit settlingChanged();
    }
}

void SheetModel::changedNow() {
    emit changed();
    syncOpen();
}

void SheetModel::syncOpen() {
    const bool open = isOpen();
    if (open != open_) {
        open_ = open;
        emit openChanged();
    }
}

void SheetModel::syncLift() {
    // While closing the lift keeps its last value.
    if (presenter_->closing()) {
        return;
    }
    // With presentation 0.9 and an extent of 450 the lift is 45.
    const double lift = presentationDragged_ ? (1 - presenter_->presentation()) * (minHeight() + keyboard_) : 0;
    if (lift != lift_) {
        lift_ = lift;
        emit liftChanged();
    }
}

void SheetModel::tick(double seconds) {
    auto *s = std::get_if<Settling>(&activity_);
    if (!s) {
        stopTicker();
        return;
    }
    // Without a stamp the first tick only records the time.
    const double dt = lastStamp_ ? seconds - *lastStamp_ : 0;
    lastStamp_ = seconds;
    // Rebuilt from the current state every frame: a stop that moves under
    // a running settle is followed without a jump.
    const SheetSpring spring(0, s->ratio, s->offset, s->velocity, {0.5, 10});
    if (spring.isDone(dt)) {
        rest(s->index);
        return;
    }
    s->offset = spring.x(dt);
    s->velocity = spring.dx(dt);
    changedNow();
}

double SheetModel::tallestRoom() const { return std::min(detents_.back() * room_, top() - keyboard_); }

// Asks the next layout to try the tallest height before the sheet moves, when content is only
// known to fill a smaller one. fullMeasure_ remembers the largest room already filled, so the
// question is not repeated.
void SheetModel::measureBeforeMoving() {
    const double t = tallestRoom();
    if (fitsContent_ && std::isinf(contentLimit_) && contentLayoutHeight_ < t - kEpsilon &&
        fullMeasure_ < t - kEpsilon) {
        pendingMeasurement_ = t;
    }
}

double SheetModel::beginLayout(double roomHeight, double keyboardInset) {
    // Stored first, because the stops read below depend on both.
    room_ = roomHeight;
    keyboard_ = keyboardInset;
    const std::vector<double> s = stops();
    const double h = heightIn(s);
    std::optional<int> index;
    if (h >= s.back() - kEpsilon) {
        index = int(detents_.size()) - 1;
    } else if (const auto *r = std::get_if<Resting>(&activity_)) {
        index = r->index;
    }
    double floor = std::max(s.front(), h);
    if (index && fitsContent_) {
        // A fitting sheet uses the detent's height here, not the stop limited by the content, so
        // content that has grown can be measured up to there.
        floor = std::max(std::min(detents_[size_t(*index)] * room_, top() - keyboard_), h);
    }
    if (pendingMeasurement_) {
        floor = std::max(floor, *pendingMeasurement_);
        pendingMeasurement_.reset();
    }
    // Content of 300 last laid out at 720 stays at 720 when only 450 is needed, which spares it a
    // new layout height.
    if (fitsContent_ && contentExtent_ < std::min(floor, contentLayoutHeight_) - kEpsilon) {
        return contentLayoutHeight_; // the content already fits in less
    }
    contentLayoutHeight_ = floor;
    return floor;
}

void SheetModel::contentMeasured(double naturalHeight, double room) {
    contentExtent_ = std::min(naturalHeight, room);
    if (!fitsContent_) {
        return;
    }
    // Content that fills its room only shows that it is at least that tall, so no limit is known.
    if (naturalHeight >= room - kEpsilon) {
        fullMeasure_ = std::max(fullMeasure_, room);
        refit(std::numeric_limits<double>::infinity());
    } else {
        refit(naturalHeight);
    }
}

void SheetModel::refit(double limit) {
    if (limit == contentLimit_) {
        return;
    }
    fullMeasure_ = 0;
    // Read before the limit changes, since the stops depend on it.
    const double old = height();
    contentLimit_ = limit;
    keepSettlingFrom(old);
    changedNow();
}

void SheetModel::keepSettlingFrom(double oldHeight) {
    auto *s = std::get_if<Settling>(&activity_);
    if (!s) {
        return;
    }
    // At height 500, a target moving from 720 to 600 changes the offset from -220 to -100. The
    // velocity is then capped again for the shorter way.
    const double offset = oldHeight - stops()[size_t(s->index)];
    const auto [ratio, u] = sheetLaunch(true, -offset, s->velocity);
    *s = Settling{s->index, offset, u, ratio};
}

void SheetModel::endLayout() {
    syncLift();
    syncOpen();
}

} // namespace veltrin::sheets
