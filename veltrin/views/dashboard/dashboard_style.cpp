/*
 * Derives the look that dashboard cards share from a colour scheme, a brightness flag and raw
 * numbers. Surface colours come first, because the soft primary is blended over the card colour
 * already stored in the same struct. Shadows go from CSS-style specs through one blur conversion
 * into lists that are built on first use and returned by reference. The number functions wrap the
 * common formatters, except that small counts are grouped here.
 */
#include "veltrin/views/dashboard/dashboard_style.h"

#include "veltrin/common/num_ext.h"
#include "veltrin/common/time_text.h"

#include <QLocale>

namespace veltrin::views {

using color::Role;
using color::SurfaceLevel;

// Each channel is top * a + bottom * (1 - a): a top channel of 0 at alpha 0.45 over a bottom of 1
// gives 0.55. The bottom's alpha is not read.
QColor compositeOver(const QColor &top, const QColor &bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)), 1.0f);
}

QColor dashboardMuted(const color::ColorScheme &scheme) {
    return scheme.color(scheme.has(Role::onSurfaceVariant) ? Role::onSurfaceVariant : Role::onSurface);
}

DashboardColors DashboardColors::of(const color::ColorScheme &scheme) {
    const auto level = [&](SurfaceLevel l) { return QColor::fromRgba(color::surfaceColorOf(l, scheme)); };
    DashboardColors colors;
    colors.page = level(SurfaceLevel::page);
    colors.card = level(SurfaceLevel::card);
    colors.block = level(SurfaceLevel::block);
    colors.inset = level(SurfaceLevel::inset);
    QColor primary = scheme.color(Role::primary);
    primary.setAlphaF(0.45f);
    // Needs colors.card, so it must stay after the card level is set; until then the card is an
    // invalid QColor, which reads as black.
    colors.softPrimary = compositeOver(primary, colors.card);
    colors.successContainer = QColor::fromRgba(color::successContainer(scheme));
    colors.onSuccessContainer = QColor::fromRgba(color::onSuccessContainer(scheme));
    colors.warning = QColor::fromRgba(color::warning(scheme));
    colors.warningContainer = QColor::fromRgba(color::warningContainer(scheme));
    colors.onWarningContainer = QColor::fromRgba(color::onWarningContainer(scheme));
    return colors;
}

DashboardTextStyle dashboardText(DashboardTextRole role, std::optional<AppTextStyle> base, double fontSize) {
    switch (role) {
    case DashboardTextRole::label:
        return {.slot = AppTextStyle::caption1, .emphasized = false, .tabular = true, .muted = true};
    case DashboardTextRole::figure:
        // The spacing scales with the size passed in: 20 gives -0.4, and the default 0 adds none.
        // Without a base the slot falls back to body.
        return {.slot = base.value_or(AppTextStyle::body),
                .emphasized = true,
                .tabular = true,
                .muted = false,
                .letterSpacing = -0.02 * fontSize};
    case DashboardTextRole::cardTitle:
        return {.slot = AppTextStyle::footnote, .emphasized = true, .tabular = false, .muted = true};
    case DashboardTextRole::mobileCardTitle:
        return {.slot = AppTextStyle::subheadline, .emphasized = true, .tabular = false, .muted = false};
    case DashboardTextRole::unit:
        return {.slot = base.value_or(AppTextStyle::subheadline), .emphasized = true, .tabular = false, .muted = true};
    }
    // Reached only by a value outside the enumeration, since each named role returns above.
    return {};
}

// A blur of 32 gives (16 - 0.5) / 0.57735, about 26.85. The formula reaches 0 exactly at 1, so the
// cut there makes no jump; below it the radius would turn negative.
double dashboardBlurRadius(double cssBlur) { return cssBlur > 1 ? (cssBlur / 2 - 0.5) / 0.57735 : 0; }

namespace {

QList<glass::BoxShadow> shadowsOf(std::initializer_list<DashboardShadowSpec> specs) {
    QList<glass::BoxShadow> shadows;
    for (const DashboardShadowSpec &spec : specs) {
        glass::BoxShadow shadow;
        shadow.color = QColor(0, 0, 0, spec.alpha);
        shadow.offset = QPointF(0, spec.y);
        shadow.blurRadius = dashboardBlurRadius(spec.blur);
        shadow.spreadRadius = spec.spread;
        shadows.append(shadow);
    }
    return shadows;
}

} // namespace

const QList<glass::BoxShadow> &dashboardShadowsE1(bool dark) {
    // The first spec is black at 13/255, moved down 0.5, and its blur of 1 converts to a radius of
    // 0.
    static const QList<glass::BoxShadow> light = shadowsOf({{13, 0.5, 1, 0}, {10, 2, 6, 0}, {23, 12, 32, -6}});
    static const QList<glass::BoxShadow> darkList = shadowsOf({{128, 1, 2, 0}, {140, 10, 28, -6}});
    return dark ? darkList : light;
}

const QList<glass::BoxShadow> &dashboardShadowsE2(bool dark) {
    static const QList<glass::BoxShadow> light = shadowsOf({{15, 1, 3, 0}, {20, 10, 24, 0}, {56, 32, 64, -12}});
    static const QList<glass::BoxShadow> darkList = shadowsOf({{128, 2, 6, 0}, {179, 32, 64, -12}});
    return dark ? darkList : light;
}

QString dashboardTraffic(double bytes) {
    const TrafficText text = traffic(bytes);
    return text.value + u' ' + text.unit;
}

QString dashboardQuota(double bytes) {
    const TrafficText text = quota(bytes);
    return text.value + u' ' + text.unit;
}

QString dashboardCount(qint64 count) {
    // Negative counts take this branch too. The fixed US English locale groups by commas whatever
    // the system locale is.
    if (count < 100000) {
        static const QLocale english(QLocale::English, QLocale::UnitedStates);
        return english.toString(count);
    }
    return compact(count);
}

QString dashboardRunTime(std::optional<qint64> milliseconds) { return getTimeText(milliseconds); }

} // namespace veltrin::views
