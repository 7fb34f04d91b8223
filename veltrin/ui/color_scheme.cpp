/*
 * Derives the application's colours from one seed colour. dynamicSchemeFor() supplies the
 * palettes, seededColorScheme() turns them into a role table with its own primary, container and
 * neutral tones, and toPureBlack() and elevated() return shifted copies of such a table. The
 * semantic, scrim and surface-level functions read a finished scheme and choose tones or roles by
 * its brightness. Shared state is limited to the two fixed palettes and a per-thread cache of the
 * last palettes built.
 */
#include "veltrin/ui/color_scheme.h"

#include <algorithm>
#include <cmath>

namespace veltrin::color {

namespace {

const TonalPalette &successPalette() {
    // Built on the first call and reused after it; the language makes this initialisation safe
    // across threads.
    static const TonalPalette palette = TonalPalette::of(Hct(0xff4caf50u));
    return palette;
}

const TonalPalette &warningPalette() {
    static const TonalPalette palette = TonalPalette::of(Hct(0xffff9800u));
    return palette;
}

Argb toneOfPalette(const ColorScheme &s, const TonalPalette &palette, double light, double dark) {
    return palette.tone(s.isDark() ? dark : light);
}

} // namespace

Variant variantOf(ColorStyle style) {
    switch (style) {
    case ColorStyle::soft:
        return Variant::tonalSpot;
    case ColorStyle::monochrome:
        return Variant::monochrome;
    case ColorStyle::vivid:
    case ColorStyle::tinted:
        break;
    }
    return Variant::content;
}

Argb ColorScheme::get(Role role) const {
    if (const auto &v = roles_[size_t(role)]) {
        return *v;
    }
    switch (role) {
    case Role::background:
        return get(Role::surface);
    case Role::onBackground:
        return get(Role::onSurface);
    case Role::surfaceVariant:
        return get(Role::surfaceContainerHighest);
    case Role::surface:
        // This constant ends the recursion: the other cases lead back to surface, so an unset
        // surface needs an answer of its own. In an empty dark scheme, background asks for surface
        // and gets black.
        return dark_ ? 0xff000000u : 0xffffffffu;
    default:
        return get(Role::surface);
    }
}

ColorScheme ColorScheme::of(const DynamicScheme &scheme) {
    ColorScheme out(scheme.isDark());
    // Relies on the Role values running from 0 to kRoleCount - 1 without gaps, as the roles_ array
    // does.
    for (int i = 0; i < kRoleCount; ++i) {
        out.set(Role(i), scheme.argb(Role(i)));
    }
    return out;
}

DynamicScheme dynamicSchemeFor(Argb seed, bool dark, ColorStyle style) {
    // One entry: the scheme last built. The other brightness of the same
    // seed and variant reuses its palettes.
    struct Last {
        Argb seed;
        Variant variant;
        SchemePalettes palettes;
    };
    // One entry per thread, so no lock is needed.
    static thread_local std::optional<Last> last;
    const Variant variant = variantOf(style);
    const Hct source(seed);
    // Brightness is left out of the key because the palettes do not depend on it. The variant
    // stands in for the style, so vivid and tinted, which both map to content, share an entry.
    if (last && last->seed == seed && last->variant == variant) {
        return DynamicScheme(source, variant, dark, last->palettes);
    }
    DynamicScheme scheme(source, variant, dark);
    last = Last{seed, variant, scheme.palettes()};
    return scheme;
}

ColorScheme seededColorScheme(Argb seed, bool dark, ColorStyle style) {
    const Hct seedHct(seed);
    const DynamicScheme dyn = dynamicSchemeFor(seed, dark, style);
    // Primary's hue with chroma held to 48, so a strong seed does not give an equally strong
    // container.
    const TonalPalette container(dyn.palettes().primary.hue(), std::min(dyn.palettes().primary.chroma(), 48.0));
    std::optional<double> tintChroma;
    if (style == ColorStyle::tinted) {
        // A sixth of the seed's chroma, at most 10: chroma 48 gives 8, chroma 90 would give 15 and
        // is held to 10.
        tintChroma = std::min(seedHct.chroma() / 6.0, 10.0);
    }

    ColorScheme out(dark);
    if (style == ColorStyle::vivid || style == ColorStyle::tinted) {
        // Keeps primary in a middle tone range. In dark, seed tone 40 becomes 43 and is raised to
        // 50, while 60 becomes 63; in light, 80 is lowered to 60 and 45 stays.
        const double target =
            dark ? std::clamp(seedHct.tone() + 3, 50.0, 75.0) : std::clamp(seedHct.tone(), 35.0, 60.0);
        // An unchanged tone uses the seed as it is, skipping a conversion that could alter it
        // slightly. In light that covers seeds of tone 35 to 60.
        const Argb primary =
            target == seedHct.tone() ? seed : Hct::from(seedHct.hue(), seedHct.chroma(), target).argb();
        // White text up to tone 60, a near-black of the seed's hue above it. Light primaries stop
        // at 60, so they always get white.
        const Argb onPrimary = target <= 60 ? 0xffffffffu : TonalPalette(seedHct.hue(), seedHct.chroma()).tone(10);
        out.set(Role::primary, primary);
        out.set(Role::onPrimary, onPrimary);
    } else {
        out.set(Role::primary, dyn.argb(Role::primary));
        out.set(Role::onPrimary, dyn.argb(Role::onPrimary));
    }
    out.set(Role::primaryContainer, container.tone(dark ? 30 : 90));
    out.set(Role::onPrimaryContainer, container.tone(dark ? 90 : 30));

    for (Role role : {Role::primaryFixed,
                      Role::primaryFixedDim,
                      Role::onPrimaryFixed,
                      Role::onPrimaryFixedVariant,
                      Role::secondary,
                      Role::onSecondary,
                      Role::secondaryContainer,
                      Role::onSecondaryContainer,
                      Role::secondaryFixed,
                      Role::secondaryFixedDim,
                      Role::onSecondaryFixed,
                      Role::onSecondaryFixedVariant,
                      Role::tertiary,
                      Role::onTertiary,
                      Role::tertiaryContainer,
                      Role::onTertiaryContainer,
                      Role::tertiaryFixed,
                      Role::tertiaryFixedDim,
                      Role::onTertiaryFixed,
                      Role::onTertiaryFixedVariant,
                      Role::error,
                      Role::onError,
                      Role::errorContainer,
                      Role::onErrorContainer,
                      Role::outline,
                      Role::onSurfaceVariant,
                      Role::inverseSurface,
                      Role::inverseOnSurface,
                      Role::inversePrimary,
                      Role::shadow,
                      Role::scrim}) {
        out.set(role, dyn.argb(role));
    }
    // Dark text takes tone 97 of the role's own palette; light keeps the dynamic scheme's colour.
    out.set(Role::onSurface, dark ? dyn.paletteOf(Role::onSurface).tone(97) : dyn.argb(Role::onSurface));

    // Sets a role from its palette's hue with a reduced chroma. With cap 3, a palette chroma of 6
    // becomes 3; for the tinted style the tint chroma replaces the cap altogether, so 8 stays 8.
    // darkTone counts in dark schemes only, and nullopt keeps the dynamic tone.
    const auto neutral = [&](Role role, double cap, std::optional<double> darkTone) {
        const TonalPalette &palette = dyn.paletteOf(role);
        const double chroma = tintChroma ? *tintChroma : std::min(palette.chroma(), cap);
        const double tone = dark && darkTone ? *darkTone : dyn.tone(role);
        out.set(role, Hct::from(palette.hue(), chroma, tone).argb());
    };
    const double surfaceCap = dark ? 3 : 1.5;
    neutral(Role::surface, surfaceCap, std::nullopt);
    neutral(Role::surfaceBright, surfaceCap, std::nullopt);
    neutral(Role::surfaceDim, 3, std::nullopt);
    neutral(Role::surfaceContainerLowest, 3, std::nullopt);
    neutral(Role::surfaceContainerLow, 3, std::nullopt);
    neutral(Role::surfaceContainer, 3, 15);
    neutral(Role::surfaceContainerHigh, 3, 21);
    neutral(Role::surfaceContainerHighest, 3, 27);
    neutral(Role::outlineVariant, 4, std::nullopt);
    // Reads the finished primary, so it has to come after primary is set above.
    out.set(Role::surfaceTint, out.get(Role::primary));
    return out;
}

ColorScheme toPureBlack(const ColorScheme &scheme, bool pureBlack) {
    if (!pureBlack || !scheme.isDark()) {
        return scheme;
    }
    ColorScheme out = scheme;
    // The shift that takes surface to tone 0, applied to the containers too so that their
    // distances survive. With surface at 6, containers at 15, 21 and 27 move to 9, 15 and 21.
    const double d = -toneOf(scheme.get(Role::surface));
    for (Role role : {Role::surface, Role::surfaceDim, Role::surfaceContainerLowest}) {
        out.set(role, 0xff000000u);
    }
    for (Role role : {Role::surfaceContainerLow, Role::surfaceContainer, Role::surfaceContainerHigh,
                      Role::surfaceContainerHighest, Role::surfaceBright}) {
        out.set(role, shiftTone(scheme.get(role), d));
    }
    return out;
}

double toneOf(Argb argb) { return Hct(argb).tone(); }

Argb shiftTone(Argb argb, double delta) {
    // Alpha is forced to opaque before the conversion, so a translucent input loses its
    // transparency.
    const Hct hct(argb | 0xff000000u);
    return Hct::from(hct.hue(), hct.chroma(), std::clamp(hct.tone() + delta, 0.0, 100.0)).argb();
}

// Six hex digits padded with zeros, so 0xff00ff0a gives #00FF0A.
QString hexOf(Argb argb) { return QStringLiteral("#%1").arg(argb & 0xffffffu, 6, 16, QLatin1Char('0')).toUpper(); }

Argb withOpacity(Argb argb, double opacity) {
    // Clamped first so that the result fits in eight bits, then rounded: 0.32 gives 81.6, hence
    // 82.
    const auto alpha = quint32(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0));
    return (argb & 0xffffffu) | (alpha << 24);
}

