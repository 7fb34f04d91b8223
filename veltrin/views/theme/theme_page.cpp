#include "veltrin/views/theme/theme_page.h"

#include "veltrin/views/theme/theme_rules.h"

#include <QColor>

namespace veltrin::theme_views {

ThemeRules::ThemeRules(QObject *parent) : QObject(parent) {}

double ThemeRules::lowestTextScale() const { return kLowestTextScale; }
double ThemeRules::highestTextScale() const { return kHighestTextScale; }
double ThemeRules::neutralTextScale() const { return kNeutralTextScale; }
int ThemeRules::textScaleDivisions() const { return theme_views::textScaleDivisions(); }

QVariantMap ThemeRules::swatchLayout(double innerWidth) const {
    const SwatchLayout layout = theme_views::swatchLayout(innerWidth);
    return {{QStringLiteral("perLine"), layout.perLine}, {QStringLiteral("spacing"), layout.spacing}};
}

double ThemeRules::snappedTextScale(double value) const { return theme_views::snappedTextScale(value); }

QString ThemeRules::textScalePercent(double factor) const { return theme_views::textScalePercent(factor); }

double ThemeRules::displayedTextScale(const QVariant &dragValue, bool enabled, double storedScale,
                                      double systemScale) const {
    const std::optional<double> drag =
        dragValue.isValid() && !dragValue.isNull() ? std::optional(dragValue.toDouble()) : std::nullopt;
    return theme_views::displayedTextScale(drag, enabled, storedScale, systemScale);
}

QString ThemeRules::colorName(double argb) const {
    return QColor::fromRgba(QRgb(qint64(argb) & 0xffffffff)).name(QColor::HexRgb).toUpper();
}

} // namespace veltrin::theme_views
