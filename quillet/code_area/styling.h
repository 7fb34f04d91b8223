#pragma once

// The editor's styles: the text style, the theme (highlight class name to
// text style, "root" giving the base text and background colours), the
// gutter and selection styles and the search highlights the find layer
// hands to the painter.
#include "quillet/search_highlights.h"
#include <QColor>
#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace quillet {

struct TextStyle {
    std::optional<QString> fontFamily;
    QStringList fontFamilyFallback;
    std::optional<double> fontSize;
    // Line height as a factor of the font size.
    std::optional<double> height;
    std::optional<QColor> color;
    std::optional<QColor> backgroundColor;
    std::optional<int> fontWeight; // QFont::Weight
    std::optional<bool> italic;

    // `other`'s set fields over this style's.
    TextStyle mergedWith(const TextStyle &other) const;
    bool operator==(const TextStyle &) const = default;
};

using EditorTheme = QHash<QString, TextStyle>;

// The theme as highlighting reads it: without a "tag" entry it takes the
// style of "selector-tag", else of "name".
EditorTheme resolveTheme(const EditorTheme &theme);

struct GutterStyle {
    std::optional<QColor> backgroundColor;
    std::optional<QColor> iconColor;
    std::optional<TextStyle> lineNumberStyle;
    bool operator==(const GutterStyle &) const = default;
};

struct CodeSelectionStyle {
    std::optional<QColor> cursorColor;
    QColor selectionColor = QColor(0x33, 0x99, 0xff, 0x66);
    bool operator==(const CodeSelectionStyle &) const = default;
};

// One find match: [start, end) in document offsets.

struct EdgeInsets {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool operator==(const EdgeInsets &) const = default;
};

// The editor font: the family with its fallbacks, at a pixel size.
QFont editorFont(const QString &family, const QStringList &fallbacks, double size, std::optional<int> weight = {},
                 std::optional<bool> italic = {});

} // namespace quillet
