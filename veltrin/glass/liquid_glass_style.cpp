/*
 * Builds glass looks from a colour scheme and does arithmetic on them: compare, hash, fade, blend
 * and reduce. The preset functions fill a style with fixed numbers, mostly choosing between a dark
 * and a light value, and dark tints come from a small memo shared by all callers.
 * LiquidGlassStyles holds the presets for the installed theme, rebuilds them when the theme
 * reports a change to a different scheme, and then emits changed().
 */
#include "veltrin/glass/liquid_glass_style.h"

#include "veltrin/ui/theme.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace veltrin::glass {

namespace {

// Replaces the colour's alpha; a caller that wants to keep the old one in play multiplies it in
// first.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

// Blends each channel, alpha included, on its own. The clamps keep the channels valid when t lies
// outside 0 to 1.
QColor mixColour(const QColor &a, const QColor &b, double t) {
    const auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(
        std::clamp(lerp(a.redF(), b.redF()), 0.0F, 1.0F), std::clamp(lerp(a.greenF(), b.greenF()), 0.0F, 1.0F),
        std::clamp(lerp(a.blueF(), b.blueF()), 0.0F, 1.0F), std::clamp(lerp(a.alphaF(), b.alphaF()), 0.0F, 1.0F));
}

// The numbers of a style in field order, for equality, lerp and hash.
template <typename Style, typename F> void eachNumber(Style &&a, F &&f) {
    // Hands out member pointers, not values, so one callback can read two styles or write a third.
    // A number missing here is ignored by equality, hash and lerp alike. The optional edgeShadeFar
    // is no plain double, so those three handle it themselves, and scale() keeps its own shorter
    // list.
    for (auto member : {&LiquidGlassStyle::toneShift, &LiquidGlassStyle::blur, &LiquidGlassStyle::frostMix,
                        &LiquidGlassStyle::frostBlur, &LiquidGlassStyle::refraction, &LiquidGlassStyle::bevel,
                        &LiquidGlassStyle::saturation, &LiquidGlassStyle::brightness, &LiquidGlassStyle::highlight,
                        &LiquidGlassStyle::highlightWidth, &LiquidGlassStyle::sheen, &LiquidGlassStyle::sheenCurve,
                        &LiquidGlassStyle::sheenOffset, &LiquidGlassStyle::magnify, &LiquidGlassStyle::dispersion,
                        &LiquidGlassStyle::edgeBlur, &LiquidGlassStyle::edgeShade}) {
        f(member);
    }
    (void)a;
}

struct TintMemo {
    QHash<color::Argb, QColor> tints;
};

TintMemo &tintMemo() {
    static TintMemo memo;
    return memo;
}

} // namespace

bool LiquidGlassStyle::operator==(const LiquidGlassStyle &other) const {
    if (tint != other.tint) {
        return false;
    }
    bool same = true;
    eachNumber(*this, [&](double LiquidGlassStyle::*member) { same = same && this->*member == other.*member; });
    return same && edgeShadeFar == other.edgeShadeFar;
}

size_t qHash(const LiquidGlassStyle &style, size_t seed) {
    seed = qHashMulti(seed, quint64(style.tint.rgba64()));
    eachNumber(style, [&](double LiquidGlassStyle::*member) { seed = qHashMulti(seed, style.*member); });
    // Hashing has_value() as well tells an unset far shade from one set to 0, which operator==
    // also treats as different.
    return qHashMulti(seed, style.edgeShadeFar.has_value(), style.edgeShadeFar.value_or(0));
}

LiquidGlassStyle LiquidGlassStyle::scale(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    LiquidGlassStyle s = *this;
    s.tint = withAlpha(tint, tint.alphaF() * t);
    for (auto member : {&LiquidGlassStyle::toneShift, &LiquidGlassStyle::blur, &LiquidGlassStyle::frostMix,
                        &LiquidGlassStyle::refraction, &LiquidGlassStyle::highlight, &LiquidGlassStyle::magnify,
                        &LiquidGlassStyle::dispersion, &LiquidGlassStyle::edgeBlur, &LiquidGlassStyle::edgeShade}) {
        s.*member = this->*member * t;
    }
    if (edgeShadeFar) {
        s.edgeShadeFar = *edgeShadeFar * t;
    }
    // Saturation and brightness are neutral at 1, not 0, so they fade towards 1: a saturation of
    // 2.84 at t = 0.5 becomes 1 + 1.84 * 0.5 = 1.92.
    s.saturation = 1 + (saturation - 1) * t;
    s.brightness = 1 + (brightness - 1) * t;
    return s;
}

LiquidGlassStyle LiquidGlassStyle::withBlur(double value) const {
    LiquidGlassStyle s = *this;
    s.blur = value;
    return s;
}

LiquidGlassStyle LiquidGlassStyle::lerp(const LiquidGlassStyle &a, const LiquidGlassStyle &b, double t) {
    LiquidGlassStyle s;
    s.tint = mixColour(a.tint, b.tint, t);
    // With these weights t = 0 gives a's number and t = 1 gives b's; t is not clamped, so values
    // beyond that range extrapolate.
    eachNumber(s, [&](double LiquidGlassStyle::*member) { s.*member = a.*member * (1 - t) + b.*member * t; });
    // The result has a far shade set even when neither input had one.
    s.edgeShadeFar = a.edgeShadeFarOrEdge() * (1 - t) + b.edgeShadeFarOrEdge() * t;
    return s;
}

