/*
 * Turns the type scale into styles, fonts and measurements. A slot's numbers come from typeSlot(),
 * apply() lays them over a role's style, and of() and withAppTypography() choose the role or walk
 * all of them; modifiers such as scaled() then return altered copies, leaving their input as it
 * was. TextStyle::font() comes last, resolving unset values and rounding to whole pixels. Line
 * height does not reach the QFont, so it has to be given to measureText() separately.
 */
#include "veltrin/ui/typography.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>

namespace veltrin {

// Indexed by the enum's value without a range check, so the rows must stay in AppTextStyle's order
// and number. title3 is value 5 and reads the sixth row: 20 on 25, weights 400 and 600.
TypeSlot typeSlot(AppTextStyle style) {
    static constexpr TypeSlot kSlots[] = {
        {40, 44, 400, 700}, {34, 41, 400, 700}, {28, 34, 400, 700}, {24, 30, 600, 700}, {22, 28, 400, 700},
        {20, 25, 400, 600}, {17, 22, 600, 600}, {17, 22, 400, 600}, {16, 21, 400, 600}, {15, 20, 400, 600},
        {13, 18, 400, 600}, {12, 16, 400, 600}, {11, 13, 400, 600},
    };
    return kSlots[int(style)];
}

QFont TextStyle::font() const {
    QFont font;
    QStringList named;
    if (!family.isEmpty()) {
        named.append(family);
    }
    named.append(fallback);
    // A family that stands for another (JetBrainsMono, Twemoji: fonts.h) is
    // followed by it in place: Qt tries substitutes only after every listed
    // family, so an installed fallback would win over the substitute.
    QStringList families;
    for (const QString &name : named) {
        families.append(name);
        families.append(QFont::substitutes(name));
    }
    // With no family named, the call is skipped and the application's default font stays.
    if (!families.isEmpty()) {
        font.setFamilies(families);
    }
    // Fractions round to the nearest pixel, so 17 x 1.1 = 18.7 is set as 19; the floor of 1 is
    // there because Qt rejects a pixel size of 0 or less.
    font.setPixelSize(std::max(1, int(std::lround(size.value_or(14)))));
    font.setWeight(QFont::Weight(weight.value_or(400)));
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing.value_or(0));
    return font;
}

