/*
 * Computes the search morph as a function of time: SearchMove::at gives the channel values t
 * seconds into a run. Growth follows a spring, and openingAt or closingAt fills the other
 * channels, largely by easing from the frame the run took over. SearchMove::from chains runs by
 * sampling the current one's frame and growth velocity, so a reversal midway carries on from
 * there. SearchOrigin and searchReturnFor settle where the morph starts and which closing plays,
 * while searchSwell and searchPaneRect turn a frame into scale, shift and rectangle.
 */
#include "veltrin/scaffold/search_timeline.h"

#include "veltrin/kit/motion.h"

#include <algorithm>
#include <cmath>

namespace veltrin::scaffold {

using C = SearchChannel;
using kit::Curves;

namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Needs b > a, since equal ends would divide by zero. For the window 0 to 0.08, t = 0.05 gives
// 0.625.
double progress(double t, double a, double b) { return clamp01((t - a) / (b - a)); }

// The channel's start value s moved toward v over [a, b] along `curve`.
double tween(double s, double t, double a, double b, double v, Curves::Curve curve = Curves::Linear) {
    // Holds s before a and v from b on, so a channel interrupted halfway starts its next tween
    // from the halfway value.
    return s + (v - s) * Curves::transform(curve, progress(t, a, b));
}

// Up to 1 over [a, b], then down to 0 over [c, d].
double upDown(double s, double t, double a, double b, Curves::Curve up, double c, double d, Curves::Curve down) {
    // With c at or after b the value stays at 1 between them: the opening swell (0.02 to 0.12,
    // then 0.16 to 0.29) is full at t = 0.14.
    const double u = s + (1 - s) * Curves::transform(up, progress(t, a, b));
    return u * (1 - Curves::transform(down, progress(t, c, d)));
}

const SpringDescription &springFor(bool open, SearchReturn kind) {
    if (open) {
        return kSearchSpring;
    }
    switch (kind) {
    case SearchReturn::morph:
        return kSearchMorphSpring;
    case SearchReturn::droplet:
        return kDropletSpring;
    case SearchReturn::group:
    case SearchReturn::pinch:
        break;
    }
    return kSearchCloseSpring;
}

SearchFrame openingAt(const SearchFrame &s, double t) {
    // Growth is left to at(). The last window here closes at 0.29, which is also the opening's
    // endTime(); keep the two in step, or the resting frame may cut a window short.
    SearchFrame f;
    f[C::leadCollapse] = tween(s[C::leadCollapse], t, 0, 0.08, 1, Curves::EaseOut);
    f[C::surfaceFade] = tween(s[C::surfaceFade], t, 0, 0.05, 1);
    f[C::titleFade] = tween(s[C::titleFade], t, 0, 0.08, 0);
    f[C::actionsFade] = tween(s[C::actionsFade], t, 0.02, 0.08, 0);
    f[C::barItems] = tween(s[C::barItems], t, 0.08, 0.20, 1);
    f[C::fieldContent] = tween(s[C::fieldContent], t, 0.07, 0.22, 1);
    f[C::leadGlyph] = tween(s[C::leadGlyph], t, 0, 0.03, 0);
    f[C::actionsSwell] = tween(s[C::actionsSwell], t, 0, 0.10, 0);
    f[C::leadingFade] = tween(s[C::leadingFade], t, 0, 0.02, 0);
    f[C::leadingPull] = tween(s[C::leadingPull], t, 0, 0.08, 0);
    f[C::swell] = upDown(s[C::swell], t, 0.02, 0.12, Curves::EaseOut, 0.16, 0.29, Curves::EaseInOut);
    f[C::leadItem] = tween(s[C::leadItem], t, 0.02, 0.08, 0);
    f[C::paneGlyph] = tween(s[C::paneGlyph], t, 0, 0.03, 0);
    f[C::lift] = tween(s[C::lift], t, 0, 0.10, 0);
    f[C::travel] = tween(s[C::travel], t, 0, 0.05, 0);
    f[C::swellScale] = tween(s[C::swellScale], t, 0, 0.05, 1);
    f[C::itemScale] = tween(s[C::itemScale], t, 0, 0.05, 1);
    return f;
}

SearchFrame closingAt(const SearchFrame &s, double t, SearchReturn kind) {
    using R = SearchReturn;
    SearchFrame f;
    f[C::leadCollapse] = tween(s[C::leadCollapse], t, 0.17, 0.33, 0, Curves::EaseInOut);
    f[C::titleFade] = tween(s[C::titleFade], t, 0.08, 0.19, 1);
    f[C::actionsFade] = tween(s[C::actionsFade], t, 0.18, 0.26, 1);
    f[C::fieldContent] = tween(s[C::fieldContent], t, 0, 0.04, 0);
    f[C::leadingFade] = tween(s[C::leadingFade], t, 0.16, 0.19, 1);
    // Holds at 1 from 0.08 to 0.40, while leadingFade completes at 0.19, and then drops within
    // 0.01 s.
    f[C::leadingPull] = upDown(s[C::leadingPull], t, 0, 0.08, Curves::Linear, 0.40, 0.41, Curves::Linear);

    switch (kind) {
    case R::morph:
        f[C::surfaceFade] = tween(s[C::surfaceFade], t, 0.62, 0.70, 0);
        break;
    case R::droplet:
        f[C::surfaceFade] = tween(s[C::surfaceFade], t, 0.02, 0.12, 0);
        break;
    case R::group:
    case R::pinch:
        f[C::surfaceFade] = tween(s[C::surfaceFade], t, 0.19, 0.29, 0);
        break;
    }

    const bool lone = kind == R::droplet || kind == R::pinch;
    f[C::barItems] = lone ? tween(s[C::barItems], t, 0, 0.03, 0) : tween(s[C::barItems], t, 0.11, 0.20, 0);

    switch (kind) {
    case R::group:
        f[C::leadGlyph] = tween(s[C::leadGlyph], t, 0.30, 0.46, 1);
        break;
    case R::morph:
        f[C::leadGlyph] = tween(s[C::leadGlyph], t, 0, 0.02, 1);
        break;
    case R::droplet:
        f[C::leadGlyph] = tween(s[C::leadGlyph], t, 0.30, 0.50, 1);
        break;
    case R::pinch:
        f[C::leadGlyph] = tween(s[C::leadGlyph], t, 0.14, 0.30, 1);
        break;
    }

    if (kind == R::group) {
        f[C::actionsSwell] = upDown(s[C::actionsSwell], t, 0.27, 0.36, Curves::EaseOut, 0.36, 0.55, Curves::EaseInOut);
    } else {
        // The tween is over by 0.10 and morphBump stays 0 until 0.25, so the two parts never
        // overlap.
        f[C::actionsSwell] = tween(s[C::actionsSwell], t, 0, 0.10, 0) + (kind == R::morph ? morphBump(t) : 0);
    }

    if (kind == R::group || kind == R::pinch) {
        f[C::swell] = upDown(s[C::swell], t, 0.06, 0.16, Curves::EaseOut, 0.21, 0.32, Curves::EaseInOut);
    } else {
        f[C::swell] = tween(s[C::swell], t, 0, 0.10, 0);
    }

    switch (kind) {
    case R::group:
        // Copies a channel set earlier in this function, so actionsFade must come first. For a
        // morph, lift depends on actionsSwell in the same way.
        f[C::leadItem] = f[C::actionsFade];
        break;
    case R::morph:
        f[C::leadItem] = tween(s[C::leadItem], t, 0.61, 0.62, 1);
        break;
    case R::droplet:
    case R::pinch:
        f[C::leadItem] = tween(s[C::leadItem], t, 0, 0.02, 1);
        break;
    }

    f[C::paneGlyph] =
        kind == R::morph ? tween(s[C::paneGlyph], t, 0.33, 0.45, 1) : tween(s[C::paneGlyph], t, 0, 0.03, 0);
    f[C::lift] = kind == R::morph ? f[C::actionsSwell] : tween(s[C::lift], t, 0, 0.10, 0);

    switch (kind) {
    case R::group:
    case R::morph:
        f[C::travel] = tween(s[C::travel], t, 0, 0.05, 0);
        f[C::swellScale] = tween(s[C::swellScale], t, 0, 0.05, 1);
        f[C::itemScale] = tween(s[C::itemScale], t, 0, 0.05, 1);
        break;
    case R::droplet:
        // Unlike the tweens, travel and swellScale ignore s here and run on the droplet spring.
        // Travel starts at 0.25, a quarter of toField(), and swellScale waits at 0.25 until 0.31 s
        // before heading for 1.
        f[C::travel] = (1 - dropletAt(t) - 0.71 * dropletBump(t)) * 0.25;
        f[C::swellScale] = 0.25 + 0.75 * dropletAt(std::max(0.0, t - 0.31));
        // Goes to 0 although closed() holds 1. The value returns to 1 when the move is done, long
        // after barItems reached 0 at 0.03.
        f[C::itemScale] = tween(s[C::itemScale], t, 0, 0.05, 0);
        break;
    case R::pinch:
        // Starts at 0.46 of toField() with a scale of 0. Both follow the same spring, so the shift
        // runs out as the scale reaches 1.
        f[C::travel] = (1 - dropletAt(t)) * 0.46;
        f[C::swellScale] = dropletAt(t);
        f[C::itemScale] = tween(s[C::itemScale], t, 0, 0.05, 0);
        break;
    }
    return f;
}

} // namespace

