/*
 * Turns the progress of a route's own animation and of the one above it into the offsets,
 * opacities and flags for drawing one route at one moment. Nothing is stored, so equal inputs give
 * equal frames. The shared-axis frame takes its outer layer from the route's own value and its
 * inner layer from the secondary one, then mirrors both for right-to-left and adds the drag slide
 * last. The desktop frame fades, or slides while dragged.
 */
#include "veltrin/navigation/page_transition.h"

#include "veltrin/kit/motion.h"

#include <algorithm>

namespace veltrin::navigation {

namespace shared_axis {

double fadeIn(double x) {
    return curves::interval(
        0.15, 0.55, [](double t) { return kit::Curves::transform(kit::Curves::EaseOutCubic, t); }, x);
}

double fadeOut(double x) { return 1 - std::min(1.0, std::max(0.0, x) / 0.3); }

// Just below 0.2 this is still about 0.33, then it drops to 0 at the very point where takeOver
// starts to show the other page.
double handBack(double x) {
    if (x <= 0) {
        return 1;
    }
    if (x >= 1) {
        return 0;
    }
    return x < 0.2 ? 1 - x / 0.3 : 0;
}

double takeOver(double x) {
    if (x >= 1) {
        return 1;
    }
    return x < 0.2 ? 0 : fadeIn(x);
}

} // namespace shared_axis

namespace {

bool arriving(const AnimationState &a) {
    return a.status == RouteAnimation::Forward || a.status == RouteAnimation::Dismissed;
}

} // namespace

TransitionFrame sharedAxisFrame(const TransitionInputs &input) {
    using namespace shared_axis;
    // The copy can be frozen for a drag while `input` keeps the real progress, which dragBackSlide
    // reads at the end.
    TransitionInputs in = input;
    if (in.draggingBack) {
        // The shared-axis motion stands still; only the drag slide moves.
        in.animation = {1, RouteAnimation::Completed};
        in.secondary = {0, RouteAnimation::Dismissed};
    }
    TransitionFrame f;
    const double t = in.animation.value;
    // Outer: the route's own animation.
    if (arriving(in.animation)) {
        f.outerX = 0.25 * (1 - curves::emphasized(t));
        f.outerOpacity = takeOver(t);
        if (in.animation.running() && !in.belowSettled) {
            f.fillBehind = 1 - fadeOut(t);
        }
    } else {
        // Completed lands in this branch too: t = 1 gives u = 0, so handBack returns full opacity
        // and input stays on.
        const double u = 1 - t;
        f.outerX = 0.25 * curves::emphasized(u);
        f.outerOpacity = handBack(u);
        f.takesInput = in.animation.status != RouteAnimation::Reverse;
        if (in.animation.running() && !in.belowSettled) {
            f.fillBehind = 1 - fadeIn(u);
        }
    }
    f.secondaryBox = in.secondary.running();
    f.background = !input.draggingBack;
    // Inner: driven by 1 - s; its departing side runs while s runs
    // forward or rests at 0.
    const double s = in.secondary.value;
    const bool sDeparting =
        in.secondary.status == RouteAnimation::Forward || in.secondary.status == RouteAnimation::Dismissed;
    if (sDeparting) {
        // Under a gesture the motion is linear in s: s = 0.4 gives a slide of -0.1 and an opacity
        // of 0.6.
        f.innerX = -0.25 * (in.userGesture ? s : curves::emphasized(s));
        f.innerOpacity = in.userGesture ? 1 - s : fadeOut(s);
    } else {
        const double v = 1 - s;
        f.innerX = -0.25 * (1 - (in.userGesture ? v : curves::emphasized(v)));
        f.innerOpacity = in.userGesture ? v : fadeIn(v);
    }
    // Mirror before adding the drag slide, which already carries its own sign; the other order
    // would flip it twice.
    if (in.rightToLeft) {
        f.outerX = -f.outerX;
        f.innerX = -f.innerX;
    }
    f.outerX += dragBackSlide(input);
    return f;
}

TransitionFrame desktopFadeFrame(const TransitionInputs &in) {
    TransitionFrame f;
    if (in.draggingBack) {
        f.outerX = dragBackSlide(in);
    } else {
        f.itemOpacity = in.animation.value;
    }
    f.takesInput = in.animation.status != RouteAnimation::Reverse || in.draggingBack;
    return f;
}

double dragBackSlide(const TransitionInputs &in) {
    if (!in.draggingBack) {
        return 0;
    }
    const double x = 1 - in.animation.value;
    return in.rightToLeft ? -x : x;
}

} // namespace veltrin::navigation
