#pragma once

// The geometry of a popup growing out of its anchor and flowing back into
// it, as pure functions of the anchor, the popup's rectangle and the time
// since the motion began: the card's frame and corner radius, the
// anchor's snapshot rectangle, the content's opacity and blur. The morph
// item (popup_morph.h) draws what these give every frame.

#include <QPointF>
#include <QRectF>
#include <optional>

namespace veltrin::overlays::morph {

inline constexpr double kOpenSeconds = 0.45;   // the opening's time base
inline constexpr double kDismissSeconds = 0.5; // the return into the anchor
inline constexpr double kNeck = 28;            // the goo bridge's blend width
inline constexpr double kSettledRadius = 24;   // the open card's corners

// pulse(m; k) = m^k e^(k (1 - m)): rises from 0, peaks at 1 when m = 1.
double pulse(double m, double k);
// The springs of the motion, sampled at `t` seconds.
double openSpring(double t);    // 0 -> 1, stiffness 400, damping 30.16
double cornerSpring(double t);  // 1 -> 0, stiffness 324, damping 27
double dropletSpring(double t); // 0 -> 1, the shared droplet spring

struct Opening {
    std::optional<QRectF> source; // the snapshot's rectangle (with a snapshot)
    QRectF frame;
    double progress = 0; // the raw spring value (may pass 1)
    double radius = 0;
};

// The popup opening into `target` from `anchor` at `t` seconds.
Opening openingOf(const QRectF &anchor, const QRectF &target, double t, bool snapshot);

// The content's blur while opening (sigma) at progress p and time t.
double openingBlur(double p, double t);

struct Return {
    QRectF frame;
    QRectF source;
    double radius = 0;
    double neck = 0;           // the bridge's blend width
    double contentOpacity = 0; // J
    double glass = 0;          // G: how much of the card is still glass
    double sourceOpacity = 0;
    double droplet = 0; // d' (settled towards 1)
    double blur = 0;
};

// The card `card` flowing back into `anchor`, `x` seconds into the
// closing; `from` is the opening state when the popup was still opening
// at the pop.
Return returnOf(const QRectF &anchor, const QRectF &card, double x, const std::optional<Opening> &from);

// A closing without snapshot: the popup shrinks to 80 % about the anchor's
// centre while it fades. q is the closing's progress (0..1).
struct Fade {
    double opacity = 1;
    double scale = 1;
};
Fade fadeOf(double q);

} // namespace veltrin::overlays::morph
