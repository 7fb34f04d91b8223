#pragma once

// What the page transitions draw for one route at one moment, as numbers:
// the shared-axis transition of the mobile page routes and the fade of the
// desktop ones, with the slide a drag back adds. A route's host item
// (route_host.h) applies them at paint time: slides are translations,
// fades are page-coloured covers drawn over the page (never an offscreen
// layer), the fill behind a page is one rectangle.

#include "veltrin/navigation/route_animation.h"

namespace veltrin::navigation {

// One animation as the transitions see it.
struct AnimationState {
    double value = 0;
    RouteAnimation::Status status = RouteAnimation::Dismissed;
    bool running() const { return status == RouteAnimation::Forward || status == RouteAnimation::Reverse; }
};

struct TransitionInputs {
    AnimationState animation;  // the route's own (t)
    AnimationState secondary;  // the route above's (s); dismissed when none
    bool belowSettled = false; // the route below fades itself
    bool userGesture = false;  // a drag back runs on the navigator
    bool draggingBack = false; // this route is being dragged back
    bool rightToLeft = false;
};

// The layers of one route from the bottom up, in fractions of its width
// and alphas of the page colour.
struct TransitionFrame {
    // The fill behind the page (not moved with it): alpha factor.
    double fillBehind = 0;
    // The outer slide (x, fraction of the width) and fade (opacity of
    // the page with an opaque page-coloured underlay).
    double outerX = 0;
    double outerOpacity = 1;
    // The page-coloured box under the page while the route above moves.
    bool secondaryBox = false;
    // The page's own page-coloured background (moves with the inner
    // slide).
    bool background = false;
    // The inner slide and fade (the page below a moving route; no
    // underlay).
    double innerX = 0;
    double innerOpacity = 1;
    // Whether the route takes pointer input (not while popping).
    bool takesInput = true;
    // The whole route's item opacity (the desktop fade), 1 otherwise.
    double itemOpacity = 1;
};

namespace shared_axis {
double fadeIn(double x);   // 0.15 .. 0.55 on ease-out cubic
double fadeOut(double x);  // 1 - min(1, x / 0.3)
double handBack(double x); // 1 - x / 0.3 below 0.2, then 0
double takeOver(double x); // 0 below 0.2, then fadeIn
} // namespace shared_axis

// The shared-axis transition (450 ms page routes): the arriving page slides
// in from a quarter of its width, the page below slides a quarter out, and
// they hand over at one fifth of the way.
TransitionFrame sharedAxisFrame(const TransitionInputs &in);
// The desktop page routes: a linear fade in with the route animation.
TransitionFrame desktopFadeFrame(const TransitionInputs &in);
// The slide a drag back adds: (1 - t) of the width in the back direction.
double dragBackSlide(const TransitionInputs &in);

} // namespace veltrin::navigation
