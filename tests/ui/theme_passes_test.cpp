// The theme passes (shapes, surfaces, type), the elevated theme of
// overlays and the compact button themes, and their QML face on `Theme`.
#include "tests/support/view/view_harness.h"
#include "veltrin/ui/component_theme.h"
#include "veltrin/ui/theme.h"
#include "veltrin/ui/theme_components.h"

#include <gtest/gtest.h>

using namespace veltrin;
using color::Role;

namespace {

// Builds the full theme from a fixed seed. The base text style has a family and a colour but no
// size or weight, so those can only come from the type pass.
AppTheme themeOf(bool dark) {
    TextStyle base;
    base.family = QStringLiteral("Sans");
    base.color = Qt::darkGray;
    TextTheme text;
    text.roles.fill(base);
    return buildAppTheme(color::seededColorScheme(0xff6750a4u, dark), text);
}

// Settings for the same seed as themeOf. The text scale is switched on even at 1.0, so tests
// change its value alone.
ThemeProps props(ThemeMode mode, double textScale = 1.0) {
    return ThemeProps().copyWith({.primaryColor = 0xff6750a4,
                                  .themeMode = mode,
                                  .textScale = TextScale().copyWith({.enable = true, .scale = textScale})});
}

} // namespace

// Checks the finished theme in both brightnesses: shapes are the same in each, while overlay and
// tooltip colours depend on the brightness.
TEST(ThemePasses, ShapesAndSurfacesOfBothBrightnesses) {
    for (const bool dark : {false, true}) {
        // Names the brightness in a failure message, since both passes of the loop share the same
        // lines.
        SCOPED_TRACE(dark ? "dark" : "light");
        const AppTheme theme = themeOf(dark);
        const color::ColorScheme &s = theme.scheme;
        const ComponentThemes &c = theme.components;
        EXPECT_EQ(c.card, AppRadius::all(16));
        EXPECT_EQ(c.dialog, AppRadius::all(34));
        EXPECT_EQ(c.bottomSheet, AppRadius::top());
        EXPECT_EQ(c.navigationIndicator, AppRadius::all(1000));
        // The colours are ARGB: alpha 0xe6 is 230 of 255, about 90 % opaque, over white in dark
        // and grey in light.
        EXPECT_EQ(c.tooltipColor, dark ? 0xe6ffffffu : 0xe6616161u);
        // An assert, because the next line dereferences the optional.
        ASSERT_TRUE(c.inputBorder.has_value());
        EXPECT_EQ(*c.inputBorder, AppInputBorder(BorderSide{Qt::black, 1, true, -1}, AppRadius::all(16), 4));

        // Resolves a level in this theme's own scheme, so the expectations below name levels and
        // hold for both brightnesses.
        const auto level = [&s](color::SurfaceLevel l) { return color::surfaceColorOf(l, s); };
        EXPECT_EQ(c.scaffoldBackground, level(color::SurfaceLevel::page));
        EXPECT_EQ(c.cardColor, level(color::SurfaceLevel::card));
        // Overlays: block in dark, card in light; their indicator one above.
        EXPECT_EQ(c.dialogBackground, level(dark ? color::SurfaceLevel::block : color::SurfaceLevel::card));
        EXPECT_EQ(c.navigationIndicatorColor, level(dark ? color::SurfaceLevel::inset : color::SurfaceLevel::block));
        EXPECT_EQ(c.divider, color::withOpacity(s.get(Role::onSurface), 0.14));
        EXPECT_EQ(c.navigationSelectedIcon, s.get(Role::primary));

        // Buttons: pills with the focus ring, the filled one standing off.
        EXPECT_EQ(c.filledButton.radius, 1000.0);
        // The second argument makes the ring stand off from the button. The filled button asks for
        // it, the text button does not.
        EXPECT_EQ(c.filledButton.focusedSide, focusRingSide(s, true));
        EXPECT_EQ(c.textButton.focusedSide, focusRingSide(s, false));
        // The elevated button gets no ring, so its side stays unset rather than being a zero-width
        // one.
        EXPECT_FALSE(c.elevatedButton.focusedSide.has_value());
        EXPECT_EQ(focusRingSide(s, false).width, 2);
        EXPECT_EQ(focusRingSide(s, false).color, s.color(Role::primary));

        // The type pass ran last: labelSmall is caption2, emphasized, in
        // the base colour.
        EXPECT_EQ(theme.text[TextRole::labelSmall].size, 11.0);
        EXPECT_EQ(theme.text[TextRole::labelSmall].weight, 600);
        EXPECT_EQ(theme.text[TextRole::labelSmall].color, QColor(Qt::darkGray));
    }
}

