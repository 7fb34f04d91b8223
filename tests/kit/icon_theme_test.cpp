// The ambient icon theme in a test window: nested themes merge value by
// value, an icon's own value beats the theme's, the defaults where nothing
// is given, the theme's opacity scaling the colour's alpha, and a change of
// a theme reaching the icons below it (and only as the values that moved).
#include "tests/support/view/view_harness.h"
#include "veltrin/kit/glyph_icon.h"
#include "veltrin/kit/icon_theme.h"
#include "veltrin/ui/theme.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::kit;

namespace {

struct ThemedScene {
    Theme theme{nullptr};
    test::ViewHarness harness;
    QQuickItem *root = nullptr;

    explicit ThemedScene(const QByteArray &qml) {
        Theme::install(&theme);
        root = harness.load("import QtQuick\nimport Veltrin.Kit\n" + qml);
    }
    ~ThemedScene() { Theme::install(nullptr); }
    template <typename T = QQuickItem> T *item(const char *name) const {
        return root->objectName() == QLatin1String(name) ? qobject_cast<T *>(root)
                                                         : root->findChild<T *>(QString::fromLatin1(name));
    }
};

bool sameThemedColor(const QColor &a, const QColor &b) {
    const auto near = [](double x, double y) { return std::abs(x - y) <= 1.0 / 255; };
    return near(a.redF(), b.redF()) && near(a.greenF(), b.greenF()) && near(a.blueF(), b.blueF()) &&
           near(a.alphaF(), b.alphaF());
}

} // namespace

TEST(IconTheme, IconsResolveOwnValueElseThemeElseDefault) {
    struct Case {
        const char *name;
        QByteArray qml;
        double size;
        double fill;
        QColor color; // invalid: the scheme's on-surface colour
        QColor paint; // invalid: the same as color
    };
    const QColor blue("#102030");
    const std::vector<Case> cases = {
        {"no theme: size 24, fill 0, on-surface, opaque",
         R"(GlyphIcon { objectName: "icon"; glyph: "lock" })",
         24,
         0,
         {},
         {}},
        {"theme opacity 0.5 times colour alpha 0.8",
         R"(Item { IconTheme.opacity: 0.5
                   GlyphIcon { objectName: "icon"; glyph: "lock"; color: Qt.rgba(1, 0, 0, 0.8) } })",
         24, 0, QColor::fromRgbF(1, 0, 0, 0.8), QColor::fromRgbF(1, 0, 0, 0.4)},
        {"inner theme of size and fill keeps the outer colour",
         R"(Item { IconTheme.color: "#102030"; IconTheme.size: 30; IconTheme.opacity: 0.5
                   Item { IconTheme.size: 18; IconTheme.fill: 1
                          GlyphIcon { objectName: "icon"; glyph: "lock" } } })",
         18, 1, blue, QColor::fromRgbF(blue.redF(), blue.greenF(), blue.blueF(), 0.5)},
        {"own values beat the theme's",
         R"(Item { IconTheme.color: "#102030"; IconTheme.size: 30; IconTheme.fill: 1
                   GlyphIcon { objectName: "icon"; glyph: "lock"; size: 12; fill: 0.5; color: "red" } })",
         12,
         0.5,
         QColor(Qt::red),
         {}},
        {"caption mark: theme colour, opacity not applied",
         R"(Item { IconTheme.color: "#102030"; IconTheme.opacity: 0.5
                   CaptionIcon { objectName: "icon" } })",
         -1,
         -1,
         blue,
         {}},
        {"caption mark without a theme: on-surface", R"(CaptionIcon { objectName: "icon" })", -1, -1, {}, {}},
        {"a theme on the icon itself",
         R"(GlyphIcon { objectName: "icon"; glyph: "lock"; IconTheme.size: 32; IconTheme.color: "#102030" })",
         32,
         0,
         blue,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ThemedScene scene(c.qml);
        ASSERT_TRUE(scene.root);
        auto *icon = scene.item<MeshItem>("icon");
        ASSERT_TRUE(icon);
        const QColor color = c.color.isValid() ? c.color : scene.theme.onSurface();
        EXPECT_TRUE(sameThemedColor(icon->color(), color)) << icon->color().name(QColor::HexArgb).toStdString();
        const QColor paint = c.paint.isValid() ? c.paint : color;
        EXPECT_TRUE(sameThemedColor(icon->paintColor(), paint))
            << icon->paintColor().name(QColor::HexArgb).toStdString();
        if (auto *glyph = qobject_cast<GlyphIcon *>(icon)) {
            EXPECT_EQ(glyph->size(), c.size);
            EXPECT_EQ(glyph->implicitWidth(), c.size);
            EXPECT_EQ(glyph->fill(), c.fill);
        }
    }
}

TEST(IconTheme, AThemeChangeReachesTheIconsBelowValueByValue) {
    ThemedScene scene(R"(
Item {
    objectName: "outer"
    IconTheme.color: "#102030"
    IconTheme.size: 30
    Item {
        objectName: "inner"
        IconTheme.size: 18
        GlyphIcon { objectName: "icon"; glyph: "lock" }
    }
})");
    ASSERT_TRUE(scene.root);
    auto *outer = IconTheme::of(scene.item("outer"));
    auto *inner = IconTheme::of(scene.item("inner"));
    auto *icon = scene.item<GlyphIcon>("icon");
    ASSERT_TRUE(outer && inner && icon);
    QSignalSpy sizes(icon, &GlyphIcon::sizeChanged);
    QSignalSpy colors(icon, &GlyphIcon::colorChanged);

    // Hidden by the inner size: the icon hears nothing.
    outer->setSize(40);
    EXPECT_EQ(icon->size(), 18);
    EXPECT_EQ(sizes.count(), 0);
    // Through the inner theme, which does not set a colour.
    outer->setColor(QColor("#405060"));
    EXPECT_EQ(icon->color(), QColor("#405060"));
    EXPECT_EQ(colors.count(), 1);
    EXPECT_EQ(sizes.count(), 0);
    // The inner theme stops giving a size: the outer one shows.
    inner->resetSize();
    EXPECT_EQ(icon->size(), 40);
    EXPECT_EQ(sizes.count(), 1);
    EXPECT_EQ(colors.count(), 1);
    // An own colour, then back to the theme's.
    icon->setColor(Qt::red);
    icon->resetColor();
    EXPECT_EQ(icon->color(), QColor("#405060"));
    // Opacity moves only the painted colour.
    outer->setOpacity(0.25);
    EXPECT_NEAR(icon->paintColor().alphaF(), 0.25, 1.0 / 255);
    EXPECT_EQ(colors.count(), 3);
    // The icon moved out of both themes: the defaults.
    icon->setParentItem(scene.root->parentItem());
    EXPECT_EQ(icon->size(), 24);
    EXPECT_EQ(icon->color(), scene.theme.onSurface());
}
