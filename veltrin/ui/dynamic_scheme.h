/*
 * Names the colour roles of a scheme once, in a macro list, and declares the class that turns a
 * role into an ARGB value. A source colour and a variant give the hue and chroma of five palettes;
 * the scheme keeps these next to a sixth, for errors, which has its own fixed hue and chroma. A
 * lookup then has two halves, the palette a role belongs to and the tone it has in this scheme,
 * and argb() joins them by asking that palette for that tone. The class has no setters, so another
 * brightness or contrast level means building another scheme.
 */
#pragma once

// The dynamic colour scheme of the Material 3 colour model: five tonal
// palettes derived from a source colour by a variant, and the colour roles
// read from them with the model's contrast rules (at contrast level 0
// unless given).

#include "veltrin/ui/hct.h"

#include <QString>
#include <optional>

namespace veltrin::color {

// Given to palettesOf() together with the source colour. The scheme also keeps it after the
// palettes are built, so it stays readable through variant().
enum class Variant { content, tonalSpot, monochrome };

// Every role of a scheme, in the order of the role tables.
#define VELTRIN_COLOR_ROLES(X)                                                                                         \
    X(background)                                                                                                      \
    X(onBackground)                                                                                                    \
    X(surface)                                                                                                         \
    X(surfaceDim)                                                                                                      \
    X(surfaceBright)                                                                                                   \
    X(surfaceContainerLowest)                                                                                          \
    X(surfaceContainerLow)                                                                                             \
    X(surfaceContainer)                                                                                                \
    X(surfaceContainerHigh)                                                                                            \
    X(surfaceContainerHighest)                                                                                         \
    X(onSurface)                                                                                                       \
    X(surfaceVariant)                                                                                                  \
    X(onSurfaceVariant)                                                                                                \
    X(inverseSurface)                                                                                                  \
    X(inverseOnSurface)                                                                                                \
    X(outline)                                                                                                         \
    X(outlineVariant)                                                                                                  \
    X(shadow)                                                                                                          \
    X(scrim)                                                                                                           \
    X(surfaceTint)                                                                                                     \
    X(primary)                                                                                                         \
    X(onPrimary)                                                                                                       \
    X(primaryContainer)                                                                                                \
    X(onPrimaryContainer)                                                                                              \
    X(inversePrimary)                                                                                                  \
    X(secondary)                                                                                                       \
    X(onSecondary)                                                                                                     \
    X(secondaryContainer)                                                                                              \
    X(onSecondaryContainer)                                                                                            \
    X(tertiary)                                                                                                        \
    X(onTertiary)                                                                                                      \
    X(tertiaryContainer)                                                                                               \
    X(onTertiaryContainer)                                                                                             \
    X(error)                                                                                                           \
    X(onError)                                                                                                         \
    X(errorContainer)                                                                                                  \
    X(onErrorContainer)                                                                                                \
    X(primaryFixed)                                                                                                    \
    X(primaryFixedDim)                                                                                                 \
    X(onPrimaryFixed)                                                                                                  \
    X(onPrimaryFixedVariant)                                                                                           \
    X(secondaryFixed)                                                                                                  \
    X(secondaryFixedDim)                                                                                               \
    X(onSecondaryFixed)                                                                                                \
    X(onSecondaryFixedVariant)                                                                                         \
    X(tertiaryFixed)                                                                                                   \
    X(tertiaryFixedDim)                                                                                                \
    X(onTertiaryFixed)                                                                                                 \
    X(onTertiaryFixedVariant)

// Values start at 0 and follow the macro list, so background is 0 and surface is 2. Inserting or
// moving a name in the list renumbers the roles after it, and anything indexed or stored by the
// number must move with them.
enum class Role {
// Turns one list entry into one enumerator with its comma; the comma left after the last one is
// legal in an enum. The helper is undefined again right after use, while the list macro stays
// defined for whoever includes this header and needs the names again.
#define VELTRIN_ROLE_ENUM(name) name,
    VELTRIN_COLOR_ROLES(VELTRIN_ROLE_ENUM)
#undef VELTRIN_ROLE_ENUM
};
// Derived from the last enumerator: onTertiaryFixedVariant is 48, which makes 49 roles. A role
// inserted earlier in the list is counted without further work, but one appended after
// onTertiaryFixedVariant is left out until this line names it.
inline constexpr int kRoleCount = int(Role::onTertiaryFixedVariant) + 1;

// Together with roleFromName() this maps between the enum and text, so callers need not depend on
// the numeric values, which shift when the list changes.
QString roleName(Role role);
// The optional keeps a failed lookup apart from Role::background, whose value is 0 and could not
// double as a "not found" result.
std::optional<Role> roleFromName(const QString &name);

// The palettes that depend on the source colour, grouped so that they can be computed once and
// handed to several schemes. The error palette is not among them.
struct SchemePalettes {
    // Each palette is only a hue and a chroma, not a table of colours, so copying the struct is
    // cheap. A default-constructed one has hue 0 and chroma 0 in all five.
    TonalPalette primary, secondary, tertiary, neutral, neutralVariant;
    // Compares the hue and chroma doubles exactly, with no tolerance. Two source colours that look
    // alike can still give unequal palettes.
    bool operator==(const SchemePalettes &) const = default;
};

// A self-contained value: it holds copies of its source and palettes and no pointers to outside
// data. The accessors that return references point into the scheme, so those references must not
// outlive it, which matters when the scheme is a temporary.
class DynamicScheme {
public:
    // A fresh scheme of `variant` from the source colour.
    DynamicScheme(const Hct &source, Variant variant, bool isDark, double contrastLevel = 0.0);
    // A scheme over palettes computed before (for the other brightness).
    DynamicScheme(const Hct &source, Variant variant, bool isDark, const SchemePalettes &palettes,
                  double contrastLevel = 0.0);

    // Takes neither brightness nor contrast level, so one result serves the light and the dark
    // scheme of the same source and variant: call it once, then pass the result to two
    // constructors with isDark false and true. Palettes from another source or variant would not
    // match what source() and variant() report.
    static SchemePalettes palettesOf(const Hct &source, Variant variant);

    const Hct &source() const { return source_; }
    Variant variant() const { return variant_; }
    bool isDark() const { return isDark_; }
    double contrastLevel() const { return contrastLevel_; }
    const SchemePalettes &palettes() const { return palettes_; }
    // Separate from palettes() because it does not come from the source colour; comparing two
    // schemes' palettes() therefore says nothing about it.
    const TonalPalette &errorPalette() const { return error_; }

    // The palette a role takes its colour from.
    const TonalPalette &paletteOf(Role role) const;
    // The tone is L* on a scale from 0 (black) to 100 (white). It is a double because the palette
    // solves for fractional tones as well, so rounding it before use could change the resulting
    // colour.
    double tone(Role role) const;
    // The inner tone() is the scheme's and gives a number; the outer one is the palette's and
    // gives a colour through solveHct(). The result is not stored, so code that reads many roles
    // repeatedly may want to keep the values.
    Argb argb(Role role) const { return paletteOf(role).tone(tone(role)); }

private:
    // Members are initialised in the order declared here, whatever order a constructor lists them
    // in. Source and variant come before palettes_, so palettes_ can be computed from them.
    Hct source_;
    Variant variant_;
    bool isDark_;
    double contrastLevel_;
    SchemePalettes palettes_;
    // Hue 25 and chroma 84, the same for every source colour and variant unless a constructor
    // initialises it otherwise.
    TonalPalette error_{25.0, 84.0};
};

} // namespace veltrin::color