// Shapes and rings treat earlier values differently: a radius already set is kept, a focus side
// already set is replaced.
TEST(ThemePasses, AnExistingButtonShapeIsKept) {
    AppTheme theme;
    theme.scheme = color::seededColorScheme(0xff6750a4u, false);
    // 6 is far from the default 1000 and the 5 px red side far from the ring, so either one
    // surviving is easy to see.
    theme.components.outlinedButton.radius = 6;
    theme.components.outlinedButton.focusedSide = BorderSide{Qt::red, 5};
    const AppTheme shaped = withAppSurfaces(withAppShapes(theme));
    EXPECT_EQ(shaped.components.outlinedButton.radius, 6.0);
    EXPECT_EQ(shaped.components.outlinedButton.focusedSide, focusRingSide(theme.scheme)) << "the ring wins";
    // This button had no radius of its own and gets the default pill.
    EXPECT_EQ(shaped.components.textButton.radius, 1000.0);
}

// Dark overlays lie on a scheme one step brighter, light ones on the ordinary scheme. The elevated
// scheme is optional, and its absence means that the theme serves as its own overlay theme.
TEST(ThemePasses, OverlaysReadTheElevatedTheme) {
    const AppTheme light = themeOf(false);
    EXPECT_FALSE(light.elevatedScheme.has_value());
    // Without an elevated scheme the theme comes back equal to what went in.
    EXPECT_EQ(elevatedTheme(light), light);

    const AppTheme dark = themeOf(true);
    // Stops here if the dark theme has no elevated scheme, since the overlay checks below depend
    // on it.
    ASSERT_TRUE(dark.elevatedScheme.has_value());
    const AppTheme overlay = elevatedTheme(dark);
    // The scheme itself is replaced, so surfaces looked up in the overlay theme shift along with
    // the component colours.
    EXPECT_EQ(overlay.scheme, color::elevated(dark.scheme));
    // Every level one container step up: the overlay's page is the
    // page's card.
    EXPECT_EQ(overlay.components.scaffoldBackground, dark.scheme.get(Role::surfaceContainer));
    // A dialog in dark sits on the block level, and that level in the elevated scheme is the
    // highest container.
    EXPECT_EQ(overlay.components.dialogBackground, dark.scheme.get(Role::surfaceContainerHighest));
    // Elevating twice changes nothing, so an overlay opened from another overlay does not climb a
    // further step.
    EXPECT_EQ(elevatedTheme(overlay), overlay);
}