LiquidGlassStyle LiquidGlassStyle::simplified() const {
    // Standard quality drops what needs a second capture or extra taps:
    // a frost mix is captured once, with its frost blur as the only blur.
    if (frostMix == 0 && dispersion == 0 && toneShift == 0) {
        return *this;
    }
    LiquidGlassStyle s = *this;
    s.toneShift = 0;
    // Reads this style's own frostMix, which s is about to lose. The pill preset (blur 0, frostMix
    // 0.72, frostBlur 15.6) comes out with a plain blur of 15.6, while a style without a frost mix
    // keeps its blur.
    s.blur = frostMix > 0 ? frostBlur : blur;
    s.frostMix = 0;
    s.frostBlur = 0;
    s.dispersion = 0;
    return s;
}

QColor darkGlassTint(const color::ColorScheme &scheme) {
    auto &memo = tintMemo().tints;
    // Bounds the memo at nine entries: the first call that finds nine empties it before the
    // lookup, so even a known container colour is then worked out again. The key is the container
    // colour alone, so schemes that share it share the tint.
    if (memo.size() > 8) {
        memo.clear();
    }
    const color::Argb container = scheme.get(color::Role::surfaceContainer);
    auto found = memo.constFind(container);
    if (found != memo.constEnd()) {
        return *found;
    }
    const QColor tint = QColor::fromRgba(color::shiftTone(container, 7));
    memo.insert(container, tint);
    return tint;
}

int darkGlassTintCount() { return int(tintMemo().tints.size()); }

LiquidGlassStyle LiquidGlassStyle::regular(const color::ColorScheme &scheme) {
    const bool dark = scheme.isDark();
    LiquidGlassStyle s;
    // fromRgba() keeps the top byte as alpha: 0x8A is 138 of 255, about 0.54.
    s.tint = dark ? withAlpha(darkGlassTint(scheme), 0.62) : QColor::fromRgba(0x8AFDFDFD);
    s.toneShift = dark ? -0.4 : 0.4;
    s.blur = 2.5;
    s.saturation = dark ? 2.84 : 2.08;
    s.highlight = 0.28;
    s.highlightWidth = 1.2;
    s.sheen = 0.17;
    s.sheenCurve = 1;
    s.sheenOffset = 0.38;
    s.edgeShade = dark ? 0 : 0.25;
    s.edgeShadeFar = 0.75;
    return s;
}

LiquidGlassStyle LiquidGlassStyle::menu(const color::ColorScheme &scheme) {
    const bool dark = scheme.isDark();
    LiquidGlassStyle s;
    s.tint = dark ? withAlpha(darkGlassTint(scheme), 0.63) : withAlpha(scheme.color(color::Role::surfaceBright), 0.55);
    s.toneShift = dark ? -0.53 : 0;
    s.blur = 12;
    s.saturation = dark ? 1.75 : 2;
    s.brightness = dark ? 1.8 : 1.1;
    s.highlight = 0;
    s.highlightWidth = 1.3;
    return s;
}

// The menu look in every number but the blur, so a change to menu() shows here too.
LiquidGlassStyle LiquidGlassStyle::alert(const color::ColorScheme &scheme) { return menu(scheme).withBlur(16); }

LiquidGlassStyle LiquidGlassStyle::pill(const color::ColorScheme &scheme) {
    const bool dark = scheme.isDark();
    LiquidGlassStyle s;
    s.tint = dark ? withAlpha(darkGlassTint(scheme), 0.48) : QColor::fromRgba(0x93F4F4F4);
    s.toneShift = dark ? -0.4 : 0.4;
    s.blur = 0;
    s.frostMix = 0.72;
    s.frostBlur = 15.6;
    s.saturation = dark ? 1.925 : 2.1;
    s.highlight = dark ? 0.35 : 0.6;
    s.highlightWidth = 1.3;
    s.edgeShade = dark ? 0 : 0.35;
    return s;
}

LiquidGlassStyle LiquidGlassStyle::lens(const color::ColorScheme &scheme) {
    const bool dark = scheme.isDark();
    LiquidGlassStyle s;
    // The tint and tone shift are not set here and stay at the struct's defaults.
    s.blur = 0;
    s.refraction = -4.3;
    s.bevel = 5.5;
    s.saturation = 1;
    s.brightness = dark ? 1.33 : 1;
    s.highlight = dark ? 0.3 : 0.6;
    s.highlightWidth = 1.1;
    s.magnify = 0.045;
    s.dispersion = 6.5;
    s.edgeBlur = 1.5;
    s.edgeShade = 0.42;
    return s;
}

LiquidGlassStyle LiquidGlassStyle::lensContent(const color::ColorScheme &scheme) {
    LiquidGlassStyle s;
    s.blur = 0;
    s.refraction = 14;
    s.bevel = 11.2;
    s.saturation = 1;
    s.brightness = scheme.isDark() ? 1.33 : 1;
    s.highlight = 0;
    s.highlightWidth = 1.3;
    s.dispersion = 3.6;
    s.edgeBlur = 2.5;
    return s;
}