SearchFrame SearchFrame::open() {
    SearchFrame f;
    // Channels not listed keep the value of a default SearchFrame. The two scales are 1 in the
    // closed frame as well, because 1 is their neutral value.
    for (C c :
         {C::growth, C::leadCollapse, C::surfaceFade, C::barItems, C::fieldContent, C::swellScale, C::itemScale}) {
        f[c] = 1;
    }
    return f;
}

SearchFrame SearchFrame::closed() {
    SearchFrame f;
    for (C c : {C::titleFade, C::actionsFade, C::leadGlyph, C::leadingFade, C::leadItem, C::swellScale, C::itemScale}) {
        f[c] = 1;
    }
    return f;
}

QRectF SearchOrigin::at(double t) const {
    return {from.left() + (to.left() - from.left()) * t, from.top() + (to.top() - from.top()) * t,
            from.width() + (to.width() - from.width()) * t, from.height() + (to.height() - from.height()) * t};
}

SearchOrigin SearchOrigin::withField(const QRectF &rect) const {
    SearchOrigin copy = *this;
    copy.field = rect;
    return copy;
}

// A signed distance between centres, positive when the field lies to the right; without a field
// there is no shift.
double SearchOrigin::toField() const { return field ? field->center().x() - from.center().x() : 0; }

