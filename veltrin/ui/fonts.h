#pragma once

// The text system's font pieces: the fallback families that let Chinese,
// Japanese and Korean text find a font of the right regional Han variant
// whatever the interface font, and the split of a text into emoji and
// non-emoji runs so that emoji are set in the colour emoji font.

#include <QFont>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace veltrin {

enum class HanVariant { simplified, traditional, japanese, korean };

// The families the code names: emoji runs and monospaced text (rule
// texts, filter patterns, log lines). Neither is shipped with the
// application: each is a Debian package's family registered under this name
// (appFonts()).
inline constexpr const char *kEmojiFamily = "Twemoji";
inline constexpr const char *kMonospaceFamily = "JetBrainsMono";

// A family the code names, served by an installed package's family.
struct AppFont {
    QString family;          // the name the code uses
    QString installedFamily; // the package's family name
    QStringList files;       // the package's files (Debian paths)
    QString package;         // the Debian package
    // What the name stands for when the package is missing (empty: the
    // font system's own fallback).
    QString missingFallback;
};
// JetBrainsMono (fonts-jetbrains-mono) and Twemoji (fonts-noto-color-emoji's
// "Noto Color Emoji": Twemoji is not packaged in Debian).
QList<AppFont> appFonts();
// Makes `font.family` stand for its installed family (Qt's own family
// substitution, in this process). When the font system does not know that
// family its files are added from their installed paths; when none can be
// read, a warning names the files and the package, and the name stands for
// the fallback. Whether the installed family serves the name.
bool registerAppFont(const AppFont &font);
// Every family of appFonts(); call once after the application object exists,
// before the first text is laid out.
void registerAppFonts();

// Locale tags ("zh-Hant-CN", "ja_JP", "iw") in order of preference.
HanVariant hanVariantOf(const QStringList &localeTags);
bool isTraditionalHan(const QString &localeTag);
// The Linux CJK families for a variant, in the order tried.
QStringList cjkFamilies(HanVariant variant);
// The family the platform's interface font is set in. The platform names a
// fontconfig alias ("Sans Serif") that the font database does not hold as a
// family: a list that starts with it starts in effect with its first
// installed fallback, a CJK family, which then sets Latin text and its
// punctuation (curly quotes come out full-width). The family fontconfig
// resolves the alias to takes its place.
QString platformInterfaceFamily();
// The fallback list of a theme whose primary family is `fontFamily` (none:
// the platform font): the platform family first when a user font is set,
// then the CJK families of the locales' variant.
QStringList appFontFamilyFallback(const std::optional<QString> &fontFamily, const QStringList &localeTags,
                                  const QString &platformFamily);

struct TextRun {
    QString text;
    bool emoji = false;
    bool operator==(const TextRun &) const = default;
};

// The runs of `text`: complete emoji sequences (modifiers, joiners, flags,
// keycaps) as emoji runs, everything between as plain runs.
QList<TextRun> emojiRuns(const QString &text);
// The width of `text` on one line with the emoji runs in the emoji font.
double emojiTextWidth(const QString &text, const QFont &font);

// The text as rich text with every emoji run in the emoji font (the rest
// escaped, line breaks kept).
QString emojiMarkup(const QString &text);

// For QML (EmojiText.qml): Emoji.markup(text).
class Emoji : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit Emoji(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE QString markup(const QString &text) const { return emojiMarkup(text); }
};

} // namespace veltrin
