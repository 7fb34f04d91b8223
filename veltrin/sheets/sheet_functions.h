#pragma once

// The ways a screen opens a sheet. New sheets always go on the first
// navigator outside any sheet (`sheetNavigatorOf`), so a sheet opened from a
// page inside a sheet stacks on the outer navigator.

#include "veltrin/navigation/navigator.h"
#include "veltrin/sheets/sheet_route.h"

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace veltrin::sheets {

// The navigator new sheets open on: the context's, or while that is a
// sheet's own page navigator, the next one outside.
navigation::Navigator *sheetNavigatorOf(QQuickItem *context);

// QML: `Sheets.showSnapSheet(this, component, 0)`.
class Sheets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit Sheets(QObject *parent = nullptr) : QObject(parent) {}

    // A snap sheet with the default detents, fitted to its content when
    // `options.fitsContent` (default true: the sheet functions fit).
    // Options: detents (list of fractions), fitsContent, initialScrollOffset.
    Q_INVOKABLE veltrin::navigation::RouteResult *showSnapSheet(QQuickItem *context, QQmlComponent *body,
                                                                const QVariantMap &options = {});
    Q_INVOKABLE veltrin::navigation::Navigator *sheetNavigatorOf(QQuickItem *context) const {
        return sheets::sheetNavigatorOf(context);
    }
};

// The options of a snap sheet from QML (detents, fitsContent,
// initialScrollOffset), with the barrier of the context's theme.
SnapSheetOptions snapOptions(const QVariantMap &options);

} // namespace veltrin::sheets