SearchOrigin SearchOrigin::of(const QRectF &swell, const std::optional<QRectF> &lead,
                              const std::optional<QRectF> &leading) {
    SearchOrigin origin;
    if (leading) {
        const QPointF c = leading->center();
        origin.leading = QRectF(c.x() - kBarExtent / 2, c.y() - kBarExtent / 2, kBarExtent, kBarExtent);
    }
    // With no lead, from and to coincide, so at() is constant. The alone flag is what lets
    // searchReturnFor choose something other than group.
    if (!lead) {
        origin.from = origin.to = swell;
        origin.alone = true;
        return origin;
    }
    const double top = swell.top();
    const double bottom = swell.bottom();
    // The lead's side decides which end moves. With a swell from 100 to 300 and a lead starting at
    // 250, `to` spans 100 to 250 and `from` reaches kBarExtent further; a lead on the left mirrors
    // this.
    if (lead->center().x() >= swell.center().x()) {
        origin.from = QRectF(QPointF(swell.left(), top), QPointF(lead->left() + kBarExtent, bottom));
        origin.to = QRectF(QPointF(swell.left(), top), QPointF(lead->left(), bottom));
    } else {
        origin.from = QRectF(QPointF(lead->right() - kBarExtent, top), QPointF(swell.right(), bottom));
        origin.to = QRectF(QPointF(lead->right(), top), QPointF(swell.right(), bottom));
    }
    return origin;
}

SearchReturn searchReturnFor(const std::optional<SearchOrigin> &origin, bool compactBar) {
    if (!origin || !origin->alone) {
        return SearchReturn::group;
    }
    if (compactBar) {
        return origin->leading ? SearchReturn::pinch : SearchReturn::droplet;
    }
    return SearchReturn::morph;
}

SearchMove::SearchMove(bool opening, SearchReturn kind, SearchFrame start, std::optional<SpringSimulation> spring,
                       double delay)
    : opening_(opening), kind_(kind), start_(start), spring_(std::move(spring)), delay_(delay) {}

SearchMove SearchMove::resting(bool open) {
    // Without a spring growth is constant, but the channel windows still play until endTime(). A
    // resting move must therefore be read at time 0, where at() gives the start frame: a closed
    // one read at 0.36 would show actionsSwell at 1.
    return SearchMove(open, SearchReturn::group, open ? SearchFrame::open() : SearchFrame::closed(), std::nullopt, 0);
}

SearchMove SearchMove::from(const SearchMove &current, double t0, bool open, SearchReturn kind) {
    const SearchFrame start = current.at(t0);
    const double g = current.growthAt(t0);
    const double u = current.growthVelocityAt(t0);
    // The spring takes over both position and speed, so growth neither jumps nor kinks when a run
    // is reversed midway.
    SpringSimulation spring(springFor(open, kind), g, open ? 1 : 0, u);
    double delay = 0;
    // Only growth that was at rest is held back, letting the first fades lead. Growth still in
    // motion gets no delay, as a pause would stop it dead and lose the velocity just passed on.
    if (current.growthSettledAt(t0)) {
        if (open) {
            delay = 0.05;
        } else if (kind == SearchReturn::group || kind == SearchReturn::pinch) {
            delay = 0.04;
        }
    }
    return SearchMove(open, kind, start, spring, delay);
}