double relativeLuminance(const QColor &color) {
    // Undoes the sRGB curve before weighting, with a straight line for the darkest values. The
    // weights add up to 1, so white gives 1; alpha plays no part.
    const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

LiquidGlassStyle LiquidGlassStyle::frost(const QColor &color, bool ultra, std::optional<double> opacity) {
    // An opacity passed in wins over the quality's default, 0 included.
    const double factor = opacity.value_or(ultra ? 0.45 : 0.6);
    LiquidGlassStyle s;
    // The colour's own alpha still counts: 0.8 with the ultra factor 0.45 gives 0.36.
    s.tint = withAlpha(color, color.alphaF() * factor);
    // The split is on linear light, so a mid grey of 0.5 has a luminance of about 0.21 and counts
    // as dark.
    s.toneShift = relativeLuminance(color) >= 0.5 ? 0.4 : -0.4;
    s.blur = 24;
    s.refraction = 0;
    s.bevel = 0;
    s.saturation = 1.6;
    s.highlight = 0;
    s.highlightWidth = 1.3;
    return s;
}

LiquidGlassStyle LiquidGlassStyle::tinted(const color::ColorScheme &scheme, const QColor &color) {
    const bool dark = scheme.isDark();
    LiquidGlassStyle s;
    // Unlike frost(), this discards the alpha that the colour came with.
    s.tint = withAlpha(color, 0.82);
    s.blur = 2.5;
    s.saturation = 1.2;
    s.highlight = dark ? 0.14 : 0.2;
    s.highlightWidth = 1.2;
    s.sheen = 0.17;
    s.sheenCurve = 1;
    s.sheenOffset = 0.38;
    s.edgeShade = dark ? 0 : 0.34;
    s.edgeShadeFar = dark ? 0.73 : 0.5;
    return s;
}

QList<BoxShadow> menuShadows(const color::ColorScheme &scheme, double factor) {
    BoxShadow shadow;
    // A dark scheme deepens the shadow by half: at factor 1 the alpha is 0.177 instead of 0.118.
    // Large factors stop at 1.
    shadow.color = withAlpha(scheme.color(color::Role::shadow), 0.118 * factor * (scheme.isDark() ? 1.5 : 1));
    shadow.offset = QPointF(0, 8);
    shadow.blurRadius = 29;
    return {shadow};
}

QColor glassFillOf(const color::ColorScheme &scheme) {
    return scheme.isDark() ? QColor::fromRgbF(1, 1, 1, 0.13F) : QColor::fromRgbF(0, 0, 0, 0.13F);
}

// ---- Presets of the current theme ------------------------------------------

LiquidGlassStyles::LiquidGlassStyles(QObject *parent) : QObject(parent) {
    // Without an installed theme there is nothing to connect to, and recompute() works from a
    // default ColorScheme.
    if (Theme *theme = Theme::installed()) {
        connect(theme, &Theme::changed, this, &LiquidGlassStyles::recompute);
    }
    recompute();
}

LiquidGlassStyles *LiquidGlassStyles::create(QQmlEngine *, QJSEngine *) { return new LiquidGlassStyles(); }

void LiquidGlassStyles::recompute() {
    Theme *theme = Theme::installed();
    const color::ColorScheme scheme = theme ? theme->scheme() : color::ColorScheme();
    // The count lets the first run through even when the scheme equals the initial scheme_;
    // without it the presets would stay unfilled. Later runs with an equal scheme end here and
    // emit nothing.
    if (computations_ > 0 && scheme == scheme_) {
        return;
    }
    scheme_ = scheme;
    ++computations_;
    regular_ = LiquidGlassStyle::regular(scheme);
    menu_ = LiquidGlassStyle::menu(scheme);
    alert_ = LiquidGlassStyle::alert(scheme);
    pill_ = LiquidGlassStyle::pill(scheme);
    lens_ = LiquidGlassStyle::lens(scheme);
    lensContent_ = LiquidGlassStyle::lensContent(scheme);
    menuShadows_ = glass::menuShadows(scheme);
    glassFill_ = glassFillOf(scheme);
    // Emitted last, so that listeners read a full set from one scheme.
    emit changed();
}

LiquidGlassStyle LiquidGlassStyles::frost(const QColor &color, int quality, double opacity) const {
    // A negative opacity means none was given, while 0 is passed on as a real value. Any quality
    // other than 0 counts as ultra.
    return LiquidGlassStyle::frost(color, quality != 0, opacity < 0 ? std::nullopt : std::optional<double>(opacity));
}

LiquidGlassStyle LiquidGlassStyles::tinted(const QColor &color) const {
    return LiquidGlassStyle::tinted(scheme_, color);
}

LiquidGlassStyle LiquidGlassStyles::lerp(const LiquidGlassStyle &a, const LiquidGlassStyle &b, double t) const {
    return LiquidGlassStyle::lerp(a, b, t);
}

} // namespace veltrin::glass
