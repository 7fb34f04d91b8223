/*
 * Turns a picture and an entrance time into drawable data. Poses are computed afresh from t:
 * phase() cuts a window out of t and eases it, and the result blends a starting value into the
 * resting one, so poses keep no state and can be asked for at any t in any order. Glyphs differ:
 * they are built on first request and kept in a locked table for later ones. Pictures index fixed
 * tables directly, so callers must pass a valid enumerator.
 */
#include "veltrin/lists/illustration_art.h"

#include "veltrin/kit/motion.h"

#include <QMutex>
#include <array>
#include <cmath>

namespace veltrin::lists {

using kit::Curves;
using kit::GlyphBox;
using kit::GlyphCircle;
using kit::GlyphLink;
using kit::GlyphOval;
using kit::GlyphPath;
using kit::GlyphPolyline;
using kit::GlyphRole;
using kit::GlyphShapePtr;
using kit::GlyphVertex;

double easeOutBack(double x) { return Curves::transform(Curves::EaseOutBack, x); }
double easeOutCubic(double x) { return Curves::transform(Curves::EaseOutCubic, x); }
double easeInOutCubic(double x) { return Curves::transform(Curves::EaseInOutCubic, x); }

double elasticOut(double x, double period) {
    // Like every curve, exact at its ends.
    if (x <= 0 || x >= 1)
        return std::clamp(x, 0.0, 1.0);
    // At x = 1 the decaying factor is still 2^-10, about 0.001, so the formula alone would miss
    // the end; the early return above makes it exact. In between, the value swings past 1 and
    // back.
    return std::pow(2.0, -10 * x) * std::sin((x - period / 4) * 2 * M_PI / period) + 1;
}

namespace {
double elastic06(double x) { return elasticOut(x, 0.6); }
double elastic05(double x) { return elasticOut(x, 0.5); }
// k is not limited to 0..1: an overshooting curve carries the result past v before it settles.
double lerp(double u, double v, double k) { return u + (v - u) * k; }
} // namespace

// Clamps the time before easing, not after, so an overshoot of the curve survives. For example, t
// = 0.3 in 0.2..0.6 gives x = 0.25; before the window x is 0 and after it 1. start must be less
// than end, as their difference is the divisor.
double phase(double t, double start, double end, double (*curve)(double)) {
    const double x = std::clamp((t - start) / (end - start), 0.0, 1.0);
    return curve ? curve(x) : x;
}

IllustrationPoses poseAt(Entrance entrance, double t) {
    IllustrationPoses p;
    switch (entrance) {
    case Illustrations::Spin: {
        const double h = phase(t, 0.08, 0.75, easeOutBack);
        const double f = phase(t, 0, 0.65, easeOutBack);
        p.halo = {1, 1, lerp(0.6, 1, h), (1 - h) * (-M_PI / 3)};
        p.front = {1, 1, lerp(0.6, 1, f), (1 - f) * (-M_PI / 3)};
        // The growth ends at 0.55, where the sine bump begins; the bump peaks at t = 0.7 with
        // scale 1.08 and has faded out at 0.85, so the two parts do not overlap.
        p.glyph = {phase(t, 0.1, 0.3), phase(t, 0.2, 0.6, easeInOutCubic), 0,
                   lerp(0.5, 1, phase(t, 0.1, 0.55, easeOutBack)) + 0.08 * std::sin(M_PI * phase(t, 0.55, 0.85))};
        break;
    }
    case Illustrations::Morph: {
        const double m1 = phase(t, 0.15, 0.8, easeInOutCubic);
        const double m2 = phase(t, 0.05, 0.65, easeInOutCubic);
        const double q = phase(t, 0.2, 0.6, easeOutBack);
        p.halo = {1, m1, lerp(0.5, 1, phase(t, 0.15, 0.65, easeOutBack)), (1 - m1) * M_PI / 2};
        p.front = {1, m2, lerp(0.5, 1, phase(t, 0.05, 0.55, easeOutBack)), (1 - m2) * M_PI / 2};
        p.glyph = {phase(t, 0.2, 0.35), phase(t, 0.3, 0.7, easeInOutCubic), (1 - q) * 0.14, lerp(0.8, 1, q)};
        break;
    }
    case Illustrations::Orbit: {
        const double d = phase(t, 0.2, 0.75, easeOutCubic);
        // The canvas draws the halo at 0.84 of the side and the front at 0.72; 0.84 * 6/7 = 0.72,
        // so the halo grows out from the front's resting size. The three numbers belong together.
        p.halo = {d, 1, lerp(6.0 / 7.0, 1, d), 0};
        p.front = {1, 1, lerp(0.3, 1, phase(t, 0, 0.6, elastic06)), 0};
        p.glyph = {phase(t, 0.15, 0.25), phase(t, 0.3, 0.7, easeInOutCubic), 0, phase(t, 0.15, 0.7, elastic05)};
        break;
    }
    }
    return p;
}

AccentPose accentAt(Entrance entrance, int i, double t) {
    AccentPose a;
    switch (entrance) {
    case Illustrations::Spin: {
        // Accents start at 0.4, 0.48 and 0.56, and the last ends at 0.91, which leaves all three
        // at rest by t = 1.
        const double start = 0.4 + 0.08 * i;
        const double x = phase(t, start, start + 0.35, easeOutBack);
        a = {lerp(0.7, 1, x), 0, x, (1 - x) * (-M_PI / 4)};
        break;
    }
    case Illustrations::Morph: {
        // Reversed order: accent 2 starts first at 0.45 and accent 0 last at 0.59, ending at 0.89.
        const double start = 0.45 + 0.07 * (2 - i);
        const double x = phase(t, start, start + 0.3, easeOutBack);
        a = {1, 0, x, (1 - x) * (-M_PI / 2)};
        break;
    }
    case Illustrations::Orbit: {
        const double start = 0.3 + 0.1 * i;
        const double x = phase(t, start, start + 0.3, easeOutBack);
        const double g = phase(t, start, start + 0.4, easeOutCubic);
        // Position and turn use g, which does not overshoot, so the accent sweeps 126 degrees into
        // its place without swinging past it; the scale uses x and does overshoot.
        a = {lerp(0.55, 1, g), -0.7 * M_PI * (1 - g), x, (1 - g) * (-M_PI / 2)};
        break;
    }
    }
    return a;
}

ShapeKind backdropOf(Illustration illustration) {
    // Positional: entry n belongs to the enumerator with value n. The array length follows the
    // enumeration, but a missing entry would still compile and be filled with the ShapeKind of
    // value 0, so a new picture needs its entry here.
    static constexpr std::array<ShapeKind, kIllustrationCount> kinds = {
        ShapeKind::cookie12,  ShapeKind::cookie9,   ShapeKind::sunny,     ShapeKind::cookie7,   ShapeKind::cookie6,
        ShapeKind::clover8,   ShapeKind::cookie4,   ShapeKind::softBurst, ShapeKind::puffy,     ShapeKind::pentagon,
        ShapeKind::gem,       ShapeKind::clamShell, ShapeKind::cookie7,   ShapeKind::verySunny, ShapeKind::puffyDiamond,
        ShapeKind::softBurst, ShapeKind::flower,
    };
    return kinds[size_t(illustration)];
}

bool usesErrorPalette(Illustration illustration) { return illustration == Illustrations::Error; }

namespace {

constexpr auto L = GlyphRole::Line;
constexpr auto B = GlyphRole::Body;
constexpr auto D = GlyphRole::Detail;

GlyphShapePtr box(GlyphRole role, double l, double t, double r, double b, double radius) {
    return std::make_shared<GlyphBox>(role, false, l, t, r, b, radius);
}
GlyphShapePtr circle(GlyphRole role, bool filled, double cx, double cy, double radius) {
    return std::make_shared<GlyphCircle>(role, filled, cx, cy, radius);
}
GlyphShapePtr line(GlyphRole role, std::vector<GlyphVertex> vertices, bool closed = false) {
    return std::make_shared<GlyphPolyline>(role, false, std::move(vertices), closed);
}
GlyphShapePtr path(GlyphRole role, const char *data) {
    return std::make_shared<GlyphPath>(role, false, QString::fromLatin1(data));
}

std::vector<GlyphShapePtr> clockShapes() {
    return {circle(B, false, 12, 12, 8.8), line(D, {{12, 7.2}, {12, 12, 0.6}, {15.2, 14}})};
}

kit::Glyph *makeGlyph(Illustration illustration) {
    using I = Illustrations;
    std::vector<GlyphShapePtr> s;
    bool mirrors = false;
    switch (illustration) {
    case I::Data:
        s = {box(B, 3, 3.5, 21, 8.5, 1.8), box(B, 4.5, 10.8, 19.5, 20.5, 2.2), line(D, {{10, 14.2}, {14, 14.2}})};
        break;
    case I::Logs:
        s = {box(B, 3, 4.5, 21, 19.5, 3.5), line(D, {{7.3, 9.3}, {9.9, 11.9, 0.4}, {7.3, 14.5}}),
             line(D, {{12.2, 14.5}, {16.2, 14.5}})};
        break;
    case I::Proxies:
        s = {circle(B, false, 12, 12, 8.8), std::make_shared<GlyphOval>(D, false, 8.2, 3.2, 15.8, 20.8),
             line(D, {{3.2, 12}, {20.8, 12}})};
        break;
    case I::Profile:
        s = {line(B, {{5, 3, 2.5}, {13.5, 3, 1}, {19, 8.5, 1}, {19, 21, 2.5}, {5, 21, 2.5}}, true),
             line(D, {{13.5, 3.2}, {13.5, 8.5, 1.5}, {18.8, 8.5}}), line(D, {{8.5, 12.5}, {15.5, 12.5}}),
             line(D, {{8.5, 16}, {13, 16}})};
        break;
    case I::Scripts:
        s = {line(L, {{7.5, 7.5}, {3, 12, 0.5}, {7.5, 16.5}}), line(L, {{16.5, 7.5}, {21, 12, 0.5}, {16.5, 16.5}}),
             line(L, {{13.8, 5}, {10.2, 19}})};
        break;
    case I::Rules:
        s = {box(B, 3, 4, 21, 20, 3)};
        for (const double y : {8.0, 12.0, 16.0}) {
            s.push_back(circle(D, true, 7, y, 1.1));
            s.push_back(line(D, {{10.8, y}, {17.2, y}}));
        }
        mirrors = true;
        break;
    case I::Connections:
        // Each link repeats the centres of two circles and their radius 2.4, so a moved or resized
        // node has to be changed in both places.
        s = {circle(B, false, 12, 5.2, 2.4),
             circle(B, false, 5.2, 17.6, 2.4),
             circle(B, false, 18.8, 17.6, 2.4),
             std::make_shared<GlyphLink>(L, false, QPointF(12, 5.2), QPointF(5.2, 17.6), 2.4),
             std::make_shared<GlyphLink>(L, false, QPointF(12, 5.2), QPointF(18.8, 17.6), 2.4),
             std::make_shared<GlyphLink>(L, false, QPointF(5.2, 17.6), QPointF(18.8, 17.6), 2.4)};
        break;
    case I::Requests:
    case I::Ntp:
        s = clockShapes();
        break;
    case I::Dns:
        s = {box(B, 3.5, 3.5, 20.5, 10.5, 2.5), box(B, 3.5, 13.5, 20.5, 20.5, 2.5), circle(D, true, 7.2, 7, 1.1),
             circle(D, true, 7.2, 17, 1.1)};
        break;
    case I::Sniffer:
        s = {path(B, "M3.01 11.32A10.08 10.08 0 0 1 20.99 11.32A1.5 1.5 0 0 1 20.99 12.68A10.08 10.08 0 0 1 3.01 "
                     "12.68A1.5 1.5 0 0 1 3.01 11.32Z"),
             circle(D, false, 12, 12, 2.8)};
        break;
    case I::Tun:
        s = {line(B, {{12, 2.9, 1.5}, {19.6, 5.5, 2}, {19.6, 12.5, 5}, {12, 21.1, 2.5}, {4.4, 12.5, 5}, {4.4, 5.5, 2}},
                  true),
             circle(D, true, 12, 10.2, 1.6), line(D, {{12, 11}, {12, 14.6}})};
        break;
    case I::Wifi:
        // Both arcs belong to circles around (12, 19.9), which makes them concentric; changing a
        // radius means recomputing its end points.
        s = {path(L, "M3.32 9.56 A13.5 13.5 0 0 1 20.68 9.56"), path(L, "M6.54 13.39 A8.5 8.5 0 0 1 17.46 13.39"),
             circle(L, true, 12, 18.6, 1.7)};
        break;
    case I::Icons:
        s = {box(B, 3, 3, 21, 21, 5),
             line(D, {{5.6, 16.8}, {9.6, 12.8, 0.8}, {12.8, 16, 0.8}, {14.6, 14.2, 0.8}, {18.4, 18}}),
             circle(D, true, 15.2, 8.8, 1.5)};
        break;
    case I::Fonts:
        s = {line(L, {{5.2, 19.6}, {12, 4.4, 0.6}, {18.8, 19.6}}), line(L, {{7.7, 14}, {16.3, 14}})};
        break;
    case I::Error:
        s = {circle(B, false, 12, 12, 8.8), line(D, {{12, 7.3}, {12, 12.2}}), circle(D, true, 12, 16.5, 1.4)};
        break;
    case I::Search:
        // The handle starts on the rim: 10.3 + 6.9 / sqrt(2) = 15.18 on both axes.
        s = {circle(L, false, 10.3, 10.3, 6.9), line(L, {{15.18, 15.18}, {20.6, 20.6}})};
        break;
    }
    return new kit::Glyph(std::move(s), mirrors);
}

} // namespace

kit::GlyphPtr glyphOf(Illustration illustration) {
    static QMutex mutex;
    static std::array<kit::GlyphPtr, kIllustrationCount> made;
    // The lock spans the check, the build and the copy of the pointer, so two threads asking for
    // one picture get the same object.
    const QMutexLocker lock(&mutex);
    kit::GlyphPtr &slot = made[size_t(illustration)];
    if (!slot)
        slot.reset(makeGlyph(illustration));
    return slot;
}

} // namespace veltrin::lists