double SearchMove::endTime() const {
    if (opening_) {
        return 0.29;
    }
    switch (kind_) {
    case SearchReturn::group:
        return 0.55;
    case SearchReturn::morph:
        return 0.75;
    case SearchReturn::droplet:
        return 0.8;
    case SearchReturn::pinch:
        return 0.7;
    }
    return 0.55;
}

double SearchMove::growthAt(double t) const {
    if (!spring_) {
        return opening_ ? 1 : 0;
    }
    // With a delay of 0.05, t = 0.12 reads the spring at 0.07. Once the spring is done its exact
    // end is used, leaving no small remainder.
    const double s = std::max(0.0, t - delay_);
    return spring_->isDone(s) ? spring_->end() : spring_->x(s);
}

double SearchMove::growthVelocityAt(double t) const {
    if (!spring_ || t < delay_) {
        return 0;
    }
    const double s = t - delay_;
    return spring_->isDone(s) ? 0 : spring_->dx(s);
}

bool SearchMove::growthSettledAt(double t) const { return !spring_ || spring_->isDone(std::max(0.0, t - delay_)); }

// Both conditions are needed: endTime() covers the fixed windows, while the spring settles in its
// own time and may take longer.
bool SearchMove::isDoneAt(double t) const { return t >= endTime() && growthSettledAt(t); }

SearchFrame SearchMove::at(double t) const {
    if (isDoneAt(t)) {
        return opening_ ? SearchFrame::open() : SearchFrame::closed();
    }
    // Neither function sets growth, so it has to be added to the result here.
    SearchFrame f = opening_ ? openingAt(start_, t) : closingAt(start_, t, kind_);
    f[C::growth] = growthAt(t);
    return f;
}

SearchSwellTransform searchSwell(double width, double collapse, const std::optional<SearchOrigin> &origin,
                                 const SearchFrame &frame, double amount) {
    const double kept = width - collapse * frame[C::leadCollapse];
    // A full swell adds 16 px along the kept width, but at most a quarter of it, which applies
    // below 64 px. Width 400 less a collapse of 80 keeps 320, so k is 0.05 and an amount of 1
    // scales by 1.05. The test also avoids dividing by zero.
    const double k = kept > 0 ? std::min(0.25, 16 / kept) : 0.25;
    SearchSwellTransform out;
    out.scale = (1 + amount * k) * (origin ? frame[C::swellScale] : 1);
    out.dx = origin ? origin->toField() * frame[C::travel] : 0;
    return out;
}

QRectF liftedRect(const QRectF &rect, double x) {
    const double longest = std::max(rect.width(), rect.height());
    if (longest <= 0) {
        return rect;
    }
    // Scales both sides by one factor taken from the longer side: 320 by 48 with x = 1 becomes 336
    // by 50.4 about the same centre.
    const double s = 1 + x * std::min(0.25, 16 / longest);
    const QPointF c = rect.center();
    return {c.x() - rect.width() * s / 2, c.y() - rect.height() * s / 2, rect.width() * s, rect.height() * s};
}

QRectF searchPaneRect(const QRectF &start, const QRectF &field, const SearchFrame &frame) {
    const double g = frame[C::growth];
    const QRectF grown(start.left() + (field.left() - start.left()) * g, start.top() + (field.top() - start.top()) * g,
                       start.width() + (field.width() - start.width()) * g,
                       start.height() + (field.height() - start.height()) * g);
    // Growth is not clamped, so a value past 1 carries the pane beyond the field. Swell and lift
    // add up and are applied after growth, which makes their 16 px limit depend on the size
    // already reached.
    return liftedRect(grown, frame[C::swell] + frame[C::lift]);
}

double dropletAt(double t) {
    // Built on the first call and then shared, since its parameters never change; the result is
    // not clamped to 0..1.
    static const SpringSimulation droplet(kDropletSpring, 0, 1, 0);
    return droplet.x(t);
}

double morphBump(double t) {
    if (t <= 0.25) {
        return 0;
    }
    const double x = (t - 0.25) / 0.26;
    // The curve peaks where x is 1, at t = 0.51, with the value 0.8. Halfway there, at 0.38, it is
    // still only about 0.02, so the bump comes late and steeply.
    return 0.8 * std::pow(x, 18) * std::exp(18 * (1 - x));
}

double dropletBump(double t) {
    // A fractional power of a negative number is NaN, so times before 0 must not reach pow.
    if (t <= 0) {
        return 0;
    }
    const double x = t / 0.19;
    // Peaks at 1 when t = 0.19, where it takes the full 0.71 off the droplet's travel before the
    // 0.25 factor.
    return std::pow(x, 5.7) * std::exp(5.7 * (1 - x));
}

} // namespace veltrin::scaffold
