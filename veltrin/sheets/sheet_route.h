#pragma once

// What every sheet route shares: the cover of the route below (it follows
// the sheet's presentation, so a sheet below shrinks back while another
// rises over it), the dismiss handler a form inside the sheet may install
// in place of closing, and the snap sheet's route itself: a sheet route in
// the overlay layer whose presentation opens and closes with the sheet's
// spring, moved by the sheet's model while dragged below its smallest stop.

#include "veltrin/navigation/route.h"
#include "veltrin/scrolling/scroll_controller.h"
#include "veltrin/sheets/sheet_model.h"

#include <QColor>
#include <QJSValue>
#include <QPointer>

namespace veltrin::sheets {

// How far a sheet above a route has risen over it (0: nothing above).
// One per route, made on first use and owned by it.
class SheetCover : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a route's cover comes from SheetCover.of")
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
    Q_PROPERTY(bool moving READ moving NOTIFY statusChanged)
public:
    static SheetCover *of(navigation::Route *route);
    double value() const { return following_ ? following_->value() : 0; }
    bool moving() const { return following_ && following_->isRunning(); }
    navigation::RouteAnimation *following() const { return following_; }
    // Follows `animation` (none: an animation at rest at 0).
    void follow(navigation::RouteAnimation *animation);

signals:
    void valueChanged();
    void statusChanged();

private:
    explicit SheetCover(navigation::Route *route) : QObject(route) {}
    QPointer<navigation::RouteAnimation> following_;
};

// The route below a sheet reads the sheet's presentation through its
// cover from the moment the sheet learns of it until that changes or the
// sheet goes; a later sheet that took the same cover over keeps it.
class CoverDriver {
public:
    void coverPrevious(navigation::Route *previous, navigation::RouteAnimation *own);
    void uncover(navigation::RouteAnimation *own);

private:
    QPointer<SheetCover> cover_;
};

// The slot a nested paged sheet or a form puts its dismiss step in: while
// it holds a function, a barrier tap or a drag-close calls it instead of
// closing the sheet.
class DismissHandler : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a sheet route owns its dismiss handler")
    Q_PROPERTY(QJSValue handler READ handler WRITE setHandler NOTIFY handlerChanged)
public:
    explicit DismissHandler(QObject *parent = nullptr) : QObject(parent) {}
    QJSValue handler() const { return handler_; }
    void setHandler(const QJSValue &handler);
    bool installed() const { return handler_.isCallable(); }
    // Runs the handler; false when none is installed.
    bool run();

signals:
    void handlerChanged();

private:
    QJSValue handler_;
};

// How a snap sheet is opened.
struct SnapSheetOptions {
    std::vector<double> detents{0.5625, 0.9};
    bool fitsContent = false;
    double initialScrollOffset = 0;
    QColor barrierColor;
    QString barrierLabel;
};

class SnapSheetRoute : public veltrin::navigation::Route, public SheetPresenter {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("snap sheet routes are opened by the sheet functions")
    Q_PROPERTY(veltrin::sheets::SheetModel *model READ model CONSTANT)
    Q_PROPERTY(QQmlComponent *body READ body CONSTANT)
    Q_PROPERTY(QColor barrierColor READ barrierColor CONSTANT)
    Q_PROPERTY(QString barrierLabel READ barrierLabel CONSTANT)
    Q_PROPERTY(bool fitsContent READ fitsContent CONSTANT)
    Q_PROPERTY(veltrin::scrolling::ScrollPositionSource *scrollSource READ scrollSource CONSTANT)
    Q_PROPERTY(veltrin::sheets::DismissHandler *dismissHandler READ dismissHandler CONSTANT)
    // The snap sheet directly above (none when the route above is not one).
    Q_PROPERTY(veltrin::navigation::Route *coveredBy READ coveredBy NOTIFY coveredByChanged)
    // This route's own cover (how far a sheet above has risen).
    Q_PROPERTY(veltrin::sheets::SheetCover *cover READ cover CONSTANT)
public:
    SnapSheetRoute(QQmlComponent *body, SnapSheetOptions options, QObject *parent = nullptr);
    ~SnapSheetRoute() override;

    SheetModel *model() const { return model_; }
    QQmlComponent *body() const { return body_; }
    QColor barrierColor() const { return options_.barrierColor; }
    QString barrierLabel() const { return options_.barrierLabel; }
    bool fitsContent() const { return options_.fitsContent; }
    scrolling::ScrollPositionSource *scrollSource() const { return scrollSource_; }
    DismissHandler *dismissHandler() const { return dismissHandler_; }
    navigation::Route *coveredBy() const { return coveredBy_; }
    SheetCover *cover() { return SheetCover::of(this); }

    // The barrier was tapped: the installed dismiss step, else a pop.
    Q_INVOKABLE void dismiss();

    // SheetPresenter.
    double presentation() const override;
    bool closing() const override;
    void dragPresentation(double value) override;
    void restorePresentation(double velocity) override;
    void closeSheet(double velocity) override;

    navigation::TransitionFrame frame(const navigation::TransitionInputs &inputs) const override;
    bool opaque() const override { return false; }
    bool canTransitionTo(const navigation::Route *) const override { return false; }

    void install(navigation::Navigator *navigator) override;
    void didChangeNext(navigation::Route *next) override;
    void didChangePrevious(navigation::Route *previous) override;
    void dispose() override;

signals:
    void coveredByChanged();

protected:
    void runEntrance() override;
    void runExit() override;

private:
    // The presentation spring from where it stands to `target`.
    void present(double target, double velocity);

    QPointer<QQmlComponent> body_;
    SnapSheetOptions options_;
    SheetModel *model_;
    scrolling::ScrollPositionSource *scrollSource_;
    DismissHandler *dismissHandler_;
    QPointer<navigation::Route> coveredBy_;
    CoverDriver cover_;
    double closeVelocity_ = 0;
};

// Opens `body` (a component of the sheet's content; its root may declare
// `route`, the sheet's route) as a snap sheet on `navigator`; its result.
navigation::RouteResult *pushSnapSheet(navigation::Navigator *navigator, QQmlComponent *body, SnapSheetOptions options);

} // namespace veltrin::sheets
