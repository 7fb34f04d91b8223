#pragma once

// The look of one glass pane (a tint and the numbers the glass programs,
// the capture and the frost read) and the presets every glass of the kit is
// drawn from, derived from the colour scheme of the current theme.

#include "veltrin/glass/surface_shadow.h"
#include "veltrin/ui/color_scheme.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QtQml/qqml.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace veltrin::glass {

struct LiquidGlassStyle {
    Q_GADGET
    QML_VALUE_TYPE(liquidGlassStyle)
    Q_PROPERTY(QColor tint MEMBER tint)
    Q_PROPERTY(double toneShift MEMBER toneShift)
    Q_PROPERTY(double blur MEMBER blur)
    Q_PROPERTY(double frostMix MEMBER frostMix)
    Q_PROPERTY(double frostBlur MEMBER frostBlur)
    Q_PROPERTY(double refraction MEMBER refraction)
    Q_PROPERTY(double bevel MEMBER bevel)
    Q_PROPERTY(double saturation MEMBER saturation)
    Q_PROPERTY(double brightness MEMBER brightness)
    Q_PROPERTY(double highlight MEMBER highlight)
    Q_PROPERTY(double highlightWidth MEMBER highlightWidth)
    Q_PROPERTY(double sheen MEMBER sheen)
    Q_PROPERTY(double sheenCurve MEMBER sheenCurve)
    Q_PROPERTY(double sheenOffset MEMBER sheenOffset)
    Q_PROPERTY(double magnify MEMBER magnify)
    Q_PROPERTY(double dispersion MEMBER dispersion)
    Q_PROPERTY(double edgeBlur MEMBER edgeBlur)
    Q_PROPERTY(double edgeShade MEMBER edgeShade)
    // The far edge shade; reading an absent one gives edgeShade.
    Q_PROPERTY(double edgeShadeFar READ edgeShadeFarOrEdge WRITE setEdgeShadeFar)
public:
    QColor tint = Qt::transparent;
    double toneShift = 0;
    double blur = 2.5;
    double frostMix = 0;
    double frostBlur = 0;
    double refraction = 60;
    double bevel = 20;
    double saturation = 1.5;
    double brightness = 1.0;
    double highlight = 0.6;
    double highlightWidth = 1.3;
    double sheen = 0;
    double sheenCurve = 0;
    double sheenOffset = 0;
    double magnify = 0;
    double dispersion = 0;
    double edgeBlur = 0;
    double edgeShade = 0;
    std::optional<double> edgeShadeFar;

    double edgeShadeFarOrEdge() const { return edgeShadeFar.value_or(edgeShade); }
    void setEdgeShadeFar(double value) { edgeShadeFar = value; }
    // Exact: tints equal, the numbers one by one (a NaN equals nothing),
    // edgeShadeFar present alike and equal.
    bool operator==(const LiquidGlassStyle &other) const;

    // Towards no glass: t clamped to 0..1 scales the tint's alpha, tone
    // shift, blur, frost mix, refraction, highlight, magnify, dispersion,
    // edge blur and edge shades; saturation and brightness move towards 1;
    // the rest stays.
    Q_INVOKABLE veltrin::glass::LiquidGlassStyle scale(double t) const;
    Q_INVOKABLE veltrin::glass::LiquidGlassStyle withBlur(double blur) const;
    // Colour and linear interpolation (t not clamped); the result always has
    // an edgeShadeFar.
    static LiquidGlassStyle lerp(const LiquidGlassStyle &a, const LiquidGlassStyle &b, double t);
    // The simplified copy the host captures with at standard quality.
    LiquidGlassStyle simplified() const;