Argb success(const ColorScheme &s) { return toneOfPalette(s, successPalette(), 40, 80); }
Argb successContainer(const ColorScheme &s) { return toneOfPalette(s, successPalette(), 90, 30); }
Argb onSuccessContainer(const ColorScheme &s) { return toneOfPalette(s, successPalette(), 30, 90); }
Argb warning(const ColorScheme &s) { return toneOfPalette(s, warningPalette(), 40, 80); }
Argb warningContainer(const ColorScheme &s) { return toneOfPalette(s, warningPalette(), 90, 30); }
Argb onWarningContainer(const ColorScheme &s) { return toneOfPalette(s, warningPalette(), 30, 90); }
Argb destructive(const ColorScheme &s) { return s.isDark() ? 0xffff4245u : 0xffff383cu; }

Argb modalScrim(const ColorScheme &s) {
    // has() is checked first because get() would answer an unset scrim with the surface colour,
    // not with black.
    return withOpacity(s.has(Role::scrim) ? s.get(Role::scrim) : 0xff000000u, 0.32);
}

Argb alertScrim(const ColorScheme &s) {
    return withOpacity(s.has(Role::scrim) ? s.get(Role::scrim) : 0xff000000u, s.isDark() ? 0.48 : 0.2);
}

std::optional<Argb> delayColor(const ColorScheme &s, std::optional<int> delayMs) {
    if (!delayMs) {
        return std::nullopt;
    }
    if (*delayMs < 0) {
        return s.get(Role::error);
    }
    // A delay of 0 counts as a measurement and reads as success.
    return *delayMs < 600 ? success(s) : warning(s);
}

