/*
 * Lays out a strip of tabs from measured text widths and derives scrolling and fading from plain
 * numbers. The free functions keep no state; the strip object holds the names, the measure and the
 * last extents. A change to either input ends in remeasure, which signals only when the extents
 * differ.
 */
#include "veltrin/views/proxies/proxies_tabs.h"

#include <algorithm>
#include <cmath>

namespace veltrin::views {

TabExtents tabExtentsOf(const QStringList &names, const std::function<double(const QString &)> &textWidth,
                        double minWidth, double padding) {
    TabExtents out;
    out.widths.reserve(names.size());
    out.starts.reserve(names.size());
    double next = 0;
    for (const QString &name : names) {
        // With a minimum of 64 and padding of 32, a text of 30.2 gives 31 + 32 = 63, raised to 64,
        // and one of 50.5 gives 83; the second tab then starts at 72.
        const double width = std::max(minWidth, std::ceil(textWidth(name)) + padding);
        out.starts.append(next);
        out.widths.append(width);
        next += width + kTabGap;
    }
    return out;
}

std::optional<double> tabRevealOffset(const TabExtents &extents, int index, double viewport, double maxExtent) {
    if (index < 0 || index >= extents.widths.size())
        return std::nullopt;
    const double target = extents.starts[index] + kTabStripPadding + extents.widths[index] / 2 - viewport / 2;
    // std::clamp needs its upper bound to be no lower than its lower one, so a negative extent
    // counts as 0.
    return std::clamp(target, 0.0, std::max(maxExtent, 0.0));
}

double tabEdgeFade(double maxExtent, double offset) {
    return std::clamp(std::max(0.0, maxExtent - offset) / kTabFadeReach, 0.0, 1.0);
}

TabFollow tabFollowOf(const QStringList &oldNames, const QStringList &names, const std::optional<QString> &current,
                      std::optional<int> shownIndex) {
    const int found = int(names.indexOf(current.value_or(QString())));
    // Without a shown index, even an unchanged list falls through to replace, so the pager gets a
    // starting page.
    if (names == oldNames && shownIndex) {
        if (found >= 0 && found != *shownIndex)
            return {TabFollow::jump, found};
        return {};
    }
    if (names.isEmpty())
        return {};
    return {TabFollow::replace, std::max(found, 0)};
}

void ProxiesTabStrip::setNames(const QStringList &names) {
    if (names_ == names)
        return;
    names_ = names;
    // Handlers of this signal still see the old extents; the new ones follow in remeasure.
    emit namesChanged();
    remeasure();
}

void ProxiesTabStrip::setMeasure(Measure *measure) {
    if (measure_ == measure)
        return;
    if (measure_)
        disconnect(measure_, nullptr, this, nullptr);
    measure_ = measure;
    if (measure_)
        connect(measure_, &Measure::invalidated, this, &ProxiesTabStrip::remeasure);
    emit measureChanged();
    remeasure();
}

void ProxiesTabStrip::remeasure() {
    // The tab text is the emphasised subheadline; its size follows the text
    // scale, so a scale change measures again.
    const auto width = [this](const QString &name) {
        // Without a measure the text counts as 0 wide, so each tab falls back to the minimum
        // width.
        return measure_ ? measure_->textSizeOf(name, int(AppTextStyle::subheadline), true).width() : 0.0;
    };
    TabExtents next = tabExtentsOf(names_, width, kTabMinWidth, 2 * kTabPadding);
    if (next == extents_)
        return;
    extents_ = std::move(next);
    emit extentsChanged();
}

QVariant ProxiesTabStrip::revealOffset(int index, double viewport, double maxExtent) const {
    const std::optional<double> offset = tabRevealOffset(extents_, index, viewport, maxExtent);
    return offset ? QVariant(*offset) : QVariant();
}

} // namespace veltrin::views
