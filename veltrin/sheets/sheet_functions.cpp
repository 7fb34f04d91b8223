#include "veltrin/sheets/sheet_functions.h"

#include <algorithm>

#include "veltrin/l10n/localizations_object.h"
#include "veltrin/ui/theme.h"

namespace veltrin::sheets {

navigation::Navigator *sheetNavigatorOf(QQuickItem *context) { return navigation::Navigator::of(context); }

SnapSheetOptions snapOptions(const QVariantMap &options) {
    SnapSheetOptions o;
    o.fitsContent = true;
    if (options.contains(QStringLiteral("detents"))) {
        std::vector<double> detents;
        for (const QVariant &v : options.value(QStringLiteral("detents")).toList()) {
            const double d = v.toDouble();
            if (d > 0 && d <= 1) {
                detents.push_back(d);
            }
        }
        std::sort(detents.begin(), detents.end());
        if (!detents.empty()) {
            o.detents = std::move(detents);
        }
    }
    if (options.contains(QStringLiteral("fitsContent"))) {
        o.fitsContent = options.value(QStringLiteral("fitsContent")).toBool();
    }
    o.initialScrollOffset = options.value(QStringLiteral("initialScrollOffset"), 0.0).toDouble();
    if (Theme *theme = Theme::installed()) {
        o.barrierColor = theme->modalScrim();
    }
    return o;
}

navigation::RouteResult *Sheets::showSnapSheet(QQuickItem *context, QQmlComponent *body, const QVariantMap &options) {
    SnapSheetOptions o = snapOptions(options);
    o.barrierLabel = l10n::LocalizationsObject().text(QStringLiteral("close"));
    return pushSnapSheet(sheetNavigatorOf(context), body, std::move(o));
}

} // namespace veltrin::sheets
