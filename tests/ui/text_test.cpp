// The type scale, its theme pass and modifiers, adaptive spacing, text
// measuring against QTextLayout, the CJK fallbacks and emoji runs.
#include "tests/support/view/view_harness.h"
#include "veltrin/ui/fonts.h"
#include "veltrin/ui/theme.h"
#include "veltrin/ui/typography.h"

#include <QTest>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace veltrin;
namespace ty = veltrin::typography;

namespace {
// Gives the roles one set of values that differ from the type scale's own: size 14, weight 500,
// spacing 0.25, a dark blue. A test can then tell a value the scale wrote from one it left alone.
TextTheme baseTextTheme() {
    TextTheme theme;
    for (auto &style : theme.roles) {
        style.size = 14;
        style.height = 1.5;
        style.weight = 500;
        style.letterSpacing = 0.25;
        style.color = QColor(0x11, 0x22, 0x33);
        style.family = QStringLiteral("DejaVu Sans");
    }
    // A marker: titleLarge is the one red role, so a red result proves that a style was built on
    // titleLarge.
    theme[TextRole::titleLarge].color = QColor(Qt::red);
    return theme;
}
} // namespace

// A slot fixes size, weight and line height, and takes the rest from the role it sits on.
TEST(TypeScale, SlotsOnTheirRoles) {
    const TextTheme theme = baseTextTheme();
    // Headline is 600 in both forms, so asking for emphasis must not push it to 700.
    for (bool emphasized : {false, true}) {
        const TextStyle headline = ty::of(theme, AppTextStyle::headline, emphasized);
        EXPECT_EQ(headline.weight, 600);
        EXPECT_EQ(headline.size, 17);
        // The height is stored as a multiple of the font size: a 22 px line at size 17 gives
        // 22/17, about 1.294.
        EXPECT_DOUBLE_EQ(*headline.height, 22.0 / 17.0);
    }
    EXPECT_EQ(ty::of(theme, AppTextStyle::pageTitle).weight, 600);
    // The page title does have a heavier emphasized form; the line above relies on emphasis being
    // off by default.
    EXPECT_EQ(ty::of(theme, AppTextStyle::pageTitle, true).weight, 700);
    EXPECT_EQ(ty::roleOf(AppTextStyle::pageTitle), TextRole::headlineSmall);
    // The role's colour and family stay; letter spacing goes to 0.
    const TextStyle title3 = ty::of(theme, AppTextStyle::title3);
    // Red can come from titleLarge alone, so this also checks which role title3 uses.
    EXPECT_EQ(title3.color, QColor(Qt::red));
    EXPECT_EQ(title3.family, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(title3.letterSpacing, 0.0);
}

// Runs the whole theme through the scale, then samples roles from both ends of it. Sizes, weights
// and heights must change from the base values, while the colour must come through untouched.
TEST(TypeScale, ThemePassRewritesEveryRole) {
    const TextTheme rebuilt = ty::withAppTypography(baseTextTheme());
    const TextStyle &labelSmall = rebuilt[TextRole::labelSmall];
    EXPECT_EQ(labelSmall.size, 11);
    // The base weight is 500, so 600 shows that the pass wrote it.
    EXPECT_EQ(labelSmall.weight, 600);
    EXPECT_DOUBLE_EQ(*labelSmall.height, 13.0 / 11.0);
    EXPECT_EQ(labelSmall.letterSpacing, 0.0);
    EXPECT_EQ(labelSmall.color, QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(rebuilt[TextRole::displayLarge].size, 34);
    EXPECT_EQ(rebuilt[TextRole::titleSmall].weight, 600);
    EXPECT_EQ(rebuilt[TextRole::bodyMedium].size, 15);
}

// A custom style picks its role by size, with the step at exactly 20. The two sizes on either side
// of it are told apart by the red of titleLarge.
TEST(TypeScale, CustomStylesAndModifiers) {
    const TextTheme theme = baseTextTheme();
    EXPECT_EQ(ty::custom(theme, 20, 25, 500).color, QColor(Qt::red)) << "20 rides on titleLarge";
    EXPECT_EQ(ty::custom(theme, 19.9, 25, 500).color, QColor(0x11, 0x22, 0x33)) << "19.9 on bodyLarge";
    // The line height goes in as pixels and comes out as a multiple: 14.5 / 10 = 1.45.
    EXPECT_DOUBLE_EQ(*ty::custom(theme, 10, 14.5, 500).height, 1.45);

    TextStyle translucent;
    // Alpha 64 of 255 is about 0.25. Multiplying by 0.8 would leave about 0.2, far outside the
    // tolerance, so the check separates setting from multiplying.
    translucent.color = QColor(10, 20, 30, 64);
    EXPECT_NEAR(ty::toLight(translucent).color->alphaF(), 0.8, 1e-2) << "set, not multiplied";
    EXPECT_NEAR(ty::toLighter(translucent).color->alphaF(), 0.6, 1e-2);
    // A style without a colour stays without one; the modifier must not invent a colour to make
    // translucent.
    EXPECT_FALSE(ty::toLight(TextStyle{}).color.has_value());
    EXPECT_EQ(ty::toTabular(translucent).features, (QList<std::pair<QString, int>>{{QStringLiteral("tnum"), 1}}));
    EXPECT_EQ(ty::toJetBrainsMono(translucent).family, QStringLiteral("JetBrainsMono"));
}

// The adaptive scale moves half as far from 1 as the text scale: 2.0 gives 1 + 1.0 / 2 = 1.5, and
// 0.8 gives 1 - 0.2 / 2 = 0.9. Paddings apply it below 1 and keep their full size above.
TEST(TypeScale, AdaptiveSpacingFollowsTextScaleDownOnly) {
    EXPECT_DOUBLE_EQ(ty::adaptiveScale(2.0), 1.5);
    // Unchanged at text scale 2.0, although the adaptive scale itself is 1.5 there.
    EXPECT_EQ(ty::listHeaderPadding(2.0), QMarginsF(16, 24, 16, 8));
    EXPECT_DOUBLE_EQ(ty::adaptiveScale(0.8), 0.9);
    const QMarginsF small = ty::listHeaderPadding(0.8);
    // 16, 24 and 8 times 0.9 give 14.4, 21.6 and 7.2.
    EXPECT_DOUBLE_EQ(small.left(), 14.4);
    EXPECT_DOUBLE_EQ(small.top(), 21.6);
    EXPECT_DOUBLE_EQ(small.bottom(), 7.2);
    EXPECT_DOUBLE_EQ(ty::mAp(20, 0.8), 18);
    EXPECT_DOUBLE_EQ(ty::baseInfoEdgeInsets(1.4).left(), 16);
}

// Compares measureText with Qt's own layout of the same text and font, so the expected widths hold
// for whichever font the machine resolves.
TEST(TextMetrics, MeasuresAsQTextLayoutLaysOut) {
    const TextStyle body = ty::apply(TextStyle{}, AppTextStyle::body);
    const QFont font = body.font();
    EXPECT_EQ(font.pixelSize(), 17);
    const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog");

    // One line: the layout's own natural width, one slot line high.
    QTextLayout reference(text, font);
    // QTextLayout creates lines only between beginLayout and endLayout. No width is set on this
    // one, so it takes the whole text.
    reference.beginLayout();
    QTextLine line = reference.createLine();
    reference.endLayout();
    const TextMeasure single = measureText(text, font, body.lineHeightPx());
    EXPECT_EQ(single.lineCount, 1);
    EXPECT_DOUBLE_EQ(single.size.width(), line.naturalTextWidth());
    EXPECT_DOUBLE_EQ(single.size.height(), 22);
    // The intrinsic width is the unwrapped advance of the text, reported apart from the laid-out
    // size.
    EXPECT_DOUBLE_EQ(single.intrinsicWidth, QFontMetricsF(font).horizontalAdvance(text));

    // Wrapped at a third of its width: at least three lines, each 22 apart.
    const double narrow = line.naturalTextWidth() / 3;
    // Breaking at words leaves gaps at the line ends, so the exact count depends on the font. The
    // height is therefore checked against the reported count.
    const TextMeasure wrapped = measureText(text, font, body.lineHeightPx(), narrow);
    EXPECT_GE(wrapped.lineCount, 3);
    EXPECT_DOUBLE_EQ(wrapped.size.height(), wrapped.lineCount * 22.0);
    EXPECT_LE(wrapped.size.width(), narrow + 1e-9);
    // No line limit was passed, so there is nothing to exceed.
    EXPECT_FALSE(wrapped.exceedsMaxLines);

    // A label of two lines overflows in the narrow width, fits in a wide one.
    EXPECT_TRUE(measureText(text, font, 22, narrow, 2).exceedsMaxLines);
    // The extra pixel keeps rounding from wrapping a text that just fits.
    EXPECT_FALSE(measureText(text, font, 22, line.naturalTextWidth() + 1, 1).exceedsMaxLines);
}

// Walks the preferred locales in order and passes over languages that have no Han variant, such as
// en-US here, until one decides.
TEST(Fonts, HanVariantOfTheLocales) {
    EXPECT_EQ(hanVariantOf({QStringLiteral("en-US"), QStringLiteral("ja-JP")}), HanVariant::japanese);
    // The script subtag beats the region: Hant with CN is still traditional, and Hans with TW
    // still simplified.
    EXPECT_EQ(hanVariantOf({QStringLiteral("zh-Hant-CN")}), HanVariant::traditional);
    EXPECT_EQ(hanVariantOf({QStringLiteral("zh-Hans-TW")}), HanVariant::simplified);
    // Without a script the region decides, and an underscore separates as well as a hyphen.
    EXPECT_EQ(hanVariantOf({QStringLiteral("zh_HK")}), HanVariant::traditional);
    EXPECT_EQ(hanVariantOf({QStringLiteral("zh")}), HanVariant::simplified);
    EXPECT_EQ(hanVariantOf({QStringLiteral("iw"), QStringLiteral("ko")}), HanVariant::korean);
    // An empty list falls back to simplified, the same as a bare zh.
    EXPECT_EQ(hanVariantOf({}), HanVariant::simplified);
}

// Without a user font the fallbacks are just the CJK families. With one, the platform font goes in
// front of them; the user font itself is not part of the list.
TEST(Fonts, FallbackListPutsThePlatformFontFirstForAUserFont) {
    const QStringList korean = cjkFamilies(HanVariant::korean);
    EXPECT_EQ(appFontFamilyFallback(std::nullopt, {QStringLiteral("ko")}, QStringLiteral("DejaVu Sans")), korean);
    QStringList withUser{QStringLiteral("DejaVu Sans")};
    withUser.append(korean);
    EXPECT_EQ(appFontFamilyFallback(QStringLiteral("Inter"), {QStringLiteral("ko")}, QStringLiteral("DejaVu Sans")),
              withUser);
}

// Runs must not split a sequence that draws as one glyph, and neighbours of the same kind merge
// into one run.
TEST(Fonts, EmojiRunsCoverCompleteSequences) {
    EXPECT_EQ(emojiRuns(QStringLiteral("plain")), (QList<TextRun>{{QStringLiteral("plain"), false}}));
    // Man, woman and girl held together by zero-width joiners.
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    EXPECT_EQ(emojiRuns(family), (QList<TextRun>{{family, true}}));
    // A thumbs-up followed by a skin tone modifier, which belongs to the emoji before it.
    const QString thumb = QString::fromUtf8("\U0001F44D\U0001F3FD");
    EXPECT_EQ(emojiRuns(QStringLiteral("a") + thumb + QStringLiteral("b")),
              (QList<TextRun>{{QStringLiteral("a"), false}, {thumb, true}, {QStringLiteral("b"), false}}));
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
    const QString keycap = QString::fromUtf8("1\uFE0F\u20E3");
    // Two regional indicators form the flag; a digit, the emoji selector and the enclosing keycap
    // form the key. Though two separate emoji, they come back as a single run.
    EXPECT_EQ(emojiRuns(flag + keycap), (QList<TextRun>{{flag + keycap, true}}));
    // A text-style symbol without the emoji selector stays text.
    EXPECT_EQ(emojiRuns(QString::fromUtf8("\u00A9 2026")).size(), 1);
    EXPECT_FALSE(emojiRuns(QString::fromUtf8("\u00A9 2026")).first().emoji);
}

TEST(Fonts, EmojiWidthUsesTheColourEmojiFont) {
    // Registers the fonts before the database is asked about a family.
    registerAppFonts();
    if (!QFontDatabase::hasFamily(QStringLiteral("Noto Color Emoji"))) {
        GTEST_SKIP() << "fonts-noto-color-emoji is not installed";
    }
    QFont font;
    font.setPixelSize(17);
    // The copy keeps the 17 px size, so the two fonts differ in family alone.
    QFont emojiFont = font;
    emojiFont.setFamilies({QString::fromLatin1(kEmojiFamily)});
    const QString smile = QString::fromUtf8("\U0001F600");
    // The width is a sum over runs: "ab" in the given font plus the smile in the emoji font.
    EXPECT_DOUBLE_EQ(emojiTextWidth(QStringLiteral("ab") + smile, font),
                     QFontMetricsF(font).horizontalAdvance(QStringLiteral("ab")) +
                         QFontMetricsF(emojiFont).horizontalAdvance(smile));
}

TEST(TooltipLabel, ShowsATooltipOnlyWhenTheTextOverflows) {
    // Declared before the harness and so destroyed after it: the QML items bound to the theme go
    // first.
    Theme theme(nullptr);
    Theme::install(&theme);
    test::ViewHarness harness(QSize(300, 200));
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Ui
Item {
    width: 300; height: 200
    property alias wide: wide
    property alias narrow: narrow
    TooltipLabel { id: wide; x: 10; y: 10; width: 280; text: "A proxy group name" }
    TooltipLabel { id: narrow; x: 10; y: 60; width: 40; text: "A proxy group name" }
}
)");
    ASSERT_TRUE(root);
    auto *wide = root->property("wide").value<QQuickItem *>();
    auto *narrow = root->property("narrow").value<QQuickItem *>();
    ASSERT_TRUE(wide && narrow);
    EXPECT_FALSE(wide->property("overflows").toBool());
    EXPECT_TRUE(narrow->property("overflows").toBool());

    QTest::mouseMove(harness.window(), QPoint(20, 18));
    // The condition is constantly false, so this serves as a plain wait that gives a tooltip time
    // to appear.
    harness.waitFor([] { return false; }, 50);
    EXPECT_FALSE(wide->property("tooltipShowing").toBool()) << "a label that fits shows no tooltip";
    QTest::mouseMove(harness.window(), QPoint(20, 68));
    ASSERT_TRUE(harness.waitFor([&] { return narrow->property("tooltipShowing").toBool(); }, 2000));
    // A point outside both labels, which must take the tooltip away again.
    QTest::mouseMove(harness.window(), QPoint(200, 150));
    ASSERT_TRUE(harness.waitFor([&] { return !narrow->property("tooltipShowing").toBool(); }, 2000));

    // The same label given room shows none.
    narrow->setWidth(280);
    EXPECT_FALSE(narrow->property("overflows").toBool());
    Theme::install(nullptr);
}

// The markup is rich text, so plain parts are HTML-escaped and emoji runs go into a span that
// names the emoji font.
TEST(EmojiText, EmojiRunsInTheEmojiFont) {
    EXPECT_EQ(emojiMarkup(QStringLiteral("a<b")), QStringLiteral("a&lt;b"));
    const QString markup = emojiMarkup(QStringLiteral("ok \U0001F44D\U0001F3FD!"));
    EXPECT_EQ(markup, QStringLiteral("ok <span style=\"font-family:'Twemoji'\">\U0001F44D\U0001F3FD</span>!"));
    test::ViewHarness harness;
    // The escapes sit in a C++ raw string, so the QML engine decodes them. The heart is followed
    // by the emoji selector and therefore counts as emoji.
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Ui
EmojiText { content: "Hi \u2764\ufe0f"; maximumLineCount: 1 }
)");
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->property("text").toString().contains(QStringLiteral("Twemoji")));
    EXPECT_GT(root->implicitWidth(), 0);
}
