/*
 * Computes rectangles for the alert's actions and title, and the curve of its pop-in, without
 * touching any item. Callers pass natural widths and a callback that measures a height at a given
 * width. Each action, and the title, is measured once, at the width it is finally given, so the
 * callback may set that width as it measures.
 */
#include "veltrin/navigation/alert_layout.h"

#include "veltrin/ui/simulation.h"

#include <algorithm>

namespace veltrin::navigation {

namespace {

// Starting from 0 makes an empty list give 0.
double widest(const QList<double> &values) {
    double out = 0;
    for (double v : values)
        out = std::max(out, v);
    return out;
}

} // namespace

bool AlertActionsLayout::sideBySide(bool stacked, const QList<double> &maxWidths, double width) {
    if (stacked || maxWidths.size() != 2)
        return false;
    // At width 308 each half is (308 - 8) / 2 = 150: widths 150 and 120 fit, but 160 and 20 do
    // not, although their sum would.
    const double half = (width - kGap) / 2;
    return maxWidths[0] <= half && maxWidths[1] <= half;
}

AlertActionsLayout::Result AlertActionsLayout::layout(bool stacked, bool rightToLeft, std::optional<double> width,
                                                      const QList<double> &maxWidths,
                                                      const std::function<double(int, double)> &heightAt) {
    const double w = width.value_or(widest(maxWidths));
    const int n = int(maxWidths.size());
    Result out;
    out.rects.resize(n);
    if (n == 0) {
        out.size = QSizeF(w, 0);
        return out;
    }
    if (sideBySide(stacked, maxWidths, w)) {
        const double cw = (w - kGap) / 2;
        const double h0 = heightAt(0, cw);
        const double h1 = heightAt(1, cw);
        const double h = std::max(h0, h1);
        const double startX = rightToLeft ? w - cw : 0;
        const double endX = rightToLeft ? 0 : w - cw;
        // The shorter action is centred against the taller: heights 40 and 60 put the first at y =
        // 10.
        out.rects[0] = QRectF(startX, (h - h0) / 2, cw, h0);
        out.rects[1] = QRectF(endX, (h - h1) / 2, cw, h1);
        out.size = QSizeF(w, h);
        return out;
    }
    // Stacked: the second to the last from the top, then the first.
    double y = 0;
    auto place = [&](int i) {
        const double h = heightAt(i, w);
        out.rects[i] = QRectF(0, y, w, h);
        y += h + kGap;
    };
    for (int i = 1; i < n; ++i)
        place(i);
    // With three actions 40 high, the second lands at 0, the third at 48 and the first at 96. y
    // ends at 144, and taking off the last gap leaves a height of 136.
    place(0);
    out.size = QSizeF(w, y - kGap);
    return out;
}

CenteredTitleLayout::Result CenteredTitleLayout::layout(bool rightToLeft, std::optional<double> width,
                                                        double titleMaxWidth,
                                                        const std::function<double(double)> &titleHeightAt,
                                                        QSizeF trailing) {
    const double rw = trailing.width();
    const double w = width.value_or(titleMaxWidth + 2 * rw);
    // The trailing width is kept free on both sides: 300 wide with a control of 40 leaves the
    // title 220, starting at x = 40. Below twice the control's width the title gets 0, not a
    // negative width.
    const double tw = std::max(0.0, w - 2 * rw);
    const double th = titleHeightAt(tw);
    const double h = std::max(th, trailing.height());
    Result out;
    out.size = QSizeF(w, h);
    out.title = QRectF(rw, (h - th) / 2, tw, th);
    out.trailing = QRectF(rightToLeft ? 0 : w - rw, (h - trailing.height()) / 2, rw, trailing.height());
    return out;
}

double AlertPopIn::curve(double t) {
    // Built once, on the first call; the run time is passed in seconds, 0.404.
    static const SpringCurve spring(SpringDescription::withDurationAndBounce(0.275, 0), kDurationMs / 1000.0);
    return spring.transform(t);
}

} // namespace veltrin::navigation