// The compact styles set a few fields and take the others from the enclosing style, so a
// customised radius survives inside a compact scope.
TEST(ThemePasses, CompactButtonsMergeOverTheEnclosingStyle) {
    ButtonStyle enclosing;
    enclosing.radius = 1000;
    enclosing.padding = QMarginsF(24, 0, 24, 0);
    enclosing.iconSize = 18;
    const ButtonStyle filled = compactFilledButtonStyle(enclosing);
    // Padding is one of the fields the compact style sets: 24 at the sides becomes 8.
    EXPECT_EQ(filled.padding, QMarginsF(8, 0, 8, 0));
    EXPECT_EQ(filled.densityHorizontal, -2);
    EXPECT_EQ(filled.densityVertical, -2);
    EXPECT_EQ(filled.shrinkWrap, true);
    EXPECT_EQ(filled.radius, 1000.0);
    // The filled style sets no icon size, so the enclosing 18 comes through.
    EXPECT_EQ(filled.iconSize, 18.0);
    const ButtonStyle icon = compactIconButtonStyle(enclosing, 1.4);
    EXPECT_EQ(icon.padding, QMarginsF(4, 0, 4, 0));
    // The icon style does set one, replacing the 18. Text scale 1.4 gives the adaptive scale 1 +
    // 0.4 / 2 = 1.2, hence 20 x 1.2 = 24.
    EXPECT_DOUBLE_EQ(*icon.iconSize, 20 * 1.2);
}

// Reads the theme through QML bindings, then changes the settings and reads the same properties
// again, so both the first values and the updates are covered.
TEST(ThemeQml, TypeScaleSemanticColoursAndComponentThemes) {
    Theme theme(nullptr);
    // A text scale below 1, because spacing shrinks with the text but does not grow with it.
    theme.setProps(props(ThemeMode::dark, 0.8));
    // Installed before the QML is loaded, so the bindings start out on this theme.
    Theme::install(&theme);
    test::ViewHarness harness;
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Ui
Item {
    width: 160; height: 120
    property alias body: body
    property alias caption: caption
    property color success: Theme.success
    property color scrim: Theme.alertScrim
    property color slow: Theme.delayColor(600)
    property bool noDelay: Theme.delayColor(undefined) === undefined
    property color faded: Theme.withOpacity(Theme.primary, 0.38)
    property string hex: Theme.hex("#80ff0000")
    property real spacing: 16 * Theme.spacingScale
    property color page: Theme.components.scaffoldBackground
    property color overlayPage: Theme.overlay.page
    property real dialogRadius: Theme.overlay.dialogRadius
    property bool ringStandsOff: Theme.components.filledButtonRingStandsOff
    Text {
        id: body
        text: "Body"
        AppText.style: AppText.Body
        color: Theme.onSurface
    }
    Text {
        id: caption
        y: 40
        text: "Caption"
        AppText.style: AppText.Caption2
        AppText.emphasized: true
    }
    Text {
        id: monogram
        text: "M"
        AppText.size: 20
        AppText.weight: 600
    }
    property alias monogram: monogram
}
)");
    ASSERT_TRUE(root);
    const color::ColorScheme &s = theme.scheme();
    EXPECT_EQ(root->property("success").value<QColor>(), QColor::fromRgba(color::success(s)));
    EXPECT_EQ(root->property("scrim").value<QColor>(), QColor::fromRgba(color::alertScrim(s)));
    // A delay of 600 falls into the warning colour.
    EXPECT_EQ(root->property("slow").value<QColor>(), QColor::fromRgba(color::warning(s)));
    // An undefined delay has no colour: the function hands undefined back instead of choosing a
    // default.
    EXPECT_TRUE(root->property("noDelay").toBool());
    // 0.38 x 255 = 96.9, rounded to 97.
    EXPECT_EQ(root->property("faded").value<QColor>().alpha(), 97);
    // The alpha is dropped and the digits are upper case: #80ff0000 becomes #FF0000.
    EXPECT_EQ(root->property("hex").toString(), QStringLiteral("#FF0000"));
    // Text scaled to 80 %: the adaptive scale is 0.9.
    EXPECT_DOUBLE_EQ(root->property("spacing").toDouble(), 16 * 0.9);
    EXPECT_EQ(root->property("page").value<QColor>(), s.color(Role::surface));
    // The overlay page comes from the elevated scheme, where it equals the ordinary card colour.
    EXPECT_EQ(root->property("overlayPage").value<QColor>(), s.color(Role::surfaceContainer));
    // The same 34 that the dialog shape has in the component themes.
    EXPECT_EQ(root->property("dialogRadius").toDouble(), 34);
    EXPECT_TRUE(root->property("ringStandsOff").toBool());

    auto *body = root->property("body").value<QQuickItem *>();
    auto *caption = root->property("caption").value<QQuickItem *>();
    ASSERT_TRUE(body && caption);
    // Every size and line height at the text scale 0.8 (fonts on whole
    // pixels).
    const QFont bodyFont = body->property("font").value<QFont>();
    // 13.6 rounds to 14, as a font's pixel size is a whole number. The line height is a real
    // number and stays at 17.6.
    EXPECT_EQ(bodyFont.pixelSize(), 14) << "17 x 0.8";
    EXPECT_EQ(bodyFont.weight(), QFont::Normal);
    EXPECT_DOUBLE_EQ(body->property("lineHeight").toDouble(), 22 * 0.8);
    const QFont captionFont = caption->property("font").value<QFont>();
    // 8.8 rounds to 9, while the line height stays at 10.4.
    EXPECT_EQ(captionFont.pixelSize(), 9) << "11 x 0.8";
    // This text is emphasized, which is what lifts it to 600.
    EXPECT_EQ(captionFont.weight(), QFont::DemiBold);
    EXPECT_DOUBLE_EQ(caption->property("lineHeight").toDouble(), 13 * 0.8);
    // Ad hoc: line height equal to the size.
    auto *monogram = root->property("monogram").value<QQuickItem *>();
    // 20 x 0.8 = 16, with no rounding needed.
    EXPECT_EQ(monogram->property("font").value<QFont>().pixelSize(), 16);
    EXPECT_EQ(monogram->property("font").value<QFont>().weight(), QFont::DemiBold);
    EXPECT_DOUBLE_EQ(monogram->property("lineHeight").toDouble(), 16);

    // A change reaches the bindings.
    theme.setAnimationsAllowed(false);
    theme.setProps(props(ThemeMode::light));
    EXPECT_EQ(root->property("page").value<QColor>(), theme.scheme().color(Role::surfaceContainer));
    // Light has no elevated scheme, so overlay and page share one colour.
    EXPECT_EQ(root->property("overlayPage").value<QColor>(), root->property("page").value<QColor>());
    // These settings use the default text scale of 1.0, so the spacing is back at its full 16.
    EXPECT_DOUBLE_EQ(root->property("spacing").toDouble(), 16);
    // A new interface font reaches the styled texts.
    theme.setProps(props(ThemeMode::light).copyWith({.fontFamily = QStringLiteral("Serif Test Family")}));
    // value(0) gives an empty string for an empty list, so a missing family fails the check
    // instead of reading out of range.
    EXPECT_EQ(body->property("font").value<QFont>().families().value(0), QStringLiteral("Serif Test Family"));
    // The scale is 1.0 now, so the body text has its unscaled size 17.
    EXPECT_EQ(body->property("font").value<QFont>().pixelSize(), 17);
    // One line of body text is 22 high, so the item's height follows the styled line height, not
    // the font's own.
    EXPECT_EQ(body->height(), 22);
    Theme::install(nullptr);
}

