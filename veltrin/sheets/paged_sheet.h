#pragma once

// A sheet that holds a small stack of pages of its own: a navigator of its
// own kind inside the sheet (`SheetPagesNavigator`), whose pages are
// `PagedSheetRoute`s, and whose height follows the page shown: each page's
// natural height (its root's implicitHeight) is known, and while a page is
// pushed, popped or dragged back the navigator's preferred height glides
// between the two pages' heights in step with the transition (along the
// ease-in-out cubic curve, linearly while dragged, continuing from where a
// released drag left it). A page whose height changes while it is shown
// changes the height at once.

#include "veltrin/navigation/navigator.h"
#include "veltrin/navigation/route.h"

#include <QHash>
#include <QPointer>
#include <functional>
#include <limits>
#include <optional>

namespace veltrin::sheets {

class SheetPagesNavigator;

// The route of a page inside a sheet: the phone page route (shared axis,
// drag back, the entrance a frame late) that reports its motion to its
// navigator's sizes.
class PagedSheetRoute : public veltrin::navigation::CommonRoute {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("paged sheet routes are pushed by showInSheet")
public:
    explicit PagedSheetRoute(QObject *parent = nullptr) : CommonRoute(parent) {}
    bool canTransitionTo(const navigation::Route *next) const override {
        return qobject_cast<const PagedSheetRoute *>(next) != nullptr;
    }
    void didPush() override;
    void didPop(const QVariant &result) override;

protected:
    void dragBackStarted() override;
    void dragBackEnded() override;

private:
    SheetPagesNavigator *pages() const;
};

class SheetPagesNavigator : public veltrin::navigation::Navigator {
    Q_OBJECT
    QML_ELEMENT
    // The height the sheet should give the pages now (infinite before any
    // page was measured).
    Q_PROPERTY(double preferredHeight READ preferredHeight NOTIFY preferredHeightChanged)
public:
    static constexpr double kInfinite = std::numeric_limits<double>::infinity();

    explicit SheetPagesNavigator(QQuickItem *parent = nullptr);
    ~SheetPagesNavigator() override;
    double preferredHeight() const;
    // A page's natural height (infinite while unknown).
    double heightOf(navigation::Route *route) const;

    // The routes' motion.
    void didPush(navigation::Route *route);
    void didPopRoute(navigation::Route *route);
    void didStartDragBack(navigation::Route *route);
    void didEndDragBack(navigation::Route *route);

signals:
    void preferredHeightChanged();

private:
    struct Interpolation {
        std::function<double()> from;
        std::function<double()> to;
        QPointer<navigation::RouteAnimation> driver;
        bool curved = true;
    };
    void track();
    void settle(navigation::Route *route);
    void interpolate(Interpolation interpolation);
    void changed();

    QPointer<navigation::Route> settled_;
    std::optional<Interpolation> interpolation_;
    QPointer<navigation::Route> dragged_;
    // Which interpolation runs (a count of them) and which the drag began.
    int interpolations_ = 0;
    int dragInterpolation_ = -1;
    QList<QMetaObject::Connection> driverConnections_;
    QHash<navigation::Route *, QMetaObject::Connection> tracked_;
    QList<QMetaObject::Connection> routeConnections_;
    mutable double lastFinite_ = kInfinite;
    double shown_ = kInfinite;
};

// Whether `context` stands on a page inside a sheet.
bool isSheetPage(QQuickItem *context);
// Inside a sheet's page: pushes `page` as a page of that sheet; elsewhere it
// opens a new sheet (Sheets.showSheet).
navigation::RouteResult *showInSheet(QQuickItem *context, QQmlComponent *page);

} // namespace veltrin::sheets
