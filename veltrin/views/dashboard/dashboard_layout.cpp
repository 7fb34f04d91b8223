#include "veltrin/views/dashboard/dashboard_layout.h"

#include <algorithm>

namespace veltrin::views {

DashboardDensity dashboardDensityOf(QSizeF size) {
    const double width = size.width();
    if (width < 640)
        return DashboardDensity::mobile;
    if (width < 860 || width >= 1040)
        return size.height() >= 824 ? DashboardDensity::standard : DashboardDensity::compact;
    return DashboardDensity::compact;
}

double dashboardTextScale(double textScale) { return std::max(1.0, textScale); }

DashboardFrame dashboardFrameOf(QSizeF body, double textScale, bool providerMode) {
    DashboardFrame frame;
    frame.textScale = dashboardTextScale(textScale);
    frame.size = QSizeF(body.width() / frame.textScale, body.height() / frame.textScale);
    frame.density = dashboardDensityOf(frame.size);
    frame.wide = frame.density != DashboardDensity::mobile && !providerMode;
    frame.columns = frame.wide ? (frame.size.width() >= 860 ? 4 : 2) : 1;
    return frame;
}

double dashboardColumnInset(double availableWidth) { return std::max(16.0, (availableWidth - 560) / 2); }

QList<DashboardWidget> withFixedCards(const QList<DashboardWidget> &cards, bool hasAnnouncement, bool providerMode) {
    QList<DashboardWidget> shown;
    if (hasAnnouncement && !cards.contains(DashboardWidget::announcement))
        shown.append(DashboardWidget::announcement);
    if (!providerMode && !cards.contains(DashboardWidget::currentOutbound))
        shown.append(DashboardWidget::currentOutbound);
    for (DashboardWidget card : cards) {
        if (card == DashboardWidget::announcement && !hasAnnouncement)
            continue;
        shown.append(card);
    }
    return shown;
}

double dashboardCardRadius(DashboardDensity density) { return density == DashboardDensity::mobile ? 34 : 32; }

QSizeF dashboardCardPadding(DashboardDensity density) {
    switch (density) {
    case DashboardDensity::mobile:
        return {22, 20};
    case DashboardDensity::compact:
        return {20, 16};
    case DashboardDensity::standard:
        return {20, 18};
    }
    return {20, 18};
}

double dashboardCardSpacing(ViewMode mode, double spacingScale) {
    const double base = mode == ViewMode::mobile ? 8 : mode == ViewMode::laptop ? 12 : 16;
    return base * spacingScale;
}

double dashboardFitScale(double natural, double available) {
    if (natural <= available)
        return 1;
    if (0.75 * natural > available)
        return 0;
    return available / natural;
}

bool dashboardSwitchRowIconFits(double horizontalPadding, double titleWidth, double iconExtent, double width) {
    return titleWidth <= width - horizontalPadding - iconExtent - 24 - 52;
}

} // namespace veltrin::views
