/*
 * Picks font families for a locale and splits text so that emoji can be measured and marked up in
 * their own font. Locale tags are parsed into language, script and region, which choose a Han
 * variant and from it a list of CJK families. Text is cut into grapheme clusters, each classed as
 * emoji or not, and neighbours of one class are joined into runs that both the width and the
 * markup functions use. Those name the emoji font by the application's own family name, which
 * resolves to an installed font only after registerAppFonts() has set up the substitutions.
 */
#include "veltrin/ui/fonts.h"

#include "veltrin/common/logger.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QTextBoundaryFinder>
#include <unicode/uchar.h>

namespace veltrin {

namespace {

struct Tag {
    QString language;
    QString script;
    QString region;
};

// "lang[-Script][-REGION]" with '-' or '_', canonical codes for the
// deprecated ones.
Tag parseTag(const QString &tag) {
    Tag out;
    const QStringList parts = QString(tag).replace(QLatin1Char('_'), QLatin1Char('-')).split(QLatin1Char('-'));
    if (parts.isEmpty()) {
        return out;
    }
    out.language = parts.first().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &part = parts[i];
        // A script counts only before a region, as in the tag syntax. "ZH_hant_cn" gives language
        // "zh", script "Hant" and region "CN"; the case is normalised here so that later
        // comparisons can be exact.
        if (part.size() == 4 && out.script.isEmpty() && out.region.isEmpty()) {
            out.script = part.left(1).toUpper() + part.mid(1).toLower();
        } else if ((part.size() == 2 || part.size() == 3) && out.region.isEmpty()) {
            // Three characters are accepted for numeric regions such as "419" in "es-419".
            out.region = part.toUpper();
        }
    }
    static const QHash<QString, QString> languages{{QStringLiteral("iw"), QStringLiteral("he")},
                                                   {QStringLiteral("in"), QStringLiteral("id")},
                                                   {QStringLiteral("ji"), QStringLiteral("yi")},
                                                   {QStringLiteral("jw"), QStringLiteral("jv")},
                                                   {QStringLiteral("mo"), QStringLiteral("ro")}};
    static const QHash<QString, QString> regions{
        {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
        {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
        {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")}};
    // The second argument is the default, so a code without a replacement stays as it is. The
    // lookup relies on the case set above: lower for languages, upper for regions.
    out.language = languages.value(out.language, out.language);
    out.region = regions.value(out.region, out.region);
    return out;
}

bool isRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// Whether one grapheme cluster is an emoji as displayed.
bool isEmojiCluster(const QString &cluster) {
    // Works on whole code points, since most emoji lie outside the basic plane and take two QChars
    // each.
    const QList<uint> cps = cluster.toUcs4();
    if (cps.isEmpty()) {
        return false;
    }
    const auto c = UChar32(cps.first());
    // Flags are pairs of these letters, so the first code point settles it; a single one counts
    // too.
    if (isRegionalIndicator(char32_t(c))) {
        return true;
    }
    const bool variationEmoji = cps.contains(0xFE0F);
    // Checked before the Unicode properties because a keycap starts with an ordinary character:
    // the keycap 1 is 0031 FE0F 20E3, and a digit passes neither property test below.
    const bool keycap = cps.contains(0x20E3);
    if (keycap) {
        return true;
    }
    if (u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION)) {
        return true;
    }
    // Pictographs shown as text by default need a sign that the emoji form is meant: the variation
    // selector, a joiner or a skin tone directly after. U+2764 alone stays plain, while U+2764
    // FE0F is an emoji.
    if (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC) &&
        (variationEmoji || cps.contains(0x200D) ||
         (cps.size() > 1 && u_hasBinaryProperty(UChar32(cps[1]), UCHAR_EMOJI_MODIFIER)))) {
        return true;
    }
    return false;
}

} // namespace

bool isTraditionalHan(const QString &localeTag) {
    const Tag tag = parseTag(localeTag);
    // An explicit script outranks the region: "zh-Hant-CN" is traditional and "zh-Hans-HK"
    // simplified. The region decides only when neither script is given.
    if (tag.script == QLatin1String("Hant")) {
        return true;
    }
    if (tag.script == QLatin1String("Hans")) {
        return false;
    }
    return tag.region == QLatin1String("TW") || tag.region == QLatin1String("HK") || tag.region == QLatin1String("MO");
}

HanVariant hanVariantOf(const QStringList &localeTags) {
    // The first Chinese, Japanese or Korean tag wins and others are skipped, so "en-US", "ja-JP",
    // "zh-TW" gives Japanese. With no such tag the result is simplified.
    for (const QString &text : localeTags) {
        const QString language = parseTag(text).language;
        if (language == QLatin1String("zh")) {
            return isTraditionalHan(text) ? HanVariant::traditional : HanVariant::simplified;
        }
        if (language == QLatin1String("ja")) {
            return HanVariant::japanese;
        }
        if (language == QLatin1String("ko")) {
            return HanVariant::korean;
        }
    }
    return HanVariant::simplified;
}

QStringList cjkFamilies(HanVariant variant) {
    switch (variant) {
    case HanVariant::simplified:
        return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                QStringLiteral("Source Han Sans SC"), QStringLiteral("WenQuanYi Micro Hei")};
    case HanVariant::traditional:
        return {QStringLiteral("Noto Sans CJK TC"), QStringLiteral("Noto Sans TC"),
                QStringLiteral("Source Han Sans TC")};
    case HanVariant::japanese:
        return {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"), QStringLiteral("Source Han Sans")};
    case HanVariant::korean:
        // Leaves the switch for the return below, which also gives the function a result for a
        // value outside the enumerators.
        break;
    }
    return {QStringLiteral("Noto Sans CJK KR"), QStringLiteral("Noto Sans KR"), QStringLiteral("Source Han Sans K")};
}

QString platformInterfaceFamily() {
    const QFont platform = QGuiApplication::font();
    if (QFontDatabase::hasFamily(platform.family())) {
        return platform.family();
    }
    return QFontInfo(platform).family();
}

QStringList appFontFamilyFallback(const std::optional<QString> &fontFamily, const QStringList &localeTags,
                                  const QString &platformFamily) {
    QStringList out;
    // Without a user font the platform font is already the primary one, so listing it again would
    // add nothing.
    if (fontFamily && !platformFamily.isEmpty()) {
        out.append(platformFamily);
    }
    out.append(cjkFamilies(hanVariantOf(localeTags)));
    return out;
}

QList<TextRun> emojiRuns(const QString &text) {
    QList<TextRun> runs;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // The finder starts at 0, so the first call returns the end of the first cluster, and -1 ends
    // the loop. Empty text gives no runs. For "ab" followed by two emoji, the four clusters become
    // two runs, and the runs joined together always equal the text.
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        const QString cluster = text.mid(start, next - start);
        const bool emoji = isEmojiCluster(cluster);
        if (!runs.isEmpty() && runs.last().emoji == emoji) {
            runs.last().text += cluster;
        } else {
            runs.append({cluster, emoji});
        }
        start = next;
    }
    return runs;
}

double emojiTextWidth(const QString &text, const QFont &font) {
    QFont emojiFont = font;
    // Replaces only the families; size, weight and style stay those of `font`, so both metrics
    // describe the same line.
    emojiFont.setFamilies({QString::fromLatin1(kEmojiFamily)});
    const QFontMetricsF plain(font);
    const QFontMetricsF emoji(emojiFont);
    double width = 0;
    for (const TextRun &run : emojiRuns(text)) {
        width += (run.emoji ? emoji : plain).horizontalAdvance(run.text);
    }
    return width;
}

QList<AppFont> appFonts() {
    const QString mono = QStringLiteral("/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-%1.ttf");
    QStringList monoFiles;
    for (const char *style : {"Regular", "Italic", "Medium", "SemiBold", "Bold", "BoldItalic"}) {
        monoFiles.append(mono.arg(QLatin1String(style)));
    }
    // The monospaced entry falls back to the system's fixed-pitch family to keep columns aligned.
    // The emoji entry has an empty fallback, so registerAppFont() adds no substitution for it when
    // the font is missing.
    return {
        {QString::fromLatin1(kMonospaceFamily), QStringLiteral("JetBrains Mono"), monoFiles,
         QStringLiteral("fonts-jetbrains-mono"),
         QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family()},
        {QString::fromLatin1(kEmojiFamily),
         QStringLiteral("Noto Color Emoji"),
         {QStringLiteral("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf")},
         QStringLiteral("fonts-noto-color-emoji"),
         QString()},
    };
}

bool registerAppFont(const AppFont &font) {
    bool installed = QFontDatabase::hasFamily(font.installedFamily);
    if (!installed) {
        // Not (yet) in the font system's index: the package's own files.
        QStringList missing;
        for (const QString &file : font.files) {
            // addApplicationFont() returns a negative id on failure. The loop goes on after one,
            // so a missing style does not keep the others from loading.
            if (!QFile::exists(file) || QFontDatabase::addApplicationFont(file) < 0) {
                missing.append(file);
            }
        }
        // One loaded file is enough: with 2 of 6 files missing the family still serves. It must
        // also be known under the expected name, since that is what the substitution refers to.
        installed = missing.size() < font.files.size() && QFontDatabase::hasFamily(font.installedFamily);
        if (!installed) {
            commonPrint().log(
                QStringLiteral("font %1 (\"%2\", package %3) is not installed: %4 cannot be read; "
                               "text in %1 is set in %5")
                    .arg(font.family, font.installedFamily, font.package, missing.join(QStringLiteral(", ")),
                         font.missingFallback.isEmpty() ? QStringLiteral("the fallback fonts") : font.missingFallback),
                LogLevel::warning);
        }
    }
    // insertSubstitution() appends to the list for a name, so a repeated call would otherwise
    // leave an earlier choice in front of the new one.
    QFont::removeSubstitutions(font.family);
    if (installed) {
        QFont::insertSubstitution(font.family, font.installedFamily);
    } else if (!font.missingFallback.isEmpty()) {
        QFont::insertSubstitution(font.family, font.missingFallback);
    }
    return installed;
}

void registerAppFonts() {
    for (const AppFont &font : appFonts()) {
        // The result is dropped on purpose: a missing font has already been logged and must not
        // stop the remaining ones.
        registerAppFont(font);
    }
}

QString emojiMarkup(const QString &text) {
    QString out;
    for (const TextRun &run : emojiRuns(text)) {
        // Escaping comes before any tag is added, otherwise the <br> and <span> written here would
        // be escaped as well. "a<b" and a line break become "a&lt;b<br>".
        QString escaped = run.text.toHtmlEscaped();
        escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        if (run.emoji) {
            out += QStringLiteral("<span style=\"font-family:'%1'\">").arg(QLatin1String(kEmojiFamily)) + escaped +
                   QStringLiteral("</span>");
        } else {
            out += escaped;
        }
    }
    return out;
}

} // namespace veltrin
