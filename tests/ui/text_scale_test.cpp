// The text scale on every styled text (the user's, else the desktop's,
// within 0.8 ... 1.4), the measuring cache cleared on a new scale, font or
// language, and the families the code names (JetBrainsMono, Twemoji)
// standing for installed fonts.
#include "tests/support/log_capture.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/ui/desktop_appearance.h"
#include "veltrin/ui/fonts.h"
#include "veltrin/ui/measure.h"
#include "veltrin/ui/theme.h"
#include "veltrin/ui/typography.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <limits>

using namespace veltrin;

namespace {

ThemeProps withTextScale(bool enable, double scale) {
    // Colour and mode are fixed, so two results differ only in their text scale settings.
    return ThemeProps().copyWith({.primaryColor = 0xff6750a4,
                                  .themeMode = ThemeMode::light,
                                  .textScale = TextScale().copyWith({.enable = enable, .scale = scale})});
}

// Equal arguments give equal keys. Without maxWidth the key carries no width at all, which is how
// the size requests below are made.
MeasureKey keyOf(const QString &text, std::optional<double> maxWidth = std::nullopt) {
    MeasureKey key;
    key.text = text;
    key.style = typography::apply(TextStyle{}, AppTextStyle::body);
    key.maxLines = 1;
    key.maxWidth = maxWidth;
    return key;
}

} // namespace

// Each row is the user's switch, the user's scale, the desktop's scale and the result. With the
// switch on, 2.0 is cut to 1.4, and 0.5 is raised to 0.8 although the desktop says 1.3. With it
// off, the setting 2.0 is ignored and the desktop's 1.25 passes unchanged. A setting that is not a
// number gives 1.0, and so does a desktop factor of 0, which is not raised to 0.8 as 0.5 is.
TEST(TextScale, TheUserScaleElseTheDesktopsClamped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        bool enable;
        double setting;
        double desktop;
        double expected;
    };
    for (const Case &c : {Case{true, 1.2, 1.0, 1.2}, Case{true, 2.0, 1.0, 1.4}, Case{true, 0.5, 1.3, 0.8},
                          Case{false, 2.0, 1.25, 1.25}, Case{false, 1.0, 0.5, 0.8}, Case{false, 1.0, 3.0, 1.4},
                          Case{true, nan, 1.0, 1.0}, Case{false, 1.0, 0.0, 1.0}}) {
        SCOPED_TRACE(testing::Message() << c.enable << " " << c.setting << " " << c.desktop);
        EXPECT_DOUBLE_EQ(Theme::textScaleOf(TextScale().copyWith({.enable = c.enable, .scale = c.setting}), c.desktop),
                         c.expected);
    }
    // The desktop's factor is left to apply only where Qt has not already
    // made it part of the device pixel ratio (X11's Xft.dpi).
    EXPECT_DOUBLE_EQ(DesktopAppearance::textScaleFor(1.25, QStringLiteral("wayland")), 1.25);
    EXPECT_DOUBLE_EQ(DesktopAppearance::textScaleFor(1.25, QStringLiteral("xcb")), 1.0);
    // A desktop that reports no factor counts as 1.0.
    EXPECT_DOUBLE_EQ(DesktopAppearance::textScaleFor(std::nullopt, QStringLiteral("wayland")), 1.0);
}

