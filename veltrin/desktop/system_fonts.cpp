/*
 * Builds the font family list in two stages, each in a background worker by default. The
 * replaceable reader delivers raw names, normally from fontconfigFamilies, and sortFontFamilies
 * then cleans them, so a substituted reader gets the same cleaning. loadSystemFontFamilies joins
 * the stages and catches standard exceptions from either, so its callers need not handle those.
 */
#include "veltrin/desktop/system_fonts.h"

#include "veltrin/common/logger.h"
#include "veltrin/common/worker.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <stdexcept>

namespace veltrin {

QStringList sortFontFamilies(const QStringList &names) {
    QStringList kept;
    QSet<QString> seen;
    for (const QString &raw : names) {
        // Trimming comes first so that padded names are judged by their real text: " Arial",
        // "arial" and " .Hidden" leave just "Arial".
        const QString name = raw.trimmed();
        if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
            continue;
        const QString key = name.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(name);
    }
    // Lower-case forms are unique by now, so no two entries compare equal. Comparison ignores the
    // locale, so a name starting with "ä" sorts after one starting with "z".
    std::stable_sort(kept.begin(), kept.end(), [](const QString &a, const QString &b) {
        return a.toLower() < b.toLower(); // code-unit order of the lower-case forms
    });
    return kept;
}

namespace {

// The English family name of one font, else its first family name.
std::optional<QString> fontFamilyName(FcPattern *font) {
    FcChar8 *first = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &first) != FcResultMatch || !first)
        return std::nullopt;
    // Entry i of the language list describes entry i of the family list. With languages "ja" and
    // "en", the match at i = 1 selects the second family name. The loop ends at the first index
    // without a language.
    for (int i = 0;; ++i) {
        FcChar8 *lang = nullptr;
        if (FcPatternGetString(font, FC_FAMILYLANG, i, &lang) != FcResultMatch)
            break;
        const QByteArray code = QByteArray(reinterpret_cast<const char *>(lang)).toLower();
        if (code == "en" || code == "en-us") {
            FcChar8 *name = nullptr;
            if (FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch && name)
                return QString::fromUtf8(reinterpret_cast<const char *>(name));
            break;
        }
    }
    // The strings belong to the font pattern, so they are copied into a QString before the caller
    // releases the font set.
    return QString::fromUtf8(reinterpret_cast<const char *>(first));
}

} // namespace

QStringList fontconfigFamilies() {
    // A configuration of our own: the library's current one is shared with
    // the interface thread.
    std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcInitLoadConfigAndFonts(), &FcConfigDestroy);
    // Must be checked before the listing, since FcFontList takes a null configuration to mean the
    // current one, which is to be avoided here.
    if (!config)
        throw std::runtime_error("fontconfig: no configuration could be loaded");
    // An empty pattern sets no condition and so matches every font. The object set decides which
    // properties the results carry, and fontFamilyName needs both the family and its language.
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), &FcPatternDestroy);
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr), &FcObjectSetDestroy);
    if (!pattern || !objects)
        throw std::runtime_error("fontconfig: out of memory");
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
        FcFontList(config.get(), pattern.get(), objects.get()), &FcFontSetDestroy);
    if (!fonts)
        throw std::runtime_error("fontconfig: the font list could not be read");
    QStringList names;
    for (int i = 0; i < fonts->nfont; ++i)
        if (const std::optional<QString> name = fontFamilyName(fonts->fonts[i]))
            names.append(*name);
    return names;
}

SystemFontFamiliesReader &systemFontFamiliesReader() {
    // Returned by reference so that assigning to it replaces the reader for later loads.
    static SystemFontFamiliesReader reader = [] { return runInWorker([] { return fontconfigFamilies(); }); };
    return reader;
}

QCoro::Task<QStringList> loadSystemFontFamilies() {
    try {
        QCoro::Task<QStringList> reading = systemFontFamiliesReader()();
        const QStringList raw = co_await reading;
        // Sorting waits for the complete raw list and gets its own copy, keeping the work off the
        // calling thread.
        QCoro::Task<QStringList> sorting = runInWorker([raw] { return sortFontFamilies(raw); });
        QStringList sorted = co_await sorting;
        co_return sorted;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("loadSystemFontFamilies: ") + compactError(error), LogLevel::warning);
    }
    co_return QStringList();
}

} // namespace veltrin