// The scopes are attached properties: an item asks whether an ancestor has switched one on. The
// items cover no scope, each kind alone, and an icon scope inside a filled one.
TEST(ThemeQml, CompactButtonScopes) {
    Theme theme(nullptr);
    // 1.4 is the largest text scale, so the icon size starts at its upper end.
    theme.setProps(props(ThemeMode::light, 1.4));
    Theme::install(&theme);
    test::ViewHarness harness;
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Ui
Item {
    id: root
    width: 160; height: 120
    property alias plain: plain
    property alias filled: filled
    property alias icon: icon
    property alias both: both
    Item { id: plain }
    Item {
        CompactFilledButtons.active: true
        Item { id: filled }
        Item {
            CompactIconButtons.active: true
            Item { id: both }
        }
    }
    Item {
        CompactIconButtons.active: true
        Item { id: icon }
    }
    property real plainPadding: plain.CompactFilledButtons.horizontalPadding
    property real filledPadding: filled.CompactFilledButtons.horizontalPadding
    property int filledDensity: filled.CompactFilledButtons.density
    property real iconSize: icon.CompactIconButtons.iconSize
    property real plainIconSize: plain.CompactIconButtons.iconSize
    property bool bothFilled: both.CompactFilledButtons.isIn
    property bool bothIcon: both.CompactIconButtons.isIn
}
)");
    ASSERT_TRUE(root);
    // Outside a scope the ordinary padding of 24 holds; inside it is 8.
    EXPECT_EQ(root->property("plainPadding").toDouble(), 24);
    EXPECT_EQ(root->property("filledPadding").toDouble(), 8);
    EXPECT_EQ(root->property("filledDensity").toInt(), -2);
    EXPECT_DOUBLE_EQ(root->property("iconSize").toDouble(), 24) << "20 x the adaptive scale 1.2";
    // Outside a scope the size is 24 as well, equal to the compact size at this text scale. The
    // step to 1.3 below tells the two apart.
    EXPECT_EQ(root->property("plainIconSize").toDouble(), 24);
    EXPECT_TRUE(root->property("bothFilled").toBool()) << "the two kinds nest independently";
    // The inner scope adds the icon kind without ending the outer filled one.
    EXPECT_TRUE(root->property("bothIcon").toBool());
    // The icon size follows the text scale.
    theme.setAnimationsAllowed(false);
    theme.setProps(props(ThemeMode::light, 1.3));
    EXPECT_DOUBLE_EQ(root->property("iconSize").toDouble(), 23) << "20 x 1.15";
    // A stored 2.0 counts as the largest text scale, 1.4.
    theme.setProps(props(ThemeMode::light, 2.0));
    // The limit is applied before halving: 1.4 gives 1.2 and 24, whereas an unlimited 2.0 would
    // give 1.5 and 30.
    EXPECT_DOUBLE_EQ(root->property("iconSize").toDouble(), 24);
    // The theme is a local object, so it is taken out of use before it goes out of scope.
    Theme::install(nullptr);
}

