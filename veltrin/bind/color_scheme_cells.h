#pragma once

// The colour schemes the theme uses, from the user's theme settings or the
// system's accent colour: the dynamic colour seeds (set once at start-up
// from the platform), the scheme per brightness and optional seed and
// pure-black flag, and the process-wide cache of the 64 schemes used last
// (deriving a scheme is costly).
#include "veltrin/cells/cells.h"
#include "veltrin/enum/theme_enums.h"
#include "veltrin/ui/color_scheme.h"
#include "veltrin/viewdata/app_state.h"

#include <QHashFunctions>
#include <optional>

namespace veltrin {

struct DynamicColorSeeds {
    color::Argb accentColor = 0xFF03A9F4;
    std::optional<color::Argb> darkSeed;
    std::optional<color::Argb> lightSeed;
    bool operator==(const DynamicColorSeeds &) const = default;
};

// Kept alive.
extern const NotifierCell<ValueNotifier<DynamicColorSeeds>> dynamicColorProvider;

// What a scheme is asked for with: the brightness, and optionally a seed
// and a pure-black flag that take the place of the settings'.
struct ColorSchemeRequest {
    Brightness brightness = Brightness::light;
    std::optional<color::Argb> seed;
    std::optional<bool> pureBlack;
    bool operator==(const ColorSchemeRequest &) const = default;
    QString toString() const;
};
inline size_t qHash(const ColorSchemeRequest &r, size_t seed = 0) {
    return qHashMulti(seed, int(r.brightness), r.seed.value_or(0), r.seed.has_value(), r.pureBlack.value_or(false),
                      r.pureBlack.has_value());
}

extern const CellFamily<ColorSchemeRequest, Cell<color::ColorScheme>> genColorSchemeProvider;

struct ColorSchemeKey {
    color::Argb seed = 0;
    Brightness brightness = Brightness::light;
    ColorStyle style = ColorStyle::vivid;
    bool pureBlack = false;
    bool operator==(const ColorSchemeKey &) const = default;
};

// The scheme of the key from the cache, built on a miss; the key becomes
// the most recent and the least recent leaves past 64 entries.
color::ColorScheme cachedColorScheme(const ColorSchemeKey &key);
inline constexpr int kColorSchemeCacheSize = 64;
// The cached keys, least recently used first.
QList<ColorSchemeKey> cachedColorSchemeKeys();

} // namespace veltrin
