/*
 * Turns a page size, a text scale and the user's card list into plain layout numbers, as free
 * functions that keep no state, so equal input gives equal output. dashboardFrameOf comes first:
 * it divides the body by the text scale, then derives density and column count from the result.
 * The wide grid takes those columns to wideRowsOf, which packs cards by wideRowKind and wideSpan.
 * Row height and column width are then computed with the text scale multiplied back in.
 */
#include "veltrin/views/dashboard/dashboard_layout.h"

#include "veltrin/views/common/card_spacing.h"

#include <algorithm>

namespace veltrin::views {

DashboardDensity dashboardDensityOf(QSizeF size) {
    const double width = size.width();
    if (width < 640)
        return DashboardDensity::mobile;
    // Height counts only outside 860 to 1040: 850 x 900 is standard, while 900 x 900 is compact.
    // 860 is also where dashboardFrameOf goes from two columns to four.
    if (width < 860 || width >= 1040)
        return size.height() >= 824 ? DashboardDensity::standard : DashboardDensity::compact;
    return DashboardDensity::compact;
}

double dashboardTextScale(double textScale) { return std::max(1.0, textScale); }

DashboardFrame dashboardFrameOf(QSizeF body, double textScale, bool providerMode) {
    DashboardFrame frame;
    frame.textScale = dashboardTextScale(textScale);
    // The order matters: density is judged on the divided size, and wide and columns build on
    // density. A 1280 x 900 body at scale 1.25 becomes 1024 x 720, so compact with four columns;
    // at scale 1 it is standard.
    frame.size = QSizeF(body.width() / frame.textScale, body.height() / frame.textScale);
    frame.density = dashboardDensityOf(frame.size);
    frame.wide = frame.density != DashboardDensity::mobile && !providerMode;
    frame.columns = frame.wide ? (frame.size.width() >= 860 ? 4 : 2) : 1;
    return frame;
}

// The two limits meet at 592: a width of 1000 gives insets of 220, one of 400 gives 16 and a
// column of 368.
double dashboardColumnInset(double availableWidth) { return std::max(16.0, (availableWidth - 560) / 2); }

QList<DashboardWidget> withFixedCards(const QList<DashboardWidget> &cards, bool hasAnnouncement, bool providerMode) {
    QList<DashboardWidget> shown;
    if (hasAnnouncement && !cards.contains(DashboardWidget::announcement))
        shown.append(DashboardWidget::announcement);
    // Provider mode only stops the card from being added; one already in the list is still shown
    // by the loop below.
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
    // Reached only by a value outside the enumerators, which an int cast to the enum can produce.
    return {20, 18};
}

double dashboardCardSpacing(ViewMode mode, double spacingScale) { return modeSpacing(mode) * spacingScale; }

double dashboardFitScale(double natural, double available) {
    // A width of 0 never reaches the division below. For a text 100 wide, 80 available gives 0.8,
    // 75 gives 0.75 and 70 gives 0.
    if (natural <= available)
        return 1;
    if (0.75 * natural > available)
        return 0;
    return available / natural;
}

bool dashboardSwitchRowIconFits(double horizontalPadding, double titleWidth, double iconExtent, double width) {
    // An exact fit counts as fitting. With width 300, padding 40 and an icon of 24, a title may be
    // up to 160 wide.
    return titleWidth <= width - horizontalPadding - iconExtent - 24 - 52;
}

WideRowKind wideRowKind(DashboardWidget kind) {
    using W = DashboardWidget;
    switch (kind) {
    case W::announcement:
        return WideRowKind::announcement;
    case W::currentOutbound:
    case W::networkSpeed:
        return WideRowKind::top;
    case W::outboundMode:
    case W::vpnButton:
    case W::networkTakeover:
        return WideRowKind::control;
    case W::intranetIp:
    case W::profiles:
    case W::serviceStatus:
    case W::memoryInfo:
        return WideRowKind::middle;
    case W::connectionStats:
    case W::proxyGroups:
        return WideRowKind::bottom;
    }
    return WideRowKind::middle;
}

int wideSpan(DashboardWidget kind, int columns) {
    switch (wideRowKind(kind)) {
    case WideRowKind::announcement:
        return columns;
    case WideRowKind::top:
    case WideRowKind::control:
        return std::min(columns, 2);
    case WideRowKind::middle:
        return 1;
    case WideRowKind::bottom:
        // Half of four columns is 2 and of two is 1; with one column the division gives 0, so the
        // floor of 1 keeps the card visible.
        return std::max(1, columns / 2);
    }
    return 1;
}

QList<WideRow> wideRowsOf(const QList<DashboardWidget> &cards, int columns) {
    QList<WideRow> rows;
    int used = 0;
    for (const DashboardWidget card : cards) {
        const int span = wideSpan(card, columns);
        // Only the last row is open, so a change of kind closes it for good and later cards never
        // fill its gap: networkSpeed, vpnButton, currentOutbound make three rows even in four
        // columns. isEmpty() has to be tested first, since last() needs a non-empty list.
        if (rows.isEmpty() || rows.last().kind != wideRowKind(card) || used + span > columns) {
            rows.append(WideRow{wideRowKind(card), {card}});
            used = span;
        } else {
            rows.last().cards.append(card);
            used += span;
        }
    }
    return rows;
}

double wideRowHeight(WideRowKind kind, DashboardDensity density, double textScale, bool offers) {
    const bool compact = density == DashboardDensity::compact;
    double height = 0;
    switch (kind) {
    case WideRowKind::announcement:
        height = compact ? 100 : 112;
        break;
    case WideRowKind::top:
        height = compact ? 176 : 208;
        break;
    case WideRowKind::control:
        height = compact ? 56 : 64;
        break;
    case WideRowKind::middle:
        // A compact row with offers at scale 1.25 is (152 + 44) x 1.25 = 245 high.
        height = (compact ? 152 : 176) + (offers ? 44 : 0);
        break;
    case WideRowKind::bottom:
        height = compact ? 112 : 120;
        break;
    }
    return height * dashboardTextScale(textScale);
}

double wideColumnWidth(double availableWidth, int columns, double spacing, double textScale) {
    const int c = std::max(1, columns);
    // Four columns with spacing 16 get (1200 - 40 - 48) / 4 = 278 each at 1200 wide; at 2000 the
    // share of 478 is cut to 440 at scale 1. A width too small for the insets and gaps gives 0,
    // not a negative.
    return std::max(0.0, std::min((availableWidth - 40 - (c - 1) * spacing) / c, 440 * textScale));
}

} // namespace veltrin::views