// The expected colours are read from the live scheme after each change, so the test checks the
// link between style and theme, not fixed colours.
TEST(ThemeQml, SliderStyleFollowsTheTheme) {
    Theme theme(nullptr);
    theme.setProps(props(ThemeMode::dark));
    Theme::install(&theme);
    test::ViewHarness harness;
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Ui
Item {
    property alias style: style
    SliderStyle { id: style }
    property color thumb: style.thumbColor
    property color track: style.inactiveTrackColor
    property size focusedThumb: style.thumbSize(SliderStyle.Focused)
    property color hoverOverlay: style.overlayColor(SliderStyle.Hovered)
    property int indicatorWeight: style.valueIndicatorFont.weight
}
)");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->property("thumb").value<QColor>(), theme.scheme().color(Role::primary));
    EXPECT_EQ(root->property("track").value<QColor>(), theme.scheme().color(Role::secondaryContainer));
    // The thumb size depends on the state passed in; a focused thumb is a bar 2 wide and 44 high.
    EXPECT_EQ(root->property("focusedThumb").toSizeF(), QSizeF(2, 44));
    EXPECT_EQ(root->property("hoverOverlay").value<QColor>().alpha(), 20);
    EXPECT_EQ(root->property("indicatorWeight").toInt(), 600);
    theme.setAnimationsAllowed(false);
    // Switching to light must reach the style's properties without the style object being created
    // anew.
    theme.setProps(props(ThemeMode::light));
    EXPECT_EQ(root->property("thumb").value<QColor>(), theme.scheme().color(Role::primary));
    EXPECT_EQ(root->property("track").value<QColor>(), theme.scheme().color(Role::secondaryContainer));
    Theme::install(nullptr);
}
