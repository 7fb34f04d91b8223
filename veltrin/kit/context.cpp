/*
 * Works out how much space a page keeps clear at its edges, in two layers. The functions taking an
 * item read the scopes above it at the moment of the call and hand the values to the static
 * functions, which hold the order of precedence and touch no item. With no scope set and no system
 * padding, the app bar inset is 0 + 72 = 72 and the content padding 72 + 12 = 84.
 */
#include "veltrin/kit/context.h"

#include "veltrin/kit/motion.h"
#include "veltrin/kit/scopes.h"
#include "veltrin/ui/theme.h"
#include "veltrin/ui/typography.h"

#include <QQmlEngine>
#include <algorithm>

namespace veltrin::kit {

BuildContextExtension *BuildContextExtension::instance() {
    static BuildContextExtension *const extension = new BuildContextExtension(nullptr);
    return extension;
}

BuildContextExtension *BuildContextExtension::create(QQmlEngine *, QJSEngine *) {
    // An engine owns what a singleton's create function returns unless told otherwise, and would
    // delete the shared instance when it is destroyed.
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

double BuildContextExtension::appBarInsetFor(std::optional<double> floatingBar, bool compactSheet, double systemTop) {
    // Presence decides, not size: a floating bar of height 0 gives an inset of 0.
    if (floatingBar) {
        return *floatingBar;
    }
    return compactSheet ? kCompactSheetInset : systemTop + kAppBarHeight;
}

double BuildContextExtension::contentTopPaddingFor(std::optional<double> topInset, std::optional<double> floatingBar,
                                                   bool compactSheet, double systemTop) {
    if (topInset) {
        return *topInset;
    }
    // Here the compact sheet comes before the floating bar, the reverse of appBarInsetFor: with a
    // bar of 50 in a compact sheet, the bar inset is 50 and the content padding 68.
    if (compactSheet) {
        return kCompactSheetInset;
    }
    return appBarInsetFor(floatingBar, compactSheet, systemTop) + kContentGap;
}

double BuildContextExtension::sectionsTopPaddingFor(double contentTopPadding, double textScale) {
    return std::max(0.0, contentTopPadding - typography::listHeaderPadding(textScale).top());
}

double BuildContextExtension::bottomInset(QQuickItem *item) const {
    return BottomInsetScope::of(item) + systemBottomPadding(item);
}

double BuildContextExtension::appBarInset(QQuickItem *item) const {
    return appBarInsetFor(FloatingBarScope::of(item), isInCompactSheet(item), systemTopPadding(item));
}

double BuildContextExtension::contentTopPadding(QQuickItem *item) const {
    return contentTopPaddingFor(TopInsetScope::of(item), FloatingBarScope::of(item), isInCompactSheet(item),
                                systemTopPadding(item));
}

double BuildContextExtension::sectionsTopPadding(QQuickItem *item) const {
    const Theme *theme = Theme::installed();
    // Without an installed theme the header padding is taken at scale 1.
    return sectionsTopPaddingFor(contentTopPadding(item), theme ? theme->textScale() : 1.0);
}

bool BuildContextExtension::isInCompactSheet(QQuickItem *item) const {
    const auto sheet = SheetProvider::of(item);
    return sheet && SheetProvider::isCompact(SheetProvider::SheetType(sheet->type));
}

bool BuildContextExtension::isMobileView(QQuickItem *item) const { return ViewScope::isMobileOf(item); }

int BuildContextExtension::motionDuration(int milliseconds) const { return Motion::instance()->duration(milliseconds); }

bool BuildContextExtension::safeNestedPop(QQuickItem *item) const {
    const auto sheet = SheetProvider::of(item);
    if (!sheet || !sheet->nestedNavigatorPop.isCallable()) {
        return false;
    }
    QJSValue pop = sheet->nestedNavigatorPop;
    pop.call();
    // True means that a nested pop was called; its result is not read.
    return true;
}

int BuildContextExtension::itemPosition(int index, int count, int trailing) const {
    return ItemPositionProvider::positionOf(index, count, trailing);
}

} // namespace veltrin::kit