namespace typography {

TextStyle apply(const TextStyle &base, AppTextStyle slot, bool emphasized) {
    const TypeSlot s = typeSlot(slot);
    TextStyle out = base;
    out.size = s.size;
    // Kept as a ratio so that it survives scaling: body is 22 / 17, and at scale 1.5 the size 25.5
    // gives 33 pixels.
    out.height = s.lineHeight / s.size;
    out.weight = emphasized ? s.emphasizedWeight : s.regularWeight;
    out.letterSpacing = 0.0;
    return out;
}

// Several slots share a role, so what the role contributes is colour and family; apply()
// overwrites the size metrics and weight.
TextRole roleOf(AppTextStyle slot) {
    switch (slot) {
    case AppTextStyle::display:
    case AppTextStyle::largeTitle:
        return TextRole::headlineLarge;
    case AppTextStyle::title1:
        return TextRole::headlineMedium;
    case AppTextStyle::pageTitle:
    case AppTextStyle::title2:
        return TextRole::headlineSmall;
    case AppTextStyle::title3:
        return TextRole::titleLarge;
    case AppTextStyle::headline:
        return TextRole::titleMedium;
    case AppTextStyle::body:
    case AppTextStyle::callout:
        return TextRole::bodyLarge;
    case AppTextStyle::subheadline:
        return TextRole::bodyMedium;
    case AppTextStyle::footnote:
        return TextRole::bodySmall;
    case AppTextStyle::caption1:
        return TextRole::labelMedium;
    case AppTextStyle::caption2:
        break;
    }
    return TextRole::labelSmall;
}

TextStyle of(const TextTheme &theme, AppTextStyle slot, bool emphasized) {
    return apply(theme[roleOf(slot)], slot, emphasized);
}

TextStyle custom(const TextTheme &theme, double size, double lineHeight, int weight) {
    TextStyle out =
        size >= typeSlot(AppTextStyle::title3).size ? theme[TextRole::titleLarge] : theme[TextRole::bodyLarge];
    out.size = size;
    out.height = lineHeight / size;
    out.weight = weight;
    out.letterSpacing = 0.0;
    return out;
}

TextTheme withAppTypography(const TextTheme &theme) {
    struct Row {
        TextRole role;
        AppTextStyle slot;
        bool emphasized;
    };
    // The rows cover the fifteen roles. One left out would keep the incoming theme's metrics.
    static constexpr Row rows[] = {
        {TextRole::displayLarge, AppTextStyle::largeTitle, false},
        {TextRole::displayMedium, AppTextStyle::largeTitle, false},
        {TextRole::displaySmall, AppTextStyle::largeTitle, false},
        {TextRole::headlineLarge, AppTextStyle::largeTitle, false},
        {TextRole::headlineMedium, AppTextStyle::title1, false},
        {TextRole::headlineSmall, AppTextStyle::title2, false},
        {TextRole::titleLarge, AppTextStyle::title3, false},
        {TextRole::titleMedium, AppTextStyle::headline, false},
        {TextRole::titleSmall, AppTextStyle::subheadline, true},
        {TextRole::bodyLarge, AppTextStyle::body, false},
        {TextRole::bodyMedium, AppTextStyle::subheadline, false},
        {TextRole::bodySmall, AppTextStyle::footnote, false},
        {TextRole::labelLarge, AppTextStyle::subheadline, true},
        {TextRole::labelMedium, AppTextStyle::caption1, true},
        {TextRole::labelSmall, AppTextStyle::caption2, true},
    };
    TextTheme out = theme;
    for (const Row &row : rows) {
        out[row.role] = apply(theme[row.role], row.slot, row.emphasized);
    }
    return out;
}

namespace {
TextStyle withAlpha(const TextStyle &style, double alpha) {
    TextStyle out = style;
    if (out.color) {
        QColor c = *out.color;
        // Replaces the alpha rather than multiplying it: toLight after toLighter gives 0.8, not
        // 0.48.
        c.setAlphaF(float(alpha));
        out.color = c;
    }
    return out;
}
} // namespace

TextStyle toLight(const TextStyle &style) { return withAlpha(style, 0.8); }
TextStyle toLighter(const TextStyle &style) { return withAlpha(style, 0.6); }

TextStyle toTabular(const TextStyle &style) {
    TextStyle out = style;
    out.features = {{QStringLiteral("tnum"), 1}};
    return out;
}

TextStyle toJetBrainsMono(const TextStyle &style) {
    TextStyle out = style;
    out.family = QStringLiteral("JetBrainsMono");
    return out;
}

TextStyle scaled(const TextStyle &style, double textScale) {
    TextStyle out = style;
    // At scale 1 an unset size stays unset and can still inherit; at another scale it is fixed
    // from 14.
    if (textScale != 1) {
        out.size = style.size.value_or(14) * textScale;
    }
    return out;
}

double adaptiveScale(double textScale) { return 1 + (textScale - 1) * 0.5; }

double mAp(double n, double textScale) { return n * std::min(adaptiveScale(textScale), 1.0); }

QMarginsF listHeaderPadding(double textScale) {
    // Shrinks but does not grow: scale 0.8 gives k = 0.9 and margins 14.4, 21.6, 14.4 and 7.2,
    // while 1.5 gives k = 1.
    const double k = std::min(adaptiveScale(textScale), 1.0);
    return QMarginsF(16 * k, 24 * k, 16 * k, 8 * k);
}

QMarginsF baseInfoEdgeInsets(double textScale) {
    const double k = std::min(adaptiveScale(textScale), 1.0);
    return QMarginsF(16 * k, 16 * k, 16 * k, 16 * k);
}

} // namespace typography

TextMeasure measureText(const QString &text, const QFont &font, double lineHeight, double maxWidth, int maxLines) {
    TextMeasure out;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(maxWidth > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (maxWidth > 0) {
            // Set before the next createLine(), as the width decides where the following line
            // begins.
            line.setLineWidth(maxWidth);
        }
        ++lines;
        // The line over the limit is created just to learn that it exists: with maxLines 2 and
        // text for five lines, lines stops at 3 and the counts below are cut back to 2.
        if (maxLines > 0 && lines > maxLines) {
            out.exceedsMaxLines = true;
            break;
        }
        line.setPosition(QPointF(0, y));
        y += lineHeight;
    }
    layout.endLayout();
    // Widths are final once the layout has ended.
    double width = 0;
    for (int i = 0; i < std::min(lines, maxLines > 0 ? maxLines : lines); ++i) {
        width = std::max(width, layout.lineAt(i).naturalTextWidth());
    }
    out.lineCount = std::min(lines, maxLines > 0 ? maxLines : lines);
    out.size = QSizeF(width, out.lineCount * lineHeight);
    out.intrinsicWidth = QFontMetricsF(font).horizontalAdvance(text);
    return out;
}

} // namespace veltrin
