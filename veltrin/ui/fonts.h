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

// The colour emoji family (Debian's fonts-noto-color-emoji).
inline constexpr const char *kEmojiFamily = "Noto Color Emoji";

// Locale tags ("zh-Hant-CN", "ja_JP", "iw") in order of preference.
HanVariant hanVariantOf(const QStringList &localeTags);
bool isTraditionalHan(const QString &localeTag);
// The Linux CJK families for a variant, in the order tried.
QStringList cjkFamilies(HanVariant variant);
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
