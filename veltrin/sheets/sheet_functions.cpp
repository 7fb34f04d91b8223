/*
 * Turns a call from QML with a body component into a route on a navigator, and hands back the
 * result that completes when the route closes. The simple calls read the layout once, choose a
 * route and go through a push function, where a null navigator or body gives a null result. The
 * snap sheet call works differently: its result belongs to no single route but owns a SnapOpening,
 * which can swap the route underneath while the caller keeps the same result.
 */
#include "veltrin/sheets/sheet_functions.h"

#include "veltrin/kit/scopes.h"
#include "veltrin/l10n/localizations_object.h"
#include "veltrin/sheets/paged_sheet.h"
#include "veltrin/sheets/side_form_routes.h"
#include "veltrin/ui/theme.h"

#include <QQmlEngine>
#include <algorithm>

namespace veltrin::sheets {

using navigation::Navigator;
using navigation::RouteResult;

navigation::Navigator *sheetNavigatorOf(QQuickItem *context) {
    Navigator *navigator = Navigator::of(context);
    // Out of every sheet's own page navigator.
    while (qobject_cast<SheetPagesNavigator *>(navigator)) {
        // The search goes on from the parent item, outside the navigator just found. With no
        // navigator further out the pointer is null, the cast fails and the loop ends, so callers
        // must expect null.
        navigator = Navigator::of(navigator->parentItem());
    }
    return navigator;
}

namespace {

QString dismissLabel() { return l10n::LocalizationsObject().text(QStringLiteral("close")); }

QColor modalScrim() {
    Theme *theme = Theme::installed();
    // Without an installed theme the scrim is black at 82 of 255, about 32% opaque.
    return theme ? theme->modalScrim() : QColor(0, 0, 0, 82);
}

QColor backgroundOf(const QVariantMap &options) {
    const QVariant v = options.value(QStringLiteral("backgroundColor"));
    return v.isValid() ? v.value<QColor>() : QColor(Qt::transparent);
}

bool isMobile(QQuickItem *context) { return kit::ViewScope::isMobileOf(context); }

// A view of this module made in C++ (owned by `owner`).
QQmlComponent *viewComponent(QObject *context, const char *file, QObject *owner) {
    QQmlEngine *engine = qmlEngine(context);
    // An object outside a QML context has no engine to load the view with; callers pass the null
    // on as "nothing opened".
    if (!engine) {
        return nullptr;
    }
    return new QQmlComponent(
        engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Veltrin/Sheets/") + QString::fromLatin1(file)), owner);
}

// Takes over the route: it is deleted here if no component can be made, so callers can pass a
// fresh one and forget it. The component is a child of the route and goes with it.
RouteResult *pushView(Navigator *navigator, navigation::Route *route, const char *view) {
    QQmlComponent *component = viewComponent(navigator, view, route);
    if (!component) {
        delete route;
        return nullptr;
    }
    route->setComponent(component);
    return navigator->push(route);
}

// One opening of `showSnapSheet` and the ones that take over after a
// layout flip; the caller's result comes from the last.
class SnapOpening : public QObject {
public:
    // Being a child of the result, the opening and its connections end with it. Context and body
    // are held weakly, since either may be destroyed while a sheet is open.
    SnapOpening(QQuickItem *context, QQmlComponent *body, double offset, RouteResult *result)
        : QObject(result), context_(context), body_(body), offset_(offset), result_(result) {
        if (auto *scope = qobject_cast<kit::ViewScope *>(qmlAttachedPropertiesObject<kit::ViewScope>(context, true))) {
            connect(scope, &kit::ViewScope::isMobileChanged, this, &SnapOpening::layoutChanged);
        }
    }

    void open(bool mobile) {
        Navigator *navigator = sheetNavigatorOf(context_);
        if (!navigator || !body_) {
            // Completing with an empty value keeps the caller from waiting for a sheet that will
            // not come, for example when the body was destroyed before a reopening.
            result_->complete({});
            return;
        }
        mobile_ = mobile;
        RouteResult *opened = nullptr;
        if (mobile) {
            SnapSheetOptions o;
            // Each reopening as a snap sheet starts from this same offset, not from where the user
            // had scrolled.
            o.initialScrollOffset = offset_;
            o.barrierColor = modalScrim();
            o.barrierLabel = dismissLabel();
            opened = pushSnapSheet(navigator, body_, o);
        } else {
            opened = pushSideSheet(navigator, body_, QColor(Qt::transparent));
        }
        if (!opened) {
            result_->complete({});
            return;
        }
        // push returns only the result, so the route is read back as the current one, before
        // anything else can be pushed.
        route_ = navigator->current();
        QPointer<navigation::Route> route = route_;
        connect(opened, &RouteResult::finished, this, [this, route](const QVariant &value) {
            // A sheet that was handed over finishes too, but by then route_ is null or a newer
            // route, so its value is dropped. The second test keeps two null pointers from
            // counting as a match.
            if (route == route_ && route_) {
                result_->complete(value);
            }
        });
    }

private:
    void layoutChanged() {
        // Only the topmost sheet is handed over, and a signal that leaves the layout as it was at
        // opening does nothing.
        if (!context_ || !route_ || !route_->isCurrent() || isMobile(context_) == mobile_) {
            return;
        }
        // Handed over: the open sheet closes without a result; the body
        // opens again in the other form after the frame.
        QPointer<navigation::Route> old = route_;
        // Cleared before the pop, because the old result may finish during it and would otherwise
        // complete the caller's.
        route_ = nullptr;
        if (Navigator *navigator = old->navigator()) {
            navigator->popRoute(old);
            navigation::afterFrame(navigator->window(), this, [this] {
                if (context_) {
                    // The layout is read again, as it may have flipped once more while waiting for
                    // the frame.
                    open(isMobile(context_));
                } else {
                    result_->complete({});
                }
            });
        }
    }

    QPointer<QQuickItem> context_;
    QPointer<QQmlComponent> body_;
    double offset_;
    // A plain pointer is enough: the result is this object's parent and outlives it.
    RouteResult *result_;
    QPointer<navigation::Route> route_;
    bool mobile_ = true;
};

} // namespace

SnapSheetOptions snapOptions(const QVariantMap &options) {
    SnapSheetOptions o;
    o.fitsContent = true;
    if (options.contains(QStringLiteral("detents"))) {
        std::vector<double> detents;
        for (const QVariant &v : options.value(QStringLiteral("detents")).toList()) {
            const double d = v.toDouble();
            // Text that is no number converts to 0 and is dropped here too: 0.9, 0, 0.5 and 1.2
            // leave 0.5 and 0.9. If nothing is left, the options keep their own detents.
            if (d > 0 && d <= 1) {
                detents.push_back(d);
            }
        }
        // SheetModel takes the first detent as the smallest and the last as the tallest.
        std::sort(detents.begin(), detents.end());
        if (!detents.empty()) {
            o.detents = std::move(detents);
        }
    }
    if (options.contains(QStringLiteral("fitsContent"))) {
        o.fitsContent = options.value(QStringLiteral("fitsContent")).toBool();
    }
    o.initialScrollOffset = options.value(QStringLiteral("initialScrollOffset"), 0.0).toDouble();
    o.barrierColor = modalScrim();
    o.barrierLabel = dismissLabel();
    return o;
}

RouteResult *pushSideSheet(Navigator *navigator, QQmlComponent *body, const QColor &backgroundColor) {
    if (!navigator || !body) {
        return nullptr;
    }
    return pushView(navigator, new ModalSideSheetRoute(body, backgroundColor, modalScrim(), dismissLabel()),
                    "SideSheet.qml");
}

RouteResult *pushFormSheet(Navigator *navigator, QQmlComponent *body, const QColor &backgroundColor) {
    if (!navigator || !body) {
        return nullptr;
    }
    return pushView(navigator, new FormSheetRoute(body, backgroundColor, modalScrim(), dismissLabel()),
                    "FormSheet.qml");
}

RouteResult *Sheets::showSheet(QQuickItem *context, QQmlComponent *body, const QVariantMap &options) {
    if (isMobile(context)) {
        return pushSnapSheet(sheetNavigatorOf(context), body, snapOptions(options));
    }
    return pushSideSheet(sheetNavigatorOf(context), body, backgroundOf(options));
}

RouteResult *Sheets::showFormSheet(QQuickItem *context, QQmlComponent *body, const QVariantMap &options) {
    if (isMobile(context)) {
        return pushSnapSheet(sheetNavigatorOf(context), body, snapOptions(options));
    }
    return pushFormSheet(sheetNavigatorOf(context), body, backgroundOf(options));
}

RouteResult *Sheets::showExtend(QQuickItem *context, QQmlComponent *body, const QVariantMap &options) {
    if (isMobile(context) || options.value(QStringLiteral("forceFull")).toBool()) {
        // The page component is a child of the body, so it lives as long as the body does.
        QQmlComponent *page = viewComponent(context, "SheetPage.qml", body);
        if (!page) {
            return nullptr;
        }
        return navigation::BaseNavigator::pushFrom(context, page,
                                                   {{QStringLiteral("body"), QVariant::fromValue(body)}});
    }
    return pushSideSheet(sheetNavigatorOf(context), body, QColor(Qt::transparent));
}

RouteResult *Sheets::showSnapSheet(QQuickItem *context, QQmlComponent *body, double initialScrollOffset) {
    Navigator *navigator = sheetNavigatorOf(context);
    if (!navigator || !body) {
        return nullptr;
    }
    // Lives with the navigator, which completes every result when it goes.
    auto *result = new RouteResult(navigator);
    auto *opening = new SnapOpening(context, body, initialScrollOffset, result);
    // If the push fails, the result is already complete when the caller receives it.
    opening->open(isMobile(context));
    return result;
}

RouteResult *Sheets::showInSheet(QQuickItem *context, QQmlComponent *page) {
    return sheets::showInSheet(context, page);
}

bool Sheets::isSheetPage(QQuickItem *context) const { return sheets::isSheetPage(context); }

} // namespace veltrin::sheets
