#pragma once

// The ways a screen opens a sheet, choosing the form by the layout of the
// calling item when it opens (`ViewScope.isMobile`): a snap sheet on the
// phone layout, a modal side sheet or a centred form sheet on the desktop,
// or a plain page. New sheets always go on the first navigator outside any
// sheet (`sheetNavigatorOf`), so a sheet opened from a page inside a sheet
// stacks on the outer navigator. Only `showSnapSheet` follows later flips
// of the layout: the open sheet closes and the same body opens in the
// other form, and the caller's one result comes from the sheet that closes
// last.

#include "veltrin/navigation/navigator.h"
#include "veltrin/sheets/sheet_route.h"

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace veltrin::sheets {

// The navigator new sheets open on: the context's, or while that is a
// sheet's own page navigator, the next one outside.
navigation::Navigator *sheetNavigatorOf(QQuickItem *context);

// Options (QVariantMap from QML): `detents` (fractions of the room,
// smallest first; default 0.5625 and 0.9), `backgroundColor` (side and
// form sheets; default the page surface), `forceFull` (showExtend: a page
// also on the desktop), `initialScrollOffset`.
class Sheets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit Sheets(QObject *parent = nullptr) : QObject(parent) {}

    // Phone: a snap sheet fitted to its content; desktop: a side sheet.
    Q_INVOKABLE veltrin::navigation::RouteResult *showSheet(QQuickItem *context, QQmlComponent *body,
                                                            const QVariantMap &options = {});
    // Phone: a snap sheet; desktop: a form sheet.
    Q_INVOKABLE veltrin::navigation::RouteResult *showFormSheet(QQuickItem *context, QQmlComponent *body,
                                                                const QVariantMap &options = {});
    // Phone (or `forceFull`): a page; desktop: a side sheet.
    Q_INVOKABLE veltrin::navigation::RouteResult *showExtend(QQuickItem *context, QQmlComponent *body,
                                                             const QVariantMap &options = {});
    // Phone: a snap sheet (the default detents, not fitted); desktop: a
    // side sheet; moved to the other form when the layout flips.
    Q_INVOKABLE veltrin::navigation::RouteResult *showSnapSheet(QQuickItem *context, QQmlComponent *body,
                                                                double initialScrollOffset = 0);
    Q_INVOKABLE veltrin::navigation::Navigator *sheetNavigatorOf(QQuickItem *context) const {
        return sheets::sheetNavigatorOf(context);
    }
    // Inside a sheet's page: a page of that sheet; elsewhere a new sheet.
    Q_INVOKABLE veltrin::navigation::RouteResult *showInSheet(QQuickItem *context, QQmlComponent *page);
    Q_INVOKABLE bool isSheetPage(QQuickItem *context) const;
};

// The snap sheet options from QML's (with the theme's barrier).
SnapSheetOptions snapOptions(const QVariantMap &options);

navigation::RouteResult *pushSideSheet(navigation::Navigator *navigator, QQmlComponent *body,
                                       const QColor &backgroundColor);
navigation::RouteResult *pushFormSheet(navigation::Navigator *navigator, QQmlComponent *body,
                                       const QColor &backgroundColor);

} // namespace veltrin::sheets
