/*
 * Works out the tone and palette of a colour role in a given scheme. makeSpec() describes a role
 * as data plus captureless lambdas, and spec() serves those descriptions from a table built on
 * first use. DynamicScheme holds the source colour, variant, mode, contrast level and palettes
 * that the lambdas read. tone() starts from the role's initial tone and shifts it to suit the
 * contrast wanted against its background, calling itself to resolve that background first.
 * paletteOf() reads the same table but answers separately from tone().
 */
#include "veltrin/ui/dynamic_scheme.h"

#include <algorithm>
#include <cmath>

namespace veltrin::color {

namespace {

// Names the palette a role draws from. paletteOf() maps kError to error_ and the other keys to
// members of palettes_.
enum PaletteKey { kPrimary, kSecondary, kTertiary, kNeutral, kNeutralVariant, kError };

// The contrast ratio a role needs at contrast levels -1, 0, 0.5 and 1.
struct ContrastCurve {
    double low, normal, medium, high;
    // Interpolates linearly between the four points and holds the end values outside -1..1, so
    // callers need not clamp the level. For {4.5, 7, 11, 21} at level 0.25, t is 0.25 / 0.5 = 0.5
    // and the result is 9.
    double get(double level) const {
        const auto lerp = [](double a, double b, double t) { return (1.0 - t) * a + t * b; };
        if (level <= -1.0) {
            return low;
        }
        if (level < 0.0) {
            return lerp(low, normal, (level - (-1)) / 1);
        }
        if (level < 0.5) {
            return lerp(normal, medium, (level - 0) / 0.5);
        }
        if (level < 1.0) {
            return lerp(medium, high, (level - 0.5) / 0.5);
        }
        return high;
    }
};

// Says how role `a` of a pair relates to `b`. With `nearer`, `a` is closer to the surface tone in
// both modes; with `lighter`, `a` is the lighter one, which makes it the nearer one in light mode
// and the farther one in dark mode.
enum class Polarity { nearer, lighter };

// Two roles kept at least `delta` tones apart.
struct ToneDeltaPair {
    Role a, b;
    double delta;
    Polarity polarity;
    // When set, a farther tone that lands in 50..59 takes the nearer one along, so both end up on
    // the same side of that band.
    bool stayTogether;
};

using ToneFn = double (*)(const DynamicScheme &);
using BackgroundFn = Role (*)(const DynamicScheme &);

// What tone() needs to know about one role. A spec with a background must also have a curve, and a
// paired spec needs both, because tone() dereferences them without checking.
struct RoleSpec {
    PaletteKey palette;
    // Gives the starting tone, before contrast and pair distance are applied.
    ToneFn tone;
    bool isBackground = false;
    // Null means the starting tone is final, which is also where the recursion in tone() stops.
    BackgroundFn background = nullptr;
    std::optional<Role> secondBackground;
    std::optional<ContrastCurve> curve;
    std::optional<ToneDeltaPair> pair;
};

bool isFidelity(const DynamicScheme &s) { return s.variant() == Variant::content; }
bool isMonochrome(const DynamicScheme &s) { return s.variant() == Variant::monochrome; }

// Picks the surface that is hardest to contrast with: the brightest in dark mode (24 at level 0)
// and the dimmest in light mode (87). Light text that is readable on tone 24 is even more so on
// the darker containers.
Role highestSurface(const DynamicScheme &s) { return s.isDark() ? Role::surfaceBright : Role::surfaceDim; }
Role inverseSurfaceBg(const DynamicScheme &) { return Role::inverseSurface; }

// The tone is rounded to the nearest whole number first, so 59.4 counts as 59 and prefers light,
// while 59.5 counts as 60 and does not.
bool tonePrefersLightForeground(double tone) { return std::floor(tone + 0.5) < 60.0; }

// Finds a tone that contrasts with bgTone by about `ratio`. It tries one lighter and one darker
// candidate and measures what each achieves, since either may fall short. The side preferred for
// this background wins if it reaches the ratio or at least matches the other side.
double foregroundTone(double bgTone, double ratio) {
    const double lighterTone = contrast::lighterUnsafe(bgTone, ratio);
    const double darkerTone = contrast::darkerUnsafe(bgTone, ratio);
    const double lighterRatio = contrast::ratioOfTones(lighterTone, bgTone);
    const double darkerRatio = contrast::ratioOfTones(darkerTone, bgTone);
    if (tonePrefersLightForeground(bgTone)) {
        // Keeps the light choice when both sides miss the ratio by nearly the same amount. With
        // 4.5 wanted, 4.40 for lighter and 4.45 for darker still gives the lighter tone.
        const bool negligible =
            std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligible ? lighterTone : darkerTone;
    }
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darkerTone : lighterTone;
}

// Walks from `tone` in steps of 1 until the colour at that tone has roughly the wanted chroma, and
// returns the last tone tried. If the first colour already has enough chroma, `tone` comes back
// unchanged.
double findDesiredChromaByTone(double hue, double chroma, double tone, bool byDecreasingTone) {
    double answer = tone;
    Hct closest = Hct::from(hue, chroma, tone);
    if (closest.chroma() < chroma) {
        double chromaPeak = closest.chroma();
        while (closest.chroma() < chroma) {
            answer += byDecreasingTone ? -1.0 : 1.0;
            const Hct potential = Hct::from(hue, chroma, answer);
            // Chroma has passed its peak in this direction, so further steps would lead away from
            // the target. Without this exit an unreachable chroma would keep the loop going.
            if (chromaPeak > potential.chroma()) {
                break;
            }
            if (std::abs(potential.chroma() - chroma) < 0.4) {
                break;
            }
            if (std::abs(potential.chroma() - chroma) < std::abs(closest.chroma() - chroma)) {
                closest = potential;
            }
            chromaPeak = std::max(chromaPeak, potential.chroma());
        }
    }
    return answer;
}

// These curves hold contrast ratios. They rise with the level, so a higher contrast setting asks
// for at least as much as a lower one.
constexpr ContrastCurve kText{4.5, 7, 11, 21};
constexpr ContrastCurve kSubText{3, 4.5, 7, 11};
constexpr ContrastCurve kAccent{3, 4.5, 7, 7};
// A ratio of 1 is met by any two tones, so at level 0 contrast alone does not move a container
// from its starting tone.
constexpr ContrastCurve kContainer{1, 1, 3, 4.5};

// The dark value comes first. Both are plain doubles, so swapping them compiles and silently
// exchanges the modes.
double dl(const DynamicScheme &s, double dark, double light) { return s.isDark() ? dark : light; }

// Declared ahead because lambdas inside makeSpec() look up the specs of other roles.
const RoleSpec &spec(Role role);

// Describes one role. The lambdas may call spec() because they run later, when tone() evaluates a
// scheme; calling spec() directly from this body would re-enter the table while it is still being
// initialised.
RoleSpec makeSpec(Role role) {
    using S = const DynamicScheme &;
    // Fixes the distance at 10 tones. Both members of a pair must pass the same `a`, `b`, polarity
    // and flag, or the two tone() calls would work from different rules.
    const auto pairOf = [](Role a, Role b, Polarity p, bool together) { return ToneDeltaPair{a, b, 10, p, together}; };
    switch (role) {
    case Role::background:
        return {kNeutral, [](S s) { return dl(s, 6, 98); }, true};
    case Role::onBackground:
        return {kNeutral, [](S s) { return dl(s, 90, 10); }, false, [](S) { return Role::background; },
                {},       ContrastCurve{3, 3, 4.5, 7}};
    case Role::surface:
        return {kNeutral, [](S s) { return dl(s, 6, 98); }, true};
    case Role::surfaceDim:
        return {kNeutral,
                [](S s) {
                    // Here the curve carries tones, not ratios. The light scheme's value goes from
                    // 87 at level 0 to 80 at level 0.5, so level 0.25 gives 83.5.
                    return s.isDark() ? 6 : ContrastCurve{87, 87, 80, 75}.get(s.contrastLevel());
                },
                true};
    case Role::surfaceBright:
        return {kNeutral,
                [](S s) {
                    return s.isDark() ? ContrastCurve{24, 24, 29, 34}.get(s.contrastLevel()) : 98;
                },
                true};
    case Role::surfaceContainerLowest:
        return {kNeutral,
                [](S s) {
                    // In dark mode this container darkens from 4 to 0 as contrast rises while the
                    // other containers lighten, which spreads the surfaces further apart.
                    return s.isDark() ? ContrastCurve{4, 4, 2, 0}.get(s.contrastLevel()) : 100;
                },
                true};
    case Role::surfaceContainerLow:
        return {kNeutral,
                [](S s) {
                    return s.isDark() ? ContrastCurve{10, 10, 11, 12}.get(s.contrastLevel())
                                      : ContrastCurve{96, 96, 96, 95}.get(s.contrastLevel());
                },
                true};
    case Role::surfaceContainer:
        return {kNeutral,
                [](S s) {
                    return s.isDark() ? ContrastCurve{12, 12, 16, 20}.get(s.contrastLevel())
                                      : ContrastCurve{94, 94, 92, 90}.get(s.contrastLevel());
                },
                true};
    case Role::surfaceContainerHigh:
        return {kNeutral,
                [](S s) {
                    return s.isDark() ? ContrastCurve{17, 17, 21, 25}.get(s.contrastLevel())
                                      : ContrastCurve{92, 92, 88, 85}.get(s.contrastLevel());
                },
                true};
    case Role::surfaceContainerHighest:
        return {kNeutral,
                [](S s) {
                    return s.isDark() ? ContrastCurve{22, 22, 26, 30}.get(s.contrastLevel())
                                      : ContrastCurve{90, 90, 84, 80}.get(s.contrastLevel());
                },
                true};
    case Role::onSurface:
        return {kNeutral, [](S s) { return dl(s, 90, 10); }, false, highestSurface, {}, kText};
    case Role::surfaceVariant:
        return {kNeutralVariant, [](S s) { return dl(s, 30, 90); }, true};
    case Role::onSurfaceVariant:
        return {kNeutralVariant, [](S s) { return dl(s, 80, 30); }, false, highestSurface, {}, kSubText};
    case Role::inverseSurface:
        // Takes the opposite end of the scale from the normal surface: light in dark mode, dark in
        // light mode. The roles that use inverseSurfaceBg are measured against this tone.
        return {kNeutral, [](S s) { return dl(s, 90, 20); }};
    case Role::inverseOnSurface:
        return {kNeutral, [](S s) { return dl(s, 20, 95); }, false, inverseSurfaceBg, {}, kText};
    case Role::outline:
        return {kNeutralVariant,
                [](S s) { return dl(s, 60, 50); },
                false,
                highestSurface,
                {},
                ContrastCurve{1.5, 3, 4.5, 7}};
    case Role::outlineVariant:
        return {kNeutralVariant, [](S s) { return dl(s, 30, 80); }, false, highestSurface, {}, kContainer};
    case Role::shadow:
    case Role::scrim:
        return {kNeutral, [](S) { return 0.0; }};
    case Role::surfaceTint:
        return {kPrimary, [](S s) { return dl(s, 80, 40); }, true};
    case Role::primary:
        return {
            kPrimary, [](S s) { return isMonochrome(s) ? dl(s, 100, 0) : dl(s, 80, 40); },   true, highestSurface, {},
            kAccent,  pairOf(Role::primaryContainer, Role::primary, Polarity::nearer, false)};
    case Role::onPrimary:
        // The background is the resolved primary tone, so this role follows whatever the contrast
        // and pair rules did to primary.
        return {kPrimary, [](S s) { return isMonochrome(s) ? dl(s, 10, 90) : dl(s, 20, 100); },
                false,    [](S) { return Role::primary; },
                {},       kText};
    case Role::primaryContainer:
        return {kPrimary,
                [](S s) {
                    // Starts from the source colour's own tone in either mode. The contrast and
                    // pair rules in tone() can still move it.
                    if (isFidelity(s)) {
                        return s.source().tone();
                    }
                    return isMonochrome(s) ? dl(s, 85, 25) : dl(s, 30, 90);
                },
                true,
                highestSurface,
                {},
                kContainer,
                pairOf(Role::primaryContainer, Role::primary, Polarity::nearer, false)};
    case Role::onPrimaryContainer:
        return {kPrimary,
                [](S s) {
                    if (isFidelity(s)) {
                        // Uses the container's starting tone, not its final one. tone() afterwards
                        // checks the result against the final container tone and corrects it if
                        // the ratio is missed.
                        return foregroundTone(spec(Role::primaryContainer).tone(s), 4.5);
                    }
                    return isMonochrome(s) ? dl(s, 0, 100) : dl(s, 90, 30);
                },
                false,
                [](S) { return Role::primaryContainer; },
                {},
                kSubText};
    case Role::inversePrimary:
        return {kPrimary, [](S s) { return dl(s, 40, 80); }, false, inverseSurfaceBg, {}, kAccent};
    case Role::secondary:
        return {kSecondary,
                [](S s) { return dl(s, 80, 40); },
                true,
                highestSurface,
                {},
                kAccent,
                pairOf(Role::secondaryContainer, Role::secondary, Polarity::nearer, false)};
    case Role::onSecondary:
        return {kSecondary, [](S s) { return isMonochrome(s) ? dl(s, 10, 100) : dl(s, 20, 100); },
                false,      [](S) { return Role::secondary; },
                {},         kText};
    case Role::secondaryContainer:
        return {kSecondary,
                [](S s) {
                    const double initial = dl(s, 30, 90);
                    if (isMonochrome(s)) {
                        return dl(s, 30, 85);
                    }
                    if (!isFidelity(s)) {
                        return initial;
                    }
                    // Searches from the usual tone towards the middle of the scale for one that
                    // can carry the palette's chroma: upwards from 30 in dark mode, downwards from
                    // 90 in light mode.
                    return findDesiredChromaByTone(s.palettes().secondary.hue(), s.palettes().secondary.chroma(),
                                                   initial, !s.isDark());
                },
                true,
                highestSurface,
                {},
                kContainer,
                pairOf(Role::secondaryContainer, Role::secondary, Polarity::nearer, false)};
    case Role::onSecondaryContainer:
        return {kSecondary,
                [](S s) {
                    if (isMonochrome(s)) {
                        return dl(s, 90, 10);
                    }
                    if (!isFidelity(s)) {
                        return dl(s, 90, 30);
                    }
                    return foregroundTone(spec(Role::secondaryContainer).tone(s), 4.5);
                },
                false,
                [](S) { return Role::secondaryContainer; },
                {},
                kSubText};
    case Role::tertiary:
        return {kTertiary,
                [](S s) { return isMonochrome(s) ? dl(s, 90, 25) : dl(s, 80, 40); },
                true,
                highestSurface,
                {},
                kAccent,
                pairOf(Role::tertiaryContainer, Role::tertiary, Polarity::nearer, false)};
    case Role::onTertiary:
        return {kTertiary, [](S s) { return isMonochrome(s) ? dl(s, 10, 90) : dl(s, 20, 100); },
                false,     [](S) { return Role::tertiary; },
                {},        kText};
    case Role::tertiaryContainer:
        return {kTertiary,
                [](S s) {
                    if (isMonochrome(s)) {
                        return dl(s, 60, 49);
                    }
                    if (!isFidelity(s)) {
                        return dl(s, 30, 90);
                    }
                    // Looks up the tertiary palette at the source's tone and keeps just the tone
                    // that results after fixIfDisliked().
                    return fixIfDisliked(s.palettes().tertiary.hct(s.source().tone())).tone();
                },
                true,
                highestSurface,
                {},
                kContainer,
                pairOf(Role::tertiaryContainer, Role::tertiary, Polarity::nearer, false)};
    case Role::onTertiaryContainer:
        return {kTertiary,
                [](S s) {
                    if (isMonochrome(s)) {
                        return dl(s, 0, 100);
                    }
                    if (!isFidelity(s)) {
                        return dl(s, 90, 30);
                    }
                    return foregroundTone(spec(Role::tertiaryContainer).tone(s), 4.5);
                },
                false,
                [](S) { return Role::tertiaryContainer; },
                {},
                kSubText};
    case Role::error:
        return {kError,
                [](S s) { return dl(s, 80, 40); },
                true,
                highestSurface,
                {},
                kAccent,
                pairOf(Role::errorContainer, Role::error, Polarity::nearer, false)};
    case Role::onError:
        return {kError, [](S s) { return dl(s, 20, 100); }, false, [](S) { return Role::error; }, {}, kText};
    case Role::errorContainer:
        return {kError,
                [](S s) { return dl(s, 30, 90); },
                true,
                highestSurface,
                {},
                kContainer,
                pairOf(Role::errorContainer, Role::error, Polarity::nearer, false)};
    case Role::onErrorContainer:
        return {kError, [](S s) { return isMonochrome(s) ? dl(s, 90, 10) : dl(s, 90, 30); },
                false,  [](S) { return Role::errorContainer; },
                {},     kSubText};
    case Role::primaryFixed:
        // The fixed roles start from the same tone in both modes. At level 0 the pair 90 and 80 is
        // already 10 apart, so it stays as it is in dark and light alike.
        return {kPrimary,
                [](S s) { return isMonochrome(s) ? 40.0 : 90.0; },
                true,
                highestSurface,
                {},
                kContainer,
                pairOf(Role::primaryFixed, Role::primaryFixedDim, Polarity::lighter, true)};
    case Role::primaryFixedDim:
        return {kPrimary,
                [](S s) { return isMonochrome(s) ? 30.0 : 80.0; },
                true,
                highestSurface,
                {},
                kContainer,
                pairOf(Role::primaryFixed, Role::primaryFixedDim, Polarity::lighter, true)};
    case Role::onPrimaryFixed:
        // This text sits on both the dim and the plain fixed colour, so tone() has to satisfy the
        // ratio against two backgrounds.
        return {kPrimary,
                [](S s) { return isMonochrome(s) ? 100.0 : 10.0; },
                false,
                [](S) { return Role::primaryFixedDim; },
                Role::primaryFixed,
                kText};
    case Role::onPrimaryFixedVariant:
        return {kPrimary,
                [](S s) { return isMonochrome(s) ? 90.0 : 30.0; },
                false,
                [](S) { return Role::primaryFixedDim; },
                Role::primaryFixed,
                kSubText};
    case Role::secondaryFixed:
        return {kSecondary,
                [](S s) { return isMonochrome(s) ? 80.0 : 90.0; },
                true,
                highestSurface,
                {},
                kContainer,
                pairOf(Role::secondaryFixed, Role::secondaryFixedDim, Polarity::lighter, true)};
    case Role::secondaryFixedDim:
        return {kSecondary,
                [](S s) { return isMonochrome(s) ? 70.0 : 80.0; },
                true,
                highestSurface,
                {},
                kContainer,
                pairOf(Role::secondaryFixed, Role::secondaryFixedDim, Polarity::lighter, true)};
    case Role::onSecondaryFixed:
        // Monochrome needs no exception here because its secondary fixed tones stay light at 80
        // and 70. The primary and tertiary ones drop to 40 and 30, so their text starts at 100
        // instead.
        return {
            kSecondary, [](S) { return 10.0; }, false, [](S) { return Role::secondaryFixedDim; }, Role::secondaryFixed,
            kText};
    case Role::onSecondaryFixedVariant:
        return {kSecondary,
                [](S s) { return isMonochrome(s) ? 25.0 : 30.0; },
                false,
                [](S) { return Role::secondaryFixedDim; },
                Role::secondaryFixed,
                kSubText};
    case Role::tertiaryFixed:
        return {kTertiary,
                [](S s) { return isMonochrome(s) ? 40.0 : 90.0; },
                true,
                highestSurface,
                {},
                kContainer,
                pairOf(Role::tertiaryFixed, Role::tertiaryFixedDim, Polarity::lighter, true)};
    case Role::tertiaryFixedDim:
        return {kTertiary,
                [](S s) { return isMonochrome(s) ? 30.0 : 80.0; },
                true,
                highestSurface,
                {},
                kContainer,
                pairOf(Role::tertiaryFixed, Role::tertiaryFixedDim, Polarity::lighter, true)};
    case Role::onTertiaryFixed:
        return {kTertiary,
                [](S s) { return isMonochrome(s) ? 100.0 : 10.0; },
                false,
                [](S) { return Role::tertiaryFixedDim; },
                Role::tertiaryFixed,
                kText};
    case Role::onTertiaryFixedVariant:
        return {kTertiary,
                [](S s) { return isMonochrome(s) ? 90.0 : 30.0; },
                false,
                [](S) { return Role::tertiaryFixedDim; },
                Role::tertiaryFixed,
                kSubText};
    }
    // A Role value without a case above ends up here as neutral tone 0, which is black.
    return {kNeutral, [](S) { return 0.0; }};
}

// The table is built once, on first use, and is not changed afterwards, so the returned references
// stay valid. The role must be below kRoleCount, as the index is not checked.
const RoleSpec &spec(Role role) {
    static const auto table = [] {
        std::vector<RoleSpec> specs;
        for (int i = 0; i < kRoleCount; ++i) {
            // A role's position is its numeric value, so entries have to be pushed in counting
            // order.
            specs.push_back(makeSpec(Role(i)));
        }
        return specs;
    }();
    return table[size_t(role)];
}

} // namespace

// The Role value indexes names generated from VELTRIN_COLOR_ROLES, so the enum and that list must
// keep the same order.
QString roleName(Role role) {
    static const char *const names[] = {
#define VELTRIN_ROLE_NAME(name) #name,
        VELTRIN_COLOR_ROLES(VELTRIN_ROLE_NAME)
#undef VELTRIN_ROLE_NAME
    };
    return QString::fromLatin1(names[int(role)]);
}

// Compares against the generated names one by one. The match is exact and case sensitive, and an
// unknown or empty name gives no role.
std::optional<Role> roleFromName(const QString &name) {
    for (int i = 0; i < kRoleCount; ++i) {
        if (roleName(Role(i)) == name) {
            return Role(i);
        }
    }
    return std::nullopt;
}

SchemePalettes DynamicScheme::palettesOf(const Hct &source, Variant variant) {
    const double hue = source.hue();
    const double chroma = source.chroma();
    switch (variant) {
    case Variant::content:
        // The secondary chroma drops by 32 or by half, whichever leaves more: 80 becomes max(48,
        // 40) = 48 and 40 becomes max(8, 20) = 20. The neutrals keep a trace of the source, 10 and
        // 14 for a chroma of 80.
        return {TonalPalette(hue, chroma), TonalPalette(hue, std::max(chroma - 32.0, chroma * 0.5)),
                TonalPalette::of(fixIfDisliked(TemperatureCache(source).analogous(3, 6)[2])),
                TonalPalette(hue, chroma / 8.0), TonalPalette(hue, chroma / 8.0 + 4.0)};
    case Variant::tonalSpot:
        // Just the hue of the source matters here; the chromas are fixed. Adding 60 can pass 360,
        // as 330 + 60 = 390 does, so the sum goes through sanitizeDegrees().
        return {TonalPalette(hue, 36.0), TonalPalette(hue, 16.0), TonalPalette(sanitizeDegrees(hue + 60.0), 24.0),
                TonalPalette(hue, 6.0), TonalPalette(hue, 8.0)};
    case Variant::monochrome:
        break;
    }
    // With chroma 0 the palettes are greys, whatever the hue.
    return {TonalPalette(hue, 0.0), TonalPalette(hue, 0.0), TonalPalette(hue, 0.0), TonalPalette(hue, 0.0),
            TonalPalette(hue, 0.0)};
}

DynamicScheme::DynamicScheme(const Hct &source, Variant variant, bool isDark, double contrastLevel)
    : DynamicScheme(source, variant, isDark, palettesOf(source, variant), contrastLevel) {}

// Accepts palettes that need not come from palettesOf(); the variant still steers the tone rules.
// The contrast level is stored as given, since ContrastCurve::get() limits it when it is read.
DynamicScheme::DynamicScheme(const Hct &source, Variant variant, bool isDark, const SchemePalettes &palettes,
                             double contrastLevel)
    : source_(source), variant_(variant), isDark_(isDark), contrastLevel_(contrastLevel), palettes_(palettes) {}

const TonalPalette &DynamicScheme::paletteOf(Role role) const {
    switch (spec(role).palette) {
    case kPrimary:
        return palettes_.primary;
    case kSecondary:
        return palettes_.secondary;
    case kTertiary:
        return palettes_.tertiary;
    case kNeutral:
        return palettes_.neutral;
    case kNeutralVariant:
        return palettes_.neutralVariant;
    case kError:
        break;
    }
    return error_;
}

// Resolves a role's final tone by first resolving its background, for example onPrimary, then
// primary, then the highest surface. A chain of backgrounds must therefore end at a role without
// one, or the recursion would not stop. Results are not cached, so a call repeats the whole chain.
double DynamicScheme::tone(Role role) const {
    const RoleSpec &self = spec(role);
    const bool decreasingContrast = contrastLevel_ < 0;
    // A paired role works out both tones and returns its own. Both members must share a
    // background, so that asking for either one leads to the same two tones.
    if (self.pair) {
        const ToneDeltaPair &pair = *self.pair;
        const double bgTone = tone(self.background(*this));
        const bool aIsNearer = pair.polarity == Polarity::nearer || (pair.polarity == Polarity::lighter && !isDark_);
        const Role nearer = aIsNearer ? pair.a : pair.b;
        const Role farther = aIsNearer ? pair.b : pair.a;
        const bool amNearer = role == nearer;
        // The farther tone lies further from the surface: lighter in dark mode (+1), darker in
        // light mode (-1). Multiplying a difference by this makes the distance checks below work
        // in both modes.
        const double expansionDir = isDark_ ? 1 : -1;
        const double nContrast = spec(nearer).curve->get(contrastLevel_);
        const double fContrast = spec(farther).curve->get(contrastLevel_);
        const double nInitial = spec(nearer).tone(*this);
        // The starting tone is kept if it already has enough contrast, so the designed tones
        // survive where they can.
        double nTone =
            contrast::ratioOfTones(bgTone, nInitial) >= nContrast ? nInitial : foregroundTone(bgTone, nContrast);
        const double fInitial = spec(farther).tone(*this);
        double fTone =
            contrast::ratioOfTones(bgTone, fInitial) >= fContrast ? fInitial : foregroundTone(bgTone, fContrast);
        // Below level 0 the starting tones usually have more contrast than asked for and would
        // pass unchanged. Recomputing both is what makes a reduced level take effect.
        if (decreasingContrast) {
            nTone = foregroundTone(bgTone, nContrast);
            fTone = foregroundTone(bgTone, fContrast);
        }
        const double delta = pair.delta;
        if ((fTone - nTone) * expansionDir < delta) {
            // Moves the farther tone first and the nearer one just if the end of the scale is in
            // the way. In dark mode, nearer 95 and farther 92 give a farther tone of 100 (105
            // clamped), then a nearer tone of 90.
            fTone = std::clamp(nTone + delta * expansionDir, 0.0, 100.0);
            if ((fTone - nTone) * expansionDir < delta) {
                nTone = std::clamp(fTone - delta * expansionDir, 0.0, 100.0);
            }
        }
        // Tones 50..59 contrast poorly with both black and white.
        if (50 <= nTone && nTone < 60) {
            // Leaves the band in the direction of expansion and restores the distance. In dark
            // mode 55 and 65 become 60 and 70.
            if (expansionDir > 0) {
                nTone = 60;
                fTone = std::max(fTone, nTone + delta * expansionDir);
            } else {
                nTone = 49;
                fTone = std::min(fTone, nTone + delta * expansionDir);
            }
        } else if (50 <= fTone && fTone < 60) {
            if (pair.stayTogether) {
                // Both tones cross together. In light mode, nearer 62 and farther 52 become 49 and
                // 39, so one text tone can suit both.
                if (expansionDir > 0) {
                    nTone = 60;
                    fTone = std::max(fTone, nTone + delta * expansionDir);
                } else {
                    nTone = 49;
                    fTone = std::min(fTone, nTone + delta * expansionDir);
                }
            } else {
                // The farther tone moves away from the nearer one, so the distance between them
                // can only grow. In light mode, 62 and 52 become 62 and 49.
                fTone = expansionDir > 0 ? 60 : 49;
            }
        }
        return amNearer ? nTone : fTone;
    }

    double answer = self.tone(*this);
    if (!self.background) {
        return answer;
    }
    // This is the background's final tone, after its own contrast and pair rules, not its starting
    // tone.
    const double bgTone = tone(self.background(*this));
    const double desiredRatio = self.curve->get(contrastLevel_);
    if (contrast::ratioOfTones(bgTone, answer) < desiredRatio) {
        answer = foregroundTone(bgTone, desiredRatio);
    }
    // As for pairs, a level below 0 replaces even a tone that passes, because its contrast may be
    // higher than wanted.
    if (decreasingContrast) {
        answer = foregroundTone(bgTone, desiredRatio);
    }
    if (self.isBackground && 50 <= answer && answer < 60) {
        answer = contrast::ratioOfTones(49, bgTone) >= desiredRatio ? 49 : 60;
    }
    if (self.secondBackground) {
        const double bgTone1 = bgTone;
        const double bgTone2 = tone(*self.secondBackground);
        const double upper = std::max(bgTone1, bgTone2);
        const double lower = std::min(bgTone1, bgTone2);
        // The tone was fitted to the first background alone, so it is kept here if it reaches the
        // ratio on both.
        if (contrast::ratioOfTones(upper, answer) >= desiredRatio &&
            contrast::ratioOfTones(lower, answer) >= desiredRatio) {
            return answer;
        }
        // Going lighter from the upper tone, or darker from the lower one, also clears the other
        // background, which lies even further away. A result of -1 means that no such tone exists.
        const double lightOption = contrast::lighter(upper, desiredRatio);
        const double darkOption = contrast::darker(lower, desiredRatio);
        int available = 0;
        double only = 0;
        if (lightOption != -1) {
            ++available;
            only = lightOption;
        }
        if (darkOption != -1) {
            ++available;
            only = darkOption;
        }
        // One dark background is enough to choose light text. If no light tone reaches the ratio,
        // 100 is the closest available.
        if (tonePrefersLightForeground(bgTone1) || tonePrefersLightForeground(bgTone2)) {
            return lightOption < 0 ? 100 : lightOption;
        }
        // Both backgrounds are light at this point. A single workable option is taken even if it
        // is the light one; with two the dark one wins, and with none the answer is 0.
        if (available == 1) {
            return only;
        }
        return darkOption < 0 ? 0 : darkOption;
    }
    return answer;
}

} // namespace veltrin::color