TEST(TextScale, StyledTextsFollowTheScale) {
    Theme theme(nullptr);
    theme.setAnimationsAllowed(false);
    theme.setProps(withTextScale(true, 1.2));
    // Installed before the QML loads, so the first check already sees 1.2. The harness is declared
    // after the theme and is therefore destroyed before it.
    Theme::install(&theme);
    test::ViewHarness harness(QSize(300, 200));
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Ui
Item {
    width: 300; height: 200
    property alias body: body
    property alias field: field
    Text { id: body; text: "Body"; AppText.style: AppText.Body }
    TextInput { id: field; y: 60; text: "Field"; AppText.style: AppText.Footnote }
}
)");
    ASSERT_TRUE(root);
    auto *body = root->property("body").value<QQuickItem *>();
    auto *field = root->property("field").value<QQuickItem *>();
    ASSERT_TRUE(body && field);
    // Pixel sizes are whole numbers while line heights keep their fraction. At 1.2 the body is 17
    // * 1.2 = 20.4, so 20 px, with a line height of 26.4, and the footnote is 13 * 1.2 = 15.6, so
    // 16 px.
    const auto expect = [&](double scale) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        EXPECT_DOUBLE_EQ(theme.textScale(), scale);
        EXPECT_EQ(body->property("font").value<QFont>().pixelSize(), std::lround(17 * scale));
        EXPECT_DOUBLE_EQ(body->property("lineHeight").toDouble(), 22 * scale);
        EXPECT_DOUBLE_EQ(body->height(), 22 * scale);
        EXPECT_EQ(field->property("font").value<QFont>().pixelSize(), std::lround(13 * scale));
    };
    expect(1.2);
    // The same items are checked again without a reload, so the change has to reach texts that
    // already exist. The 2.0 arrives as 1.4.
    theme.setProps(withTextScale(true, 2.0));
    expect(1.4);
    // The setting off: the desktop's factor, clamped as well.
    theme.setSystemTextScale(0.5);
    theme.setProps(withTextScale(false, 2.0));
    expect(0.8);
    // With the setting off, a change of the desktop's factor alone must reach the texts.
    theme.setSystemTextScale(1.1);
    expect(1.1);
    // The theme lives on this stack frame, so the installed pointer must not outlast the test.
    Theme::install(nullptr);
}

TEST(Measure, CachesPerKeyAndFlushesWhenFull) {
    Measure measure;
    int computed = 0;
    // Counts its calls, which tells a computed answer from a cached one.
    const auto size = [&] {
        ++computed;
        return QSizeF(10, 22);
    };
    EXPECT_EQ(measure.textSize(keyOf("a"), size), QSizeF(10, 22));
    EXPECT_EQ(measure.textSize(keyOf("a"), size), QSizeF(10, 22));
    EXPECT_EQ(computed, 1) << "a second request is served from the cache";
    // Overflow answers differ by width; sizes do not depend on it.
    EXPECT_TRUE(measure.textOverflows(keyOf("a", 5), [] { return true; }));
    // Same text, other width: the answer must be false and not the true stored for width 5, so two
    // entries remain.
    EXPECT_FALSE(measure.textOverflows(keyOf("a", 50), [] { return false; }));
    EXPECT_EQ(measure.overflowCount(), 2);
    EXPECT_EQ(measure.lineHeight(AppTextStyle::body, [] { return 22.0; }), 22);

    // Starts at 1 because "a" already holds one place: kCapacity - 1 numbers fill the rest.
    // Reaching the capacity does not empty the cache yet; the next new key does, and is then the
    // only entry.
    for (int i = 1; i < Measure::kCapacity; ++i) {
        measure.textSize(keyOf(QString::number(i)), size);
    }
    EXPECT_EQ(measure.sizeCount(), Measure::kCapacity);
    measure.textSize(keyOf(QStringLiteral("one more")), size);
    EXPECT_EQ(measure.sizeCount(), 1) << "the full size cache is emptied as a whole";
    EXPECT_EQ(measure.overflowCount(), 2) << "the other caches stay";
    EXPECT_EQ(measure.lineHeightCount(), 1);
}

