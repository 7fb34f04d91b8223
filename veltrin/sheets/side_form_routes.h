#pragma once

// The desktop sheets. The modal side sheet slides in from the right-hand
// edge over a scrim, full height, about two fifths of the window wide
// (360 to 560), and can be dragged back to the right; it opens in 300 ms
// along the standard decelerate curve and closes in 200 ms (linear while
// dragged). The form sheet is a centred frosted card over a veiled scrim
// with the alert dialog's motion; a form inside may install a dismiss step
// that a barrier tap runs instead of closing.

#include "veltrin/navigation/alert_route.h"
#include "veltrin/sheets/sheet_route.h"

namespace veltrin::sheets {

class ModalSideSheetRoute : public veltrin::navigation::Route {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("side sheet routes are opened by the sheet functions")
    Q_PROPERTY(QQmlComponent *body READ body CONSTANT)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor CONSTANT)
    Q_PROPERTY(QColor barrierColor READ barrierColor CONSTANT)
    Q_PROPERTY(QString barrierLabel READ barrierLabel CONSTANT)
    // How far the panel is in (0 hidden, 1 in): the animation along the
    // standard decelerate curve, linear while dragged back.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    // The scrim's share of its colour (the ease curve of the animation).
    Q_PROPERTY(double barrierOpacity READ barrierOpacity NOTIFY progressChanged)
public:
    static constexpr int kOpenMs = 300;
    static constexpr int kCloseMs = 200;

    ModalSideSheetRoute(QQmlComponent *body, QColor backgroundColor, QColor barrierColor, QString barrierLabel,
                        QObject *parent = nullptr);
    ~ModalSideSheetRoute() override;

    QQmlComponent *body() const { return body_; }
    QColor backgroundColor() const { return backgroundColor_; }
    QColor barrierColor() const { return barrierColor_; }
    QString barrierLabel() const { return barrierLabel_; }
    double progress() const;
    double barrierOpacity() const;
    // The panel's width in a window `windowWidth` wide.
    Q_INVOKABLE static double widthFor(double windowWidth);
    // The barrier was tapped.
    Q_INVOKABLE void dismiss();

    navigation::TransitionFrame frame(const navigation::TransitionInputs &inputs) const override;
    bool opaque() const override { return false; }
    bool canTransitionTo(const navigation::Route *) const override { return false; }
    void didChangePrevious(navigation::Route *previous) override;
    void dispose() override;

signals:
    void progressChanged();

private:
    QPointer<QQmlComponent> body_;
    QColor backgroundColor_;
    QColor barrierColor_;
    QString barrierLabel_;
    CoverDriver cover_;
};

class FormSheetRoute : public veltrin::navigation::AlertRoute {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("form sheet routes are opened by the sheet functions")
    Q_PROPERTY(QQmlComponent *body READ body CONSTANT)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor CONSTANT)
    Q_PROPERTY(QColor barrierColor READ barrierColor CONSTANT)
    Q_PROPERTY(QString barrierLabel READ barrierLabel CONSTANT)
    Q_PROPERTY(veltrin::sheets::DismissHandler *dismissHandler READ dismissHandler CONSTANT)
public:
    static constexpr double kMaxWidth = 440;
    static constexpr double kMaxHeight = 720;
    static constexpr double kInset = 40;

    FormSheetRoute(QQmlComponent *body, QColor backgroundColor, QColor barrierColor, QString barrierLabel,
                   QObject *parent = nullptr);
    ~FormSheetRoute() override;

    QQmlComponent *body() const { return body_; }
    QColor backgroundColor() const { return backgroundColor_; }
    QColor barrierColor() const { return barrierColor_; }
    QString barrierLabel() const { return barrierLabel_; }
    DismissHandler *dismissHandler() const { return dismissHandler_; }
    // The barrier was tapped: the installed dismiss step, else a pop.
    Q_INVOKABLE void dismissSheet();

    void didChangePrevious(navigation::Route *previous) override;
    void dispose() override;

private:
    QPointer<QQmlComponent> body_;
    QColor backgroundColor_;
    QColor barrierColor_;
    QString barrierLabel_;
    DismissHandler *dismissHandler_;
    CoverDriver cover_;
};

} // namespace veltrin::sheets
