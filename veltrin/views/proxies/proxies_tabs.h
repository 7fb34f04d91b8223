#pragma once

// The tab style of the proxies page: every shown group is one page of a
// horizontal pager under a strip of pill tabs that names the groups.
// The rules are plain functions (tab widths and starts, where the strip
// scrolls to reveal a tab, its trailing fade, how the pager follows the
// profile's current group); `ProxiesTabStrip` measures the names for QML.
//
//   ProxiesTabStrip { id: strip; names: page.groupNames; measure: Theme.measure }
//   ListView { model: strip.names; delegate: Item { width: strip.widths[index] } }

#include "veltrin/ui/measure.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>
#include <qqmlintegration.h>

namespace veltrin::views {

// The space between tabs, the strip's padding at either end, a tab's own
// horizontal padding and the width over which the strip's end fades.
inline constexpr double kTabGap = 8;
inline constexpr double kTabStripPadding = 16;
inline constexpr double kTabPadding = 16;
inline constexpr double kTabFadeReach = 24;
// The smallest pill, as wide as the smallest filled button.
inline constexpr double kTabMinWidth = 64;

// Every tab's width and where it starts in the strip (before the strip's
// leading padding).
struct TabExtents {
    QList<double> widths;
    QList<double> starts;
    double total() const { return widths.isEmpty() ? 0 : starts.constLast() + widths.constLast(); }
    bool operator==(const TabExtents &) const = default;
};
// Each width is max(minWidth, ceil(text width) + padding); each start the
// earlier widths plus one gap per earlier tab.
TabExtents tabExtentsOf(const QStringList &names, const std::function<double(const QString &)> &textWidth,
                        double minWidth, double padding);

// Where the strip scrolls so tab `index` stands in the middle of a viewport
// of `viewport`, clamped into 0..maxExtent; nothing for an index out of range.
std::optional<double> tabRevealOffset(const TabExtents &extents, int index, double viewport, double maxExtent);

// How far the strip's trailing edge fades (0: not at all, 1: fully): the
// scroll left to go over the fade's reach.
double tabEdgeFade(double maxExtent, double offset);

// What the pager does when the groups or the profile's current group
// change: nothing, move to `index` at once (the same groups), or start
// over on a new list of groups at `index` (the first tab when the current
// group is not among them). An empty list leaves the pager as it was.
struct TabFollow {
    enum Kind { none, jump, replace };
    Kind kind = none;
    int index = 0;
    bool operator==(const TabFollow &) const = default;
};
TabFollow tabFollowOf(const QStringList &oldNames, const QStringList &names, const std::optional<QString> &current,
                      std::optional<int> shownIndex);

// The tab widths and starts of a list of group names in the tabs' text
// style, measured again only when the names or the text measures change.
class ProxiesTabStrip : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList names READ names WRITE setNames NOTIFY namesChanged)
    Q_PROPERTY(veltrin::Measure *measure READ measure WRITE setMeasure NOTIFY measureChanged)
    Q_PROPERTY(QList<double> widths READ widths NOTIFY extentsChanged)
    Q_PROPERTY(QList<double> starts READ starts NOTIFY extentsChanged)
    Q_PROPERTY(double total READ total NOTIFY extentsChanged)

public:
    using QObject::QObject;

    QStringList names() const { return names_; }
    void setNames(const QStringList &names);
    Measure *measure() const { return measure_; }
    void setMeasure(Measure *measure);
    QList<double> widths() const { return extents_.widths; }
    QList<double> starts() const { return extents_.starts; }
    double total() const { return extents_.total(); }

    // The strip's offset that centres tab `index` (see tabRevealOffset),
    // or null.
    Q_INVOKABLE QVariant revealOffset(int index, double viewport, double maxExtent) const;
    Q_INVOKABLE double edgeFade(double maxExtent, double offset) const { return tabEdgeFade(maxExtent, offset); }

signals:
    void namesChanged();
    void measureChanged();
    void extentsChanged();

private:
    void remeasure();

    QStringList names_;
    QPointer<Measure> measure_;
    TabExtents extents_;
};

} // namespace veltrin::views
