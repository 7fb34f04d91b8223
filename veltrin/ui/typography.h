#pragma once

// The type scale: thirteen named slots (size, line height, regular and
// emphasized weight), applied to the fifteen Material 3 text roles of a
// theme and per use on top of a role; the style modifiers; the adaptive
// spacing that follows the user's text scale down, never up; and text
// measuring with QTextLayout.

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace veltrin {

enum class AppTextStyle {
    display,
    largeTitle,
    title1,
    pageTitle,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption1,
    caption2
};

struct TypeSlot {
    double size;
    double lineHeight;
    int regularWeight;
    int emphasizedWeight;
};
TypeSlot typeSlot(AppTextStyle style);

enum class TextRole {
    displayLarge,
    displayMedium,
    displaySmall,
    headlineLarge,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    labelMedium,
    labelSmall
};
inline constexpr int kTextRoleCount = 15;

// A text style; unset values inherit. `height` is the line height as a
// multiple of the size.
struct TextStyle {
    std::optional<double> size;
    std::optional<double> height;
    std::optional<int> weight;
    std::optional<double> letterSpacing;
    std::optional<QColor> color;
    QString family;
    QStringList fallback;
    // OpenType features ("tnum" = 1). Qt 6.4 cannot set them on a font;
    // tabular figures come from the family where it matters.
    QList<std::pair<QString, int>> features;
    bool operator==(const TextStyle &) const = default;

    double lineHeightPx() const { return size.value_or(14) * height.value_or(1.0); }
    QFont font() const;
};

struct TextTheme {
    std::array<TextStyle, kTextRoleCount> roles{};
    TextStyle &operator[](TextRole role) { return roles[size_t(role)]; }
    const TextStyle &operator[](TextRole role) const { return roles[size_t(role)]; }
    bool operator==(const TextTheme &) const = default;
};

namespace typography {
// The slot on `base`: size, height = line height / size, the slot's weight,
// letter spacing 0; colour, family and fallbacks from base.
TextStyle apply(const TextStyle &base, AppTextStyle slot, bool emphasized = false);
// The theme role that carries a slot.
TextRole roleOf(AppTextStyle slot);
TextStyle of(const TextTheme &theme, AppTextStyle slot, bool emphasized = false);
// An ad-hoc style: on titleLarge from size 20 on, else on bodyLarge.
TextStyle custom(const TextTheme &theme, double size, double lineHeight, int weight);
// Every role rewritten from its slot of the scale.
TextTheme withAppTypography(const TextTheme &theme);

TextStyle toLight(const TextStyle &style);
TextStyle toLighter(const TextStyle &style);
TextStyle toTabular(const TextStyle &style);
TextStyle toJetBrainsMono(const TextStyle &style);
// The style at a text scale: size times `textScale` (the line height, a
// multiple of the size, follows). The font is set on whole pixels.
TextStyle scaled(const TextStyle &style, double textScale);

// 1 + (textScale - 1) x 0.5.
double adaptiveScale(double textScale);
// n x min(adaptive scale, 1).
double mAp(double n, double textScale);
QMarginsF listHeaderPadding(double textScale);
QMarginsF baseInfoEdgeInsets(double textScale);
} // namespace typography

// What laying out a text gives: its size, its lines and whether it needs
// more lines than allowed.
struct TextMeasure {
    QSizeF size;
    int lineCount = 0;
    bool exceedsMaxLines = false;
    // The width of the text on one line.
    double intrinsicWidth = 0;
};

// Lays `text` out in `font` with lines `lineHeight` apart, wrapped at
// `maxWidth` (no wrapping when not above 0), counting up to `maxLines`
// (0: any number).
TextMeasure measureText(const QString &text, const QFont &font, double lineHeight, double maxWidth = 0,
                        int maxLines = 0);

} // namespace veltrin
