/*
 * Carries the theme page's rules over to QML. Colours arrive as plain numbers with a seed that may
 * be null, become a ThemeColors, pass through one of the pure list edits and leave as a map of the
 * fields to write. The text scale and swatch calls go almost straight to the free functions of the
 * same name. No call keeps its result, so a caller has to store the returned map before it asks
 * for a further edit.
 */
#include "veltrin/views/theme/theme_page.h"

#include "veltrin/views/theme/theme_rules.h"

#include "veltrin/settings/appearance_settings.h"

#include <QColor>

namespace veltrin::theme_views {

namespace {

ThemeColors colorsOf(const QVariantList &colors, const QVariant &seed) {
    ThemeColors out;
    for (const QVariant &color : colors)
        out.colors.append(color.toLongLong());
    // QML's undefined arrives as an invalid variant and its null as a null one; both leave the
    // seed empty.
    if (seed.isValid() && !seed.isNull())
        out.seed = seed.toLongLong();
    return out;
}

QVariantList listOf(const QList<qint64> &colors) {
    QVariantList out;
    for (const qint64 color : colors)
        out.append(color);
    return out;
}

QVariantMap fieldsOf(const ThemeColors &colors) {
    // Without a seed the key is still there and holds null, so writing the map clears a stored
    // seed instead of leaving the old one in place.
    return {{QStringLiteral("primaryColors"), listOf(colors.colors)},
            {QStringLiteral("primaryColor"), colors.seed ? QVariant(*colors.seed) : QVariant::fromValue(nullptr)}};
}

} // namespace

ThemeRules::ThemeRules(QObject *parent) : QObject(parent) {}

QVariantMap ThemeRules::colorsAdded(const QVariantList &colors, const QVariant &seed, double added) const {
    return fieldsOf(withAdded(colorsOf(colors, seed), qint64(added)));
}

QVariantMap ThemeRules::colorsEdited(const QVariantList &colors, const QVariant &seed, double from, double to) const {
    return fieldsOf(withEdited(colorsOf(colors, seed), qint64(from), qint64(to)));
}

QVariantMap ThemeRules::colorsDeleted(const QVariantList &colors, const QVariant &seed, double deleted) const {
    return fieldsOf(withDeleted(colorsOf(colors, seed), qint64(deleted), kDefaultPrimaryColor));
}

QVariantMap ThemeRules::colorDefaults() const {
    // These three values are the ones colorsAreDefault compares, the style literal included, so a
    // change here has to be made there too.
    QVariantMap fields = fieldsOf({defaultPrimaryColors(), kDefaultPrimaryColor});
    fields.insert(QStringLiteral("colorStyle"), QStringLiteral("vivid"));
    return fields;
}

bool ThemeRules::colorsAreDefault(const QVariant &seed, const QVariantList &colors, const QString &style) const {
    return colorsOf(colors, seed) == ThemeColors{defaultPrimaryColors(), kDefaultPrimaryColor} &&
           style == QLatin1String("vivid");
}

double ThemeRules::lowestTextScale() const { return kLowestTextScale; }
double ThemeRules::highestTextScale() const { return kHighestTextScale; }
double ThemeRules::neutralTextScale() const { return kNeutralTextScale; }
// The namespace has to be spelled out: inside the class the member hides the free function and
// would call itself.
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
    // The mask keeps the low 32 bits, so a colour stored as a negative number works too: -65536
    // becomes 0xFFFF0000 and reads "#FF0000".
    return QColor::fromRgba(QRgb(qint64(argb) & 0xffffffff)).name(QColor::HexRgb).toUpper();
}

} // namespace veltrin::theme_views