TEST(Measure, TheThemeClearsItOnANewScaleFontOrLanguage) {
    Theme theme(nullptr);
    theme.setAnimationsAllowed(false);
    theme.setProps(withTextScale(true, 1.0));
    Measure *measure = theme.measure();
    ASSERT_TRUE(measure);
    QSignalSpy invalidated(measure, &Measure::invalidated);
    // Puts an entry in each of the three caches. It runs before every step, so an empty cache
    // afterwards can only come from that step's change.
    const auto fill = [&] {
        measure->textSize(keyOf("a"), [] { return QSizeF(1, 1); });
        measure->textOverflows(keyOf("a", 5), [] { return true; });
        measure->lineHeight(AppTextStyle::body, [] { return 22.0; });
    };
    const auto cleared = [&] {
        return measure->sizeCount() == 0 && measure->overflowCount() == 0 && measure->lineHeightCount() == 0;
    };

    struct Step {
        const char *what;
        std::function<void()> change;
        bool clears;
    };
    // The steps build on one another in this order. The font step repeats the scale 1.2 so that
    // only the family differs from the step before, and the last step needs the user's scale still
    // on: the effective scale stays 1.2, so nothing may be cleared.
    const std::vector<Step> steps{
        {"a new colour", [&] { theme.setProps(withTextScale(true, 1.0).copyWith({.primaryColor = 0xff00ff00})); },
         false},
        {"a new text scale", [&] { theme.setProps(withTextScale(true, 1.2)); }, true},
        {"a new font",
         [&] { theme.setProps(withTextScale(true, 1.2).copyWith({.fontFamily = QStringLiteral("Serif")})); }, true},
        {"a new language", [&] { theme.setLocales({QStringLiteral("ja-JP")}); }, true},
        {"the desktop's scale while the user's is on", [&] { theme.setSystemTextScale(1.3); }, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        fill();
        const int generation = measure->generation();
        // Drops the signals of earlier steps, so the count below belongs to this change alone. A
        // clearing change must signal once and raise the generation by exactly one; the others
        // leave both alone.
        invalidated.clear();
        step.change();
        EXPECT_EQ(cleared(), step.clears);
        EXPECT_EQ(invalidated.size(), step.clears ? 1 : 0);
        EXPECT_EQ(measure->generation(), generation + (step.clears ? 1 : 0));
    }
    // The inputs hold the sum of the steps: the user's 1.2 and not the desktop's 1.3, the font of
    // the third step and the locale of the fourth, which also brings a Japanese family into the
    // fallbacks.
    EXPECT_DOUBLE_EQ(measure->textScale(), 1.2);
    EXPECT_EQ(measure->inputs().locales, QStringList{QStringLiteral("ja-JP")});
    EXPECT_EQ(measure->inputs().fontFamily, QStringLiteral("Serif"));
    EXPECT_TRUE(measure->inputs().fontFallback.contains(QStringLiteral("Noto Sans CJK JP")));
}

TEST(Fonts, NamedFamiliesStandForInstalledOnes) {
    // Has to come before the fonts below are resolved, since it makes the names used in code stand
    // for installed families.
    registerAppFonts();
    // JetBrainsMono: Debian's "JetBrains Mono", monospaced, also ahead of
    // installed fallbacks (the theme's styles carry the interface and CJK
    // families).
    TextStyle body = typography::apply(TextStyle{}, AppTextStyle::body);
    body.fallback = {QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")};
    const QFont mono = typography::toJetBrainsMono(body).font();
    // QFontInfo reports the font that was actually matched, whereas QFont would only repeat the
    // requested name.
    const QFontInfo monoInfo(mono);
    EXPECT_EQ(monoInfo.family(), QStringLiteral("JetBrains Mono"));
    EXPECT_TRUE(monoInfo.fixedPitch());
    // Twemoji: the packaged colour emoji font.
    QFont emoji;
    emoji.setFamilies({QString::fromLatin1(kEmojiFamily)});
    EXPECT_EQ(QFontInfo(emoji).family(), QStringLiteral("Noto Color Emoji"));
}

TEST(Fonts, AMissingFontFileIsAWarningAndAFallback) {
    // In place before the registration, so that its warning is captured.
    test::LogCapture log;
    // The platform's monospaced family (resolved: "monospace" is no family).
    const QString fallback = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
    // In order: the name used in code, a family that is not installed, a file path that does not
    // exist, the package name the warning must mention, and the family to fall back to.
    const AppFont missing{QStringLiteral("OrbelithMissingMono"),
                          QStringLiteral("Orbelith No Such Family"),
                          {QStringLiteral("/nonexistent/OrbelithMissing-Regular.ttf")},
                          QStringLiteral("fonts-orbelith-missing"),
                          fallback};
    // False reports the missing font, yet the name must still resolve to the fallback, as checked
    // at the end.
    EXPECT_FALSE(registerAppFont(missing));
    const QString lines = log.lines().join(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("/nonexistent/OrbelithMissing-Regular.ttf"))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("fonts-orbelith-missing"))) << lines.toStdString();
    QFont font;
    font.setFamilies({QStringLiteral("OrbelithMissingMono")});
    EXPECT_EQ(QFontInfo(font).family(), fallback) << "set in the platform's monospaced family";
    // Font substitutions are shared by the whole process, so this one is removed to keep it from
    // later tests.
    QFont::removeSubstitutions(QStringLiteral("OrbelithMissingMono"));
}
