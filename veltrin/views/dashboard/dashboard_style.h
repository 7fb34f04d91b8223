#pragma once

// The looks every dashboard card shares: its ten colours, its five text
// styles, its two shadow lists and its number formats. All derived from
// the theme's scheme and the common number formats; nothing is stored.

#include "veltrin/glass/surface_shadow.h"
#include "veltrin/ui/color_scheme.h"
#include "veltrin/ui/typography.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace veltrin::views {

struct DashboardColors {
    QColor page;  // behind the cards
    QColor card;  // the card surface
    QColor block; // blocks and segments inside a card; the idle chip
    QColor inset; // wells and tracks inside blocks
    // Primary at 0.45 over the card, opaque: the second data colour.
    QColor softPrimary;
    QColor successContainer;
    QColor onSuccessContainer;
    QColor warning;
    QColor warningContainer;
    QColor onWarningContainer;

    static DashboardColors of(const color::ColorScheme &scheme);
    bool operator==(const DashboardColors &) const = default;
};

// Muted text: on-surface-variant, or on-surface when the scheme has none.
QColor dashboardMuted(const color::ColorScheme &scheme);

// Source-over of `top` on an opaque `bottom`.
QColor compositeOver(const QColor &top, const QColor &bottom);

enum class DashboardTextRole { label, figure, cardTitle, mobileCardTitle, unit };

// A resolved text style: the type-scale slot, emphasized or regular,
// tabular figures, the muted colour (else inherited or given), and a
// letter spacing in pixels.
struct DashboardTextStyle {
    AppTextStyle slot = AppTextStyle::body;
    bool emphasized = false;
    bool tabular = false;
    bool muted = false;
    double letterSpacing = 0;
    bool operator==(const DashboardTextStyle &) const = default;
};

// `base` is the slot for figure and unit (figure: required; unit: default
// subheadline); the others ignore it. `fontSize` is the slot's size, for
// the figure's letter spacing (-0.02 of it).
DashboardTextStyle dashboardText(DashboardTextRole role, std::optional<AppTextStyle> base = std::nullopt,
                                 double fontSize = 0);

// A shadow as given: black at alpha/255, moved down by y, a CSS-style blur
// length and a spread.
struct DashboardShadowSpec {
    int alpha;
    double y;
    double blur;
    double spread;
};

// The blur radius that renders like a CSS blur length b: (b / 2 - 0.5) /
// 0.57735 above 1, else 0.
double dashboardBlurRadius(double cssBlur);

// The resting card's (e1) and the lifted card's (e2) shadows for a
// brightness; each list built once.
const QList<glass::BoxShadow> &dashboardShadowsE1(bool dark);
const QList<glass::BoxShadow> &dashboardShadowsE2(bool dark);

// "1.5 KB", "1024 TB": one decimal, trimmed, one space before the unit.
QString dashboardTraffic(double bytes);
// "1.2 GB": two decimals, trimmed.
QString dashboardQuota(double bytes);
// "99,999" below 100,000, else the locale's compact form ("100K").
QString dashboardCount(qint64 count);
// The run time "01:00:00", "999:59:59" from 1,000 hours on, "00:00:00"
// for none.
QString dashboardRunTime(std::optional<qint64> milliseconds);

} // namespace veltrin::views
