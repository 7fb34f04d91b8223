#pragma once

// The measures a page derives from its scopes: the space kept clear for the
// floating app bar and the dock, the top padding of page content, whether
// the view sits in a compact sheet. Pure functions of an item (QML and C++
// call the same ones, so both compute the same paddings) and, below them,
// of the values read, for callers that already hold them.
//
// A function call is no binding: a QML binding that must follow a change
// also reads the scopes it depends on (`FloatingBarScope.barHeight`,
// `TopInsetScope.inset`, `SheetProvider.sheetType`, ...), as with Theme's
// functions.

#include <QJSValue>
#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace veltrin::kit {

class BuildContextExtension : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // The app bar's inset inside a compact sheet, and outside one its height
    // below the system's top padding; the gap between bar and content.
    static constexpr double kCompactSheetInset = 68;
    static constexpr double kAppBarHeight = 72;
    static constexpr double kContentGap = 12;

    static BuildContextExtension *instance();
    static BuildContextExtension *create(QQmlEngine *, QJSEngine *);

    // The values: a floating-bar height first, else the compact sheet's
    // inset, else the system's top padding plus the bar.
    static double appBarInsetFor(std::optional<double> floatingBar, bool compactSheet, double systemTop);
    // A top inset first, else the compact sheet's inset, else the bar's
    // inset plus the gap.
    static double contentTopPaddingFor(std::optional<double> topInset, std::optional<double> floatingBar,
                                       bool compactSheet, double systemTop);
    // The content padding less the list header's own top padding at the
    // text scale (never below 0).
    static double sectionsTopPaddingFor(double contentTopPadding, double textScale);

    // The same, read from the scopes above `item`. A desktop window has no
    // system padding (no notch, no gesture bar): 0 on both edges.
    Q_INVOKABLE double bottomInset(QQuickItem *item) const;
    Q_INVOKABLE double appBarInset(QQuickItem *item) const;
    Q_INVOKABLE double contentTopPadding(QQuickItem *item) const;
    Q_INVOKABLE double sectionsTopPadding(QQuickItem *item) const;
    Q_INVOKABLE bool isInCompactSheet(QQuickItem *item) const;
    // The view scope's phone flag, read without a dependency.
    Q_INVOKABLE bool isMobileView(QQuickItem *item) const;
    // `milliseconds`, or 0 while the desktop asks for reduced motion.
    Q_INVOKABLE int motionDuration(int milliseconds) const;
    // Calls the nearest sheet's nested pop when it has one (true); else
    // false and the caller pops its own navigator.
    Q_INVOKABLE bool safeNestedPop(QQuickItem *item) const;
    // The position of row `index` of a block of `count` rows followed by
    // `trailing` rows of the same group (ItemPositionProvider.ItemPosition).
    Q_INVOKABLE int itemPosition(int index, int count, int trailing = 0) const;

private:
    explicit BuildContextExtension(QObject *parent) : QObject(parent) {}
    static double systemTopPadding(QQuickItem *) { return 0; }
    static double systemBottomPadding(QQuickItem *) { return 0; }
};

} // namespace veltrin::kit