Argb surfaceColorOf(SurfaceLevel level, const ColorScheme &s) {
    // Dark levels climb through the containers, 15, 21 and 27 in a seeded scheme. Light ones
    // alternate instead: a page is surfaceContainer, a card on it surfaceBright, a block
    // surfaceContainer again.
    const bool dark = s.isDark();
    switch (level) {
    case SurfaceLevel::page:
        return s.get(dark ? Role::surface : Role::surfaceContainer);
    case SurfaceLevel::card:
        return s.get(dark ? Role::surfaceContainer : Role::surfaceBright);
    case SurfaceLevel::block:
        return s.get(dark ? Role::surfaceContainerHigh : Role::surfaceContainer);
    case SurfaceLevel::inset:
        break;
    }
    return s.get(Role::surfaceContainerHighest);
}

SurfaceLevel raisedSurfaceLevel(SurfaceLevel level) {
    switch (level) {
    case SurfaceLevel::page:
        return SurfaceLevel::card;
    case SurfaceLevel::card:
        return SurfaceLevel::block;
    case SurfaceLevel::block:
    case SurfaceLevel::inset:
        break;
    }
    // Inset is the top level, so raising it returns inset again.
    return SurfaceLevel::inset;
}

Argb chromeSurface(const ColorScheme &s) {
    return s.get(s.isDark() ? Role::surfaceContainerLow : Role::surfaceContainerHighest);
}

ColorScheme elevated(const ColorScheme &s) {
    if (!s.isDark()) {
        return s;
    }
    ColorScheme out = s;
    // The distance from surface to surfaceContainer; with tones 6 and 15 the roles without a named
    // successor rise by 9. Every read below is from s, not out, so a role already replaced cannot
    // be shifted twice.
    const double step = toneOf(s.get(Role::surfaceContainer)) - toneOf(s.get(Role::surface));
    out.set(Role::surface, s.get(Role::surfaceContainer));
    for (Role role : {Role::surfaceDim, Role::surfaceBright, Role::surfaceContainerLowest, Role::surfaceContainerLow}) {
        out.set(role, shiftTone(s.get(role), step));
    }
    out.set(Role::surfaceContainer, s.get(Role::surfaceContainerHigh));
    out.set(Role::surfaceContainerHigh, s.get(Role::surfaceContainerHighest));
    // Nothing lies above the highest container, so its last step is repeated: 21 and 27 give 33.
    const double last = toneOf(s.get(Role::surfaceContainerHighest)) - toneOf(s.get(Role::surfaceContainerHigh));
    out.set(Role::surfaceContainerHighest, shiftTone(s.get(Role::surfaceContainerHighest), last));
    return out;
}

} // namespace veltrin::color
