/*
 * Computes a popup's morph for one moment from rectangles and elapsed seconds, keeping no state
 * between calls but the constant springs, built on first use. While opening, one spring value
 * drives position, size and snapshot together, with short pulses added on top. The return starts
 * from the given opening state, if any, so a popup closed halfway flows back from the frame,
 * radius and content opacity it had reached.
 */
#include "veltrin/overlays/popup_morph_geometry.h"

#include "veltrin/kit/motion.h"
#include "veltrin/ui/simulation.h"

#include <algorithm>
#include <cmath>

namespace veltrin::overlays::morph {

namespace {

double lerp(double a, double b, double t) { return a + (b - a) * t; }
QPointF lerp(QPointF a, QPointF b, double t) { return a + (b - a) * t; }
double sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
QRectF centred(QPointF centre, double w, double h) { return {centre.x() - w / 2, centre.y() - h / 2, w, h}; }
double shortest(const QRectF &r) { return std::min(r.width(), r.height()); }
double longest(const QRectF &r) { return std::max(r.width(), r.height()); }
// Clamps first, so callers may pass times before the start or past the end: returnOf's (x - 0.4) /
// 0.1 is negative until 0.4 s.
double ease(kit::Curves::Curve c, double t) { return kit::Curves::transform(c, std::clamp(t, 0.0, 1.0)); }

} // namespace

// The guard also keeps std::pow from a negative base, which gives NaN for fractional k.
double pulse(double m, double k) { return m <= 0 ? 0 : std::pow(m, k) * std::exp(k * (1 - m)); }

double openSpring(double t) {
    static const SpringSimulation s({1, 400, 30.16}, 0, 1, 0);
    return s.x(t);
}

double cornerSpring(double t) {
    static const SpringSimulation s({1, 324, 27}, 1, 0, 0);
    return s.x(t);
}

double dropletSpring(double t) {
    static const SpringSimulation s(kDropletSpring, 0, 1, 0);
    return s.x(t);
}

Opening openingOf(const QRectF &anchor, const QRectF &target, double t, bool snapshot) {
    const double a = openSpring(t);
    // Scales the frame to start at 0.41 of the anchor's shorter side: a 40 by 40 anchor and a 200
    // wide target give 16.4 / 200 = 0.082.
    const double c = target.width() > 0 ? lerp(0.41 * shortest(anchor) / target.width(), 1, a) : 1;
    const double dy = target.center().y() - anchor.center().y();
    // A kick along the direction of travel, largest at 98 ms: for dy = 100 it peaks at 23 + 12.4 =
    // 35.4.
    const double g =
        snapshot ? sign(dy) * (std::min(std::abs(dy) / 30, 1.0) * 23 + std::abs(dy) * 0.124) * pulse(t / 0.098, 3.3)
                 : 0;
    const QPointF centre = lerp(anchor.center(), target.center(), a) + QPointF(0, g);
    // Starts at the target's width, so the frame begins square and stretches to its real height.
    const double tall = lerp(target.width(), target.height(), a);
    Opening o;
    o.frame = centred(centre, std::max(target.width() * c, 0.0), std::max(tall * c, 0.0));
    o.progress = a;
    const double m = cornerSpring(std::max(t - 0.07, 0.0));
    // Half of `tall` makes the first shape a circle: at width 200, min(100, 96 + 24) is 100.
    // Scaling by c keeps the radius in proportion to the frame.
    o.radius = std::max(std::min(tall / 2, target.width() * 0.48 * m + kSettledRadius) * c, 0.0);
    if (snapshot) {
        const double k = lerp(1, 0.25, a);
        // Room for half the quarter-size snapshot, the neck and 8 more: 5 + 28 + 8 = 41 for a 40
        // wide square anchor.
        const double inset = longest(anchor) * 0.25 / 2 + kNeck + 8;
        const QRectF deflated = target.adjusted(inset, inset, -inset, -inset);
        QPointF aim = target.center();
        // std::clamp needs low <= high, so a target too small to deflate keeps its centre as the
        // aim.
        if (!deflated.isEmpty()) {
            const QPointF near = lerp(anchor.center(), target.center(), 0.25);
            aim = QPointF(std::clamp(near.x(), deflated.left(), deflated.right()),
                          std::clamp(near.y(), deflated.top(), deflated.bottom()));
        }
        o.source = centred(lerp(anchor.center(), aim, a), anchor.width() * k, anchor.height() * k);
    }
    return o;
}

double openingBlur(double p, double t) {
    const double fade = 4 * (1 - p);
    const double beat = 1.9 * pulse(t / 0.069, 2.1);
    // Adding squares keeps the blur positive even when p passes 1.
    return std::sqrt(fade * fade + beat * beat);
}

Return returnOf(const QRectF &anchor, const QRectF &card, double x, const std::optional<Opening> &from) {
    using C = kit::Curves;
    const QRectF b = from ? from->frame : card;
    const double r0 = from ? from->radius : kSettledRadius;
    const QRectF s0 = from && from->source ? *from->source
                                           : centred(lerp(anchor.center(), b.center(), 0.25), anchor.width() * 0.25,
                                                     anchor.height() * 0.25);
    // Stays 0 until 0.4 s and reaches 1 at 0.5 s, which pulls dd to exactly 1 and ends both pulses
    // by kDismissSeconds, wherever the spring stands.
    const double settle = ease(C::EaseIn, (x - 0.4) / 0.1);
    const double d = dropletSpring(x);
    const double dd = d + (1 - d) * settle;
    const double dy = b.center().y() - anchor.center().y();
    const double frameDrop = sign(dy) * std::min(std::abs(dy) * 0.21, 22.0) * pulse(x / 0.072, 2.4) * (1 - settle);
    const double sourceDrop = sign(dy) * std::min(std::abs(dy) * 0.25, 19.0) * pulse(x / 0.176, 4.9) * (1 - settle);
    const double big = std::max(b.width(), b.height());
    const double q = lerp(1, big > 0 ? 0.41 * shortest(anchor) / big : 1, dd);
    Return r;
    // At dd = 1 the height equals the width and the radius is half of it, so the card ends as a
    // circle on the anchor's centre.
    r.frame = centred(lerp(b.center(), anchor.center(), dd) + QPointF(0, frameDrop), std::max(b.width() * q, 0.0),
                      std::max(lerp(b.height(), b.width(), dd) * q, 0.0));
    r.radius = std::max(lerp(r0, b.width() / 2, dd) * q, 0.0);
    // The pulse is subtracted here but added to the frame, so the two first move apart.
    r.source = centred(lerp(s0.center(), anchor.center(), dd) - QPointF(0, sourceDrop),
                       lerp(s0.width(), anchor.width(), dd), lerp(s0.height(), anchor.height(), dd));
    const double u = C::interval(0.6, 0.9, C::EaseInOut, x / kDismissSeconds);
    r.neck = std::min(x / 0.05, 1.0) * kNeck * (1 - u);
    // The spring may pass 1, an opacity may not. A popup closed at progress 0.6 fades from 0.6.
    const double opened = from ? std::clamp(from->progress, 0.0, 1.0) : 1.0;
    r.contentOpacity = opened * (1 - ease(C::EaseOut, x / 0.1));
    r.glass = std::clamp(1 - d, 0.0, 1.0);
    // The plain "ease" curve (0.25, 0.1, 0.25, 1).
    r.sourceOpacity = lerp(0.2, 1, kit::cubicBezier(0.25, 0.1, 0.25, 1, std::clamp(x / 0.47, 0.0, 1.0)));
    r.droplet = dd;
    r.blur = (1 - r.contentOpacity) * 8;
    return r;
}

Fade fadeOf(double q) {
    const double e = kit::Curves::transform(kit::Curves::EaseOut, std::clamp(q, 0.0, 1.0));
    return {1 - e, lerp(1, 0.8, e)};
}

} // namespace veltrin::overlays::morph