    static LiquidGlassStyle regular(const color::ColorScheme &scheme);
    static LiquidGlassStyle menu(const color::ColorScheme &scheme);
    static LiquidGlassStyle alert(const color::ColorScheme &scheme);
    static LiquidGlassStyle pill(const color::ColorScheme &scheme);
    static LiquidGlassStyle lens(const color::ColorScheme &scheme);
    static LiquidGlassStyle lensContent(const color::ColorScheme &scheme);
    // The frost factor is `opacity` when given, else 0.45 at ultra quality
    // and 0.6 at standard; the tint's alpha is the colour's times it.
    static LiquidGlassStyle frost(const QColor &color, bool ultra, std::optional<double> opacity = std::nullopt);
    static LiquidGlassStyle tinted(const color::ColorScheme &scheme, const QColor &color);
};

size_t qHash(const LiquidGlassStyle &style, size_t seed = 0);

// The dark schemes' glass tint: the surface container raised by tone 7.
// Memoised per surface-container colour; the memo is emptied before a
// lookup once it holds more than 8 entries.
QColor darkGlassTint(const color::ColorScheme &scheme);
// For tests: how many tints the memo holds.
int darkGlassTintCount();

// The one shadow of floating menus, dialogs and the dock.
QList<BoxShadow> menuShadows(const color::ColorScheme &scheme, double factor = 1);
// The neutral fill of controls on glass: white at 0.13 on dark, black at
// 0.13 on light schemes.
QColor glassFillOf(const color::ColorScheme &scheme);
// The standard relative luminance (sRGB, linearised).
double relativeLuminance(const QColor &color);

// The presets of the current theme, recomputed once per theme change (QML
// singleton `LiquidGlassStyles`).
class LiquidGlassStyles : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(veltrin::glass::LiquidGlassStyle regular READ regular NOTIFY changed)
    Q_PROPERTY(veltrin::glass::LiquidGlassStyle menu READ menu NOTIFY changed)
    Q_PROPERTY(veltrin::glass::LiquidGlassStyle alert READ alert NOTIFY changed)
    Q_PROPERTY(veltrin::glass::LiquidGlassStyle pill READ pill NOTIFY changed)
    Q_PROPERTY(veltrin::glass::LiquidGlassStyle lens READ lens NOTIFY changed)
    Q_PROPERTY(veltrin::glass::LiquidGlassStyle lensContent READ lensContent NOTIFY changed)
    Q_PROPERTY(veltrin::glass::LiquidGlassStyle none READ none CONSTANT)
    Q_PROPERTY(QList<veltrin::glass::BoxShadow> menuShadows READ menuShadows NOTIFY changed)
    Q_PROPERTY(QColor glassFill READ glassFill NOTIFY changed)
public:
    explicit LiquidGlassStyles(QObject *parent = nullptr);
    static LiquidGlassStyles *create(QQmlEngine *, QJSEngine *);

    LiquidGlassStyle regular() const { return regular_; }
    LiquidGlassStyle menu() const { return menu_; }
    LiquidGlassStyle alert() const { return alert_; }
    LiquidGlassStyle pill() const { return pill_; }
    LiquidGlassStyle lens() const { return lens_; }
    LiquidGlassStyle lensContent() const { return lensContent_; }
    LiquidGlassStyle none() const { return {}; }
    QList<BoxShadow> menuShadows() const { return menuShadows_; }
    QColor glassFill() const { return glassFill_; }
    // `quality`: a LiquidGlassQuality (0 standard, 1 ultra); `opacity` below
    // 0: the quality's factor.
    Q_INVOKABLE veltrin::glass::LiquidGlassStyle frost(const QColor &color, int quality, double opacity = -1) const;
    Q_INVOKABLE veltrin::glass::LiquidGlassStyle tinted(const QColor &color) const;
    Q_INVOKABLE veltrin::glass::LiquidGlassStyle lerp(const veltrin::glass::LiquidGlassStyle &a,
                                                      const veltrin::glass::LiquidGlassStyle &b, double t) const;
    // How many times the presets were computed (once per theme change).
    int computations() const { return computations_; }

signals:
    void changed();

private:
    void recompute();

    color::ColorScheme scheme_;
    LiquidGlassStyle regular_, menu_, alert_, pill_, lens_, lensContent_;
    QList<BoxShadow> menuShadows_;
    QColor glassFill_;
    int computations_ = 0;
};

} // namespace veltrin::glass
