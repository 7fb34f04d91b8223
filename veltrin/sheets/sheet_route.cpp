/*
 * Drives a snap sheet's presentation, the cover of the route below it and the ways it closes. One
 * animation value, 1 when fully presented and 0 when gone, carries the motion; springs move it,
 * the model sets it during a drag, and the route below reads it through its cover. A close request
 * goes to the dismiss handler first and reaches the navigator only when no handler is callable.
 * The release velocity is kept in a field on the way, since the exit starts in a call that takes
 * no arguments.
 */
#include "veltrin/sheets/sheet_route.h"

#include "veltrin/navigation/navigator.h"
#include "veltrin/navigation/route_animation.h"
#include "veltrin/sheets/sheet_scroll.h"

#include <QQmlContext>
#include <QQmlEngine>

namespace veltrin::sheets {

using navigation::Route;
using navigation::RouteAnimation;

SheetCover *SheetCover::of(Route *route) {
    if (!route) {
        return nullptr;
    }
    // The direct child found here is the only record of the cover, which is what keeps it to one
    // per route.
    if (auto *cover = route->findChild<SheetCover *>(QString(), Qt::FindDirectChildrenOnly)) {
        return cover;
    }
    return new SheetCover(route);
}

void SheetCover::follow(RouteAnimation *animation) {
    if (animation == following_) {
        return;
    }
    if (following_) {
        disconnect(following_, nullptr, this, nullptr);
    }
    following_ = animation;
    if (following_) {
        connect(following_, &RouteAnimation::valueChanged, this, &SheetCover::valueChanged);
        connect(following_, &RouteAnimation::statusChanged, this, &SheetCover::statusChanged);
        // QPointers are already cleared when destroyed is emitted, so readers woken here get value
        // 0 and not moving.
        connect(following_, &QObject::destroyed, this, [this] {
            emit valueChanged();
            emit statusChanged();
        });
    }
    // A new source can make the value jump although neither animation changed, so both signals are
    // sent by hand.
    emit valueChanged();
    emit statusChanged();
}

void CoverDriver::coverPrevious(Route *previous, RouteAnimation *own) {
    // Releases the old cover first: when the route below changes from A to B, A must not go on
    // following this sheet.
    uncover(own);
    if (previous) {
        cover_ = SheetCover::of(previous);
        cover_->follow(own);
    }
}

void CoverDriver::uncover(RouteAnimation *own) {
    if (cover_ && cover_->following() == own) {
        cover_->follow(nullptr);
    }
    cover_ = nullptr;
}

void DismissHandler::setHandler(const QJSValue &handler) {
    if (handler.strictlyEquals(handler_)) {
        return;
    }
    handler_ = handler;
    emit handlerChanged();
}

bool DismissHandler::run() {
    if (!handler_.isCallable()) {
        return false;
    }
    // Calls a copy, because the handler may clear or replace handler_ while it runs.
    QJSValue handler = handler_;
    handler.call();
    return true;
}

// Members are built in the order the class declares them, so the scroll source receives a finished
// model. The initialisers read options_, as the parameter has been moved from by then.
SnapSheetRoute::SnapSheetRoute(QQmlComponent *body, SnapSheetOptions options, QObject *parent)
    : Route(Sheet, parent), body_(body), options_(std::move(options)),
      model_(new SheetModel(this, options_.detents, options_.fitsContent, this)),
      scrollSource_(new SheetScrollSource(model_, options_.initialScrollOffset, this)),
      dismissHandler_(new DismissHandler(this)) {
    connect(animation(), &RouteAnimation::valueChanged, model_, &SheetModel::syncLift);
    connect(animation(), &RouteAnimation::statusChanged, this, [this] {
        // The route started closing: a running settle holds where it is.
        if (animation()->status() == RouteAnimation::Reverse) {
            model_->stop();
        }
    });
}

// Repeats the release for a route destroyed without dispose(); after dispose() the cover pointer
// is null and nothing happens.
SnapSheetRoute::~SnapSheetRoute() { cover_.uncover(animation()); }

void SnapSheetRoute::install(navigation::Navigator *navigator) {
    Route::install(navigator);
    if (navigator && navigator->window()) {
        model_->setClock(AnimationClock::of(navigator->window()));
    }
}

void SnapSheetRoute::dispose() {
    cover_.uncover(animation());
    model_->setClock(nullptr);
    Route::dispose();
}

double SnapSheetRoute::presentation() const { return animation()->value(); }

bool SnapSheetRoute::closing() const { return animation()->status() == RouteAnimation::Reverse; }

void SnapSheetRoute::dragPresentation(double value) { animation()->setValue(value); }

void SnapSheetRoute::present(double target, double velocity) {
    const double p = animation()->value();
    const auto [ratio, start] = sheetLaunch(false, target - p, velocity);
    // The spring starts at its distance from the target: from 0.7, closing starts at 0.7 and
    // opening at -0.3. Equal values count as Forward, so restoring a sheet already at 1 isn't
    // reported as closing.
    animation()->runPath(
        std::make_shared<SheetSpring>(target, ratio, p - target, start, SheetSpring::Tolerance{0.001, 0.02}),
        target >= p ? RouteAnimation::Forward : RouteAnimation::Reverse);
}

void SnapSheetRoute::restorePresentation(double velocity) { present(1, velocity); }

void SnapSheetRoute::runEntrance() { present(1, 0); }

void SnapSheetRoute::runExit() {
    const double velocity = std::exchange(closeVelocity_, 0);
    present(0, velocity);
}

void SnapSheetRoute::closeSheet(double velocity) {
    // A close that is refused leaves the sheet fully presented.
    restorePresentation(0);
    // Must be set before dismiss(), since runExit() takes the velocity from here.
    closeVelocity_ = velocity;
    // Clears a velocity no exit has used, so a later plain close doesn't start with an old fling.
    navigation::afterFrame(navigator() ? navigator()->window() : nullptr, this, [this] { closeVelocity_ = 0; });
    dismiss();
}

void SnapSheetRoute::dismiss() {
    if (dismissHandler_->run()) {
        return;
    }
    // maybePop() is given no route, so only the current one may ask; otherwise the request would
    // concern the route above.
    if (navigation::Navigator *nav = navigator(); nav && isCurrent()) {
        nav->maybePop();
    }
}

navigation::TransitionFrame SnapSheetRoute::frame(const navigation::TransitionInputs &inputs) const {
    // The sheet's view draws its own barrier and motion; no input while it
    // closes.
    Q_UNUSED(inputs);
    navigation::TransitionFrame f;
    f.takesInput = !popped();
    return f;
}

void SnapSheetRoute::didChangeNext(Route *next) {
    Route::didChangeNext(next);
    // The cast gives null both for no route and for one of another kind, so either clears
    // coveredBy_.
    Route *covering = qobject_cast<SnapSheetRoute *>(next);
    if (covering != coveredBy_) {
        coveredBy_ = covering;
        emit coveredByChanged();
    }
}

void SnapSheetRoute::didChangePrevious(Route *previous) {
    Route::didChangePrevious(previous);
    cover_.coverPrevious(previous, animation());
}

namespace {

QQmlComponent *sheetComponent(QObject *context, const char *file, QObject *owner) {
    QQmlEngine *engine = qmlEngine(context);
    if (!engine) {
        return nullptr;
    }
    return new QQmlComponent(
        engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Veltrin/Sheets/") + QString::fromLatin1(file)), owner);
}

} // namespace

navigation::RouteResult *pushSnapSheet(navigation::Navigator *navigator, QQmlComponent *body,
                                       SnapSheetOptions options) {
    if (!navigator || !body) {
        return nullptr;
    }
    auto *route = new SnapSheetRoute(body, std::move(options));
    QQmlComponent *view = sheetComponent(navigator, "SnapSheet.qml", route);
    if (!view) {
        // Nothing owns the route before push(), so it is deleted here; the view component is its
        // child and needs no separate care.
        delete route;
        return nullptr;
    }
    route->setComponent(view);
    return navigator->push(route);
}

} // namespace veltrin::sheets
