/*
 * Turns a colour scheme request into a full key and answers it from one process-wide cache. The
 * family's cell watches the theme settings and the dynamic seeds, settles the seed and the
 * pure-black flag, and hands the key to cachedColorScheme. The cache's mutex guards the lookup,
 * the build and the eviction together.
 */
#include "veltrin/bind/color_scheme_cells.h"

#include "veltrin/state/settings_cells.h"

#include <list>
#include <mutex>
#include <utility>

namespace veltrin {

QString ColorSchemeRequest::toString() const {
    return QStringLiteral("(%1, %2, %3)")
        .arg(enumName(brightness), seed ? color::hexOf(*seed) : QStringLiteral("null"),
             pureBlack ? (*pureBlack ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null"));
}

const NotifierCell<ValueNotifier<DynamicColorSeeds>> dynamicColorProvider =
    stateCell<DynamicColorSeeds>("dynamicColor", DynamicColorSeeds(), {.keepAlive = true});

namespace {

struct SchemeCache {
    std::mutex mutex;
    std::list<std::pair<ColorSchemeKey, color::ColorScheme>> entries; // least recent first
};

// What a scheme reads of the theme settings.
struct ThemeSlice {
    ColorStyle style;
    std::optional<qint64> primaryColor;
    bool pureBlack;
    // An unset colour differs from a stored 0: value_or(0) alone would make them equal, so
    // has_value is compared too.
    bool operator==(const ThemeSlice &o) const {
        return style == o.style && primaryColor.has_value() == o.primaryColor.has_value() &&
               primaryColor.value_or(0) == o.primaryColor.value_or(0) && pureBlack == o.pureBlack;
    }
};

// The cache is never deleted, so a call during static destruction at exit still finds it.
SchemeCache &schemeCache() {
    static SchemeCache *cache = new SchemeCache();
    return *cache;
}

} // namespace

color::ColorScheme cachedColorScheme(const ColorSchemeKey &key) {
    SchemeCache &cache = schemeCache();
    std::lock_guard lock(cache.mutex);
    std::optional<color::ColorScheme> scheme;
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
        if (it->first == key) {
            // The copy comes before the erase, which destroys the entry, and the loop must stop
            // there because the iterator is then invalid.
            scheme = it->second;
            cache.entries.erase(it);
            break;
        }
    }
    // Built under the lock, so two threads asking for one key build it once, while callers for
    // other keys wait too.
    if (!scheme) {
        scheme = color::toPureBlack(color::seededColorScheme(key.seed, key.brightness == Brightness::dark, key.style),
                                    key.pureBlack);
    }
    cache.entries.emplace_back(key, *scheme);
    // A miss on a full cache makes 65 entries and drops the front one; a hit took its own entry
    // out first, so the count stays at 64.
    while (cache.entries.size() > size_t(kColorSchemeCacheSize))
        cache.entries.pop_front();
    return *scheme;
}

QList<ColorSchemeKey> cachedColorSchemeKeys() {
    SchemeCache &cache = schemeCache();
    std::lock_guard lock(cache.mutex);
    QList<ColorSchemeKey> keys;
    for (const auto &entry : cache.entries)
        keys.append(entry.first);
    return keys;
}

const CellFamily<ColorSchemeRequest, Cell<color::ColorScheme>> genColorSchemeProvider =
    cellFamily<color::ColorScheme, ColorSchemeRequest>(
        "genColorScheme", [](CellRef ref, const ColorSchemeRequest &request) {
            const ThemeSlice theme = ref.watch(themeSettingProvider.select([](const ThemeProps &p) {
                return ThemeSlice{p.colorStyle(), p.primaryColor(), p.pureBlack()};
            }));
            const DynamicColorSeeds seeds = ref.watch(dynamicColorProvider);
            color::Argb seed;
            // The request's seed wins, then the user's primary colour, then the platform's seed
            // for that brightness, then the accent colour. With only lightSeed set, a dark request
            // gets accentColor.
            if (request.seed) {
                seed = *request.seed;
            } else if (theme.primaryColor) {
                seed = color::Argb(*theme.primaryColor);
            } else {
                const std::optional<color::Argb> dynamic =
                    request.brightness == Brightness::dark ? seeds.darkSeed : seeds.lightSeed;
                seed = dynamic.value_or(seeds.accentColor);
            }
            // value_or lets a request's explicit false override a theme that has pure black on.
            // Requests that resolve to equal keys share one entry.
            return cachedColorScheme({.seed = seed,
                                      .brightness = request.brightness,
                                      .style = theme.style,
                                      .pureBlack = request.pureBlack.value_or(theme.pureBlack)});
        });

} // namespace veltrin
