/*
 * Turns a progress from 0 to 1 into the sidebar's width, label opacity and selection bar, using
 * free functions that keep no state. SidebarLayout offers them to QML and adds what depends on the
 * application: text direction, type scale and text measuring.
 */
#include "veltrin/dock/sidebar_layout.h"

#include "veltrin/kit/motion.h"
#include "veltrin/ui/typography.h"

#include <QGuiApplication>
#include <QTextLayout>
#include <algorithm>

namespace veltrin::dock {

// The font size cancels at text scale 1, leaving 40; at scale 1.5 and size 14 the result is 21 +
// 40 - 14 = 47.
double sidebarButtonHeight(double textScale, double fontSize) { return textScale * fontSize + 40 - fontSize; }

double sidebarWidth(double t) {
    return SidebarMeasures::railWidth + (SidebarMeasures::expandedWidth - SidebarMeasures::railWidth) * t;
}

// Stays 0 up to t = 0.4, then rises evenly: t = 0.7 gives 0.5.
double sidebarLabelOpacity(double t) { return std::clamp((t - 0.4) / 0.6, 0.0, 1.0); }

QPointF sidebarIndicator(int from, int to, double v, double rowHeight) {
    const auto topOf = [rowHeight](int i) {
        return i * rowHeight + (rowHeight - SidebarMeasures::indicatorLength) / 2;
    };
    const double lead = kit::Curves::transform(kit::Curves::EaseOutCubic, std::min(v / 0.6, 1.0));
    const double trail = kit::Curves::transform(kit::Curves::EaseInOutCubic, std::max((v - 0.35) / 0.65, 0.0));
    const double a = topOf(from);
    const double b = topOf(to);
    double top = 0;
    double lowerTop = 0;
    // The edge facing the target takes `lead` and the other `trail`, so the bar stretches in
    // either direction; with from equal to to it stays put.
    if (a <= b) {
        top = a + (b - a) * trail;
        lowerTop = a + (b - a) * lead;
    } else {
        top = a + (b - a) * lead;
        lowerTop = a + (b - a) * trail;
    }
    return {top, lowerTop - top + SidebarMeasures::indicatorLength};
}

SidebarLayout::SidebarLayout(QObject *parent) : QObject(parent) {
    connect(qGuiApp, &QGuiApplication::layoutDirectionChanged, this, &SidebarLayout::directionChanged);
}

bool SidebarLayout::rightToLeft() const { return QGuiApplication::isRightToLeft(); }

double SidebarLayout::labelSize() const { return typeSlot(AppTextStyle::subheadline).size; }

double SidebarLayout::standardEasing(double t) const { return kit::cubicBezier(0.2, 0, 0, 1, std::clamp(t, 0.0, 1.0)); }

bool SidebarLayout::fitsOneLine(const QString &text, const QFont &font, double maxWidth) const {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return true;
    }
    line.setLineWidth(maxWidth);
    // A text that wraps leaves characters over; an unbreakable word wider than maxWidth stays on
    // the line and is caught by its natural width.
    const bool fits = line.textLength() >= text.size() && line.naturalTextWidth() <= maxWidth;
    layout.endLayout();
    return fits;
}

} // namespace veltrin::dock
