/*
 * Combines text styles, fills in a theme's missing tag entry and builds the QFont the editor uses.
 * The functions keep no state and return new values, so the styles and themes passed in stay as
 * they were.
 */
#include "quillet/code_area/styling.h"

#include <cmath>

namespace quillet {

TextStyle TextStyle::mergedWith(const TextStyle &other) const {
    TextStyle out = *this;
    if (other.fontFamily)
        out.fontFamily = other.fontFamily;
    // The list has no unset state apart from being empty, so an empty list in `other` keeps this
    // style's fallbacks and cannot clear them.
    if (!other.fontFamilyFallback.isEmpty())
        out.fontFamilyFallback = other.fontFamilyFallback;
    if (other.fontSize)
        out.fontSize = other.fontSize;
    if (other.height)
        out.height = other.height;
    if (other.color)
        out.color = other.color;
    if (other.backgroundColor)
        out.backgroundColor = other.backgroundColor;
    if (other.fontWeight)
        out.fontWeight = other.fontWeight;
    if (other.italic)
        out.italic = other.italic;
    return out;
}

EditorTheme resolveTheme(const EditorTheme &theme) {
    EditorTheme out = theme;
    // An entry already under "tag" wins, even one with no field set.
    if (!out.contains(QStringLiteral("tag"))) {
        if (auto found = theme.constFind(QStringLiteral("selector-tag")); found != theme.constEnd())
            out.insert(QStringLiteral("tag"), *found);
        else if (auto named = theme.constFind(QStringLiteral("name")); named != theme.constEnd())
            out.insert(QStringLiteral("tag"), *named);
    }
    return out;
}

QFont editorFont(const QString &family, const QStringList &fallbacks, double size, std::optional<int> weight,
                 std::optional<bool> italic) {
    // Qt tries a family's substitutes only after every family of the list
    // ("JetBrainsMono" is one), so each goes right after its name.
    QStringList families;
    for (const QString &name : QStringList{family} + fallbacks) {
        families.append(name);
        families.append(QFont::substitutes(name));
    }
    QFont font(family);
    font.setFamilies(families);
    // Rounded to whole pixels and held at 1 or more, since Qt refuses a pixel size of zero: 13.5
    // becomes 14, 0.3 becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setStyleHint(QFont::Monospace);
    font.setKerning(false);
    if (weight)
        font.setWeight(QFont::Weight(*weight));
    if (italic)
        font.setItalic(*italic);
    return font;
}

} // namespace quillet
