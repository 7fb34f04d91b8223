/*
 * Holds two sheet routes that dim or cover the route beneath them through a cover driver tied to
 * their own animation. For both, didChangePrevious() hands the driver the route below, and
 * dispose() and the destructor each take the cover off again. The side sheet turns the raw
 * animation value into a panel position and a scrim opacity, which QML reads as properties. The
 * form sheet leaves its motion to the alert base and adds a dismiss step that can veto closing.
 */
#include "veltrin/sheets/side_form_routes.h"

#include "veltrin/kit/motion.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/navigation/route_animation.h"

#include <algorithm>

namespace veltrin::sheets {

using navigation::RouteAnimation;

ModalSideSheetRoute::ModalSideSheetRoute(QQmlComponent *body, QColor backgroundColor, QColor barrierColor,
                                         QString barrierLabel, QObject *parent)
    : Route(Sheet, parent), body_(body), backgroundColor_(backgroundColor), barrierColor_(barrierColor),
      barrierLabel_(std::move(barrierLabel)) {
    withDragBack();
    animation()->setDurations(kOpenMs, kCloseMs);
    // Progress depends on both the animation value and the drag state, so either change has to
    // notify; the drag signal matters because it switches curves even while the value stands
    // still.
    connect(animation(), &RouteAnimation::valueChanged, this, &ModalSideSheetRoute::progressChanged);
    connect(this, &Route::draggingBackChanged, this, &ModalSideSheetRoute::progressChanged);
}

ModalSideSheetRoute::~ModalSideSheetRoute() { cover_.uncover(animation()); }

double ModalSideSheetRoute::progress() const {
    const double t = animation()->value();
    // While dragged, the raw value is used so the panel moves in step with the animation: 0.5 puts
    // it exactly half in.
    return draggingBack() ? t : kit::Curves::transform(kit::Curves::StandardDecelerate, t);
}

double ModalSideSheetRoute::barrierOpacity() const {
    return kit::cubicBezier(0.25, 0.1, 0.25, 1, animation()->value());
}

// A 1200 wide window gives 480; 800 would give 320 and is raised to 360, and 1600 would give 640
// and is cut to 560.
double ModalSideSheetRoute::widthFor(double windowWidth) { return std::clamp(windowWidth * 0.4, 360.0, 560.0); }

void ModalSideSheetRoute::dismiss() {
    if (navigation::Navigator *nav = navigator(); nav && isCurrent()) {
        nav->popRoute(this);
    }
}

navigation::TransitionFrame ModalSideSheetRoute::frame(const navigation::TransitionInputs &inputs) const {
    // The panel places itself by `progress`, also while dragged back.
    Q_UNUSED(inputs);
    navigation::TransitionFrame f;
    // Once popped, the sheet stops taking input while it closes.
    f.takesInput = !popped();
    return f;
}

void ModalSideSheetRoute::didChangePrevious(navigation::Route *previous) {
    Route::didChangePrevious(previous);
    cover_.coverPrevious(previous, animation());
}

void ModalSideSheetRoute::dispose() {
    cover_.uncover(animation());
    Route::dispose();
}

FormSheetRoute::FormSheetRoute(QQmlComponent *body, QColor backgroundColor, QColor barrierColor, QString barrierLabel,
                               QObject *parent)
    : AlertRoute(true, parent), body_(body), backgroundColor_(backgroundColor), barrierColor_(barrierColor),
      barrierLabel_(std::move(barrierLabel)), dismissHandler_(new DismissHandler(this)) {}

FormSheetRoute::~FormSheetRoute() { cover_.uncover(animation()); }

void FormSheetRoute::dismissSheet() {
    // A true result means the installed step has dealt with the tap, so the pop below must not
    // follow.
    if (dismissHandler_->run()) {
        return; // the form decides (and may keep the sheet where it is)
    }
    if (navigation::Navigator *nav = navigator(); nav && isCurrent()) {
        nav->maybePop();
    }
}

void FormSheetRoute::didChangePrevious(navigation::Route *previous) {
    AlertRoute::didChangePrevious(previous);
    cover_.coverPrevious(previous, animation());
}

void FormSheetRoute::dispose() {
    cover_.uncover(animation());
    AlertRoute::dispose();
}

} // namespace veltrin::sheets
