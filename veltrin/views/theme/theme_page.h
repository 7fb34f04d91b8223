#pragma once

// The theme page's rules for QML (theme_rules.h):
//   ThemeRules { id: rules }   rules.swatchLayout(width).perLine
// Stateless; each call answers from its arguments.

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace veltrin::theme_views {

class ThemeRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double lowestTextScale READ lowestTextScale CONSTANT)
    Q_PROPERTY(double highestTextScale READ highestTextScale CONSTANT)
    Q_PROPERTY(double neutralTextScale READ neutralTextScale CONSTANT)
    Q_PROPERTY(int textScaleDivisions READ textScaleDivisions CONSTANT)
public:
    explicit ThemeRules(QObject *parent = nullptr);
    double lowestTextScale() const;
    double highestTextScale() const;
    double neutralTextScale() const;
    int textScaleDivisions() const;
    // {perLine, spacing} for the swatch panel's inner width.
    Q_INVOKABLE QVariantMap swatchLayout(double innerWidth) const;
    Q_INVOKABLE double snappedTextScale(double value) const;
    Q_INVOKABLE QString textScalePercent(double factor) const;
    // `dragValue` undefined or null while no drag is in progress.
    Q_INVOKABLE double displayedTextScale(const QVariant &dragValue, bool enabled, double storedScale,
                                          double systemScale) const;
    // The theme colour row's edits over the stored list and seed (numbers,
    // the seed null when it follows the system colour): a map of the
    // fields to write, {primaryColors, primaryColor}.
    Q_INVOKABLE QVariantMap colorsAdded(const QVariantList &colors, const QVariant &seed, double added) const;
    Q_INVOKABLE QVariantMap colorsEdited(const QVariantList &colors, const QVariant &seed, double from,
                                         double to) const;
    Q_INVOKABLE QVariantMap colorsDeleted(const QVariantList &colors, const QVariant &seed, double deleted) const;
    // The defaults a reset writes: {primaryColor, primaryColors, colorStyle}.
    Q_INVOKABLE QVariantMap colorDefaults() const;
    // Whether the seed, the list (in order) and the style are the defaults.
    Q_INVOKABLE bool colorsAreDefault(const QVariant &seed, const QVariantList &colors, const QString &style) const;
    // "#RRGGBB" of a stored ARGB colour (alpha left out).
    Q_INVOKABLE QString colorName(double argb) const;
};

} // namespace veltrin::theme_views
