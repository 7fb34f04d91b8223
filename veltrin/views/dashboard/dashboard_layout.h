#pragma once

// The dashboard's layout maths: the density of a page size, the text
// scale, the column count, the one-column insets, the fixed cards, the
// card geometry of a density, and where the cards of a plain grid go.

#include "veltrin/enum/enums.h"

#include <QList>
#include <QRectF>
#include <QSizeF>

namespace veltrin::views {

// Index order matters (0 mobile, 1 compact, 2 standard).
enum class DashboardDensity { mobile, compact, standard };

// Below 640 wide mobile; 860 up to 1040 compact; otherwise standard from
// 824 high, else compact.
DashboardDensity dashboardDensityOf(QSizeF size);

// The user's text scale raised to at least 1.
double dashboardTextScale(double textScale);

// What the page lays out for a body size and text scale: the scaled size,
// its density, whether the wide layout applies, its column count.
struct DashboardFrame {
    double textScale = 1;
    QSizeF size; // the body's size divided by the text scale
    DashboardDensity density = DashboardDensity::mobile;
    bool wide = false;
    int columns = 1;
    bool operator==(const DashboardFrame &) const = default;
};
DashboardFrame dashboardFrameOf(QSizeF body, double textScale, bool providerMode);

// The one column: at most 560 wide and centred, at least 16 from the sides.
double dashboardColumnInset(double availableWidth);

// The list a layout shows: the announcement first when there is one and
// the user did not place it, the status card outside provider mode when
// missing, then the cards in order without a placed announcement while
// there is none.
QList<DashboardWidget> withFixedCards(const QList<DashboardWidget> &cards, bool hasAnnouncement,
                                      bool providerMode = false);

// The space between cards: 8, 12 or 16 for the mobile, laptop and
// desktop view modes, times the adaptive spacing factor.
double dashboardCardSpacing(ViewMode mode, double spacingScale);

// Card radius and padding (horizontal, vertical) of a density.
double dashboardCardRadius(DashboardDensity density);
QSizeF dashboardCardPadding(DashboardDensity density);

// How a one-line text `natural` wide fits `available`: 1 in full, the
// factor it is scaled down by (at least 0.75), or 0 when it is cut with an
// ellipsis instead.
double dashboardFitScale(double natural, double available);

// Whether a switch row's icon leaves room for a title `titleWidth` wide:
// width - horizontal padding - icon - 24 (two gaps) - 52 (the switch).
bool dashboardSwitchRowIconFits(double horizontalPadding, double titleWidth, double iconExtent, double width);

// The wide layout's typed rows: cards of one kind of row share a row, as
// many as their spans fill of the column count, in the user's order.
enum class WideRowKind { announcement, top, control, middle, bottom };
WideRowKind wideRowKind(DashboardWidget kind);
// Announcement: all columns; status, speed and the control cards: two;
// the middle cards: one; connection stats and proxy groups: half.
int wideSpan(DashboardWidget kind, int columns);
struct WideRow {
    WideRowKind kind = WideRowKind::top;
    QList<DashboardWidget> cards;
    bool operator==(const WideRow &) const = default;
};
QList<WideRow> wideRowsOf(const QList<DashboardWidget> &cards, int columns);
// A wide row's height by its kind and the density, times the text scale:
// top 176 (compact) / 208, control 56 / 64, middle 152 / 176 and 44 more
// while the current profile has visible offers, bottom 112 / 120; the
// announcement row's least height, 100 / 112 (its card's own when taller).
double wideRowHeight(WideRowKind kind, DashboardDensity density, double textScale, bool offers);
// A column of the wide grid: the width left by the 40 of the insets and
// the spacing, shared, at most 440 × the text scale (the rest centres the
// grid).
double wideColumnWidth(double availableWidth, int columns, double spacing, double textScale);

} // namespace veltrin::views
