// The component pieces without a view yet: the input border's gap and
// interpolation, the text loupe's placement, slider colours and compact
// button metrics.
#include "tests/support/view/view_harness.h"
#include "veltrin/ui/input_border.h"
#include "veltrin/ui/slider_theme.h"
#include "veltrin/ui/text_loupe.h"

#include <gtest/gtest.h>

using namespace veltrin;

TEST(AppInputBorder, GapOnlyForAFloatingLabel) {
    const AppInputBorder border;
    const QRectF rect(0, 0, 200, 56);
    EXPECT_EQ(border.dimensions(), QMarginsF(1, 1, 1, 1));
    EXPECT_FALSE(border.gapCutout(rect, 12.0, 40, 0).has_value()) << "label resting inside";
    EXPECT_FALSE(border.gapCutout(rect, 12.0, 0, 1).has_value());
    EXPECT_FALSE(border.gapCutout(rect, std::nullopt, 40, 1).has_value());

    const auto gap = border.gapCutout(rect, 12.0, 40, 0.5);
    ASSERT_TRUE(gap.has_value());
    // extent 0.5 x (40 + 2 x 4) = 24 from 12 - 4 = 8, inside the half-width inset.
    EXPECT_DOUBLE_EQ(gap->left(), 0.5 + 8);
    EXPECT_DOUBLE_EQ(gap->width(), 24);
    EXPECT_DOUBLE_EQ(gap->top(), 0.5 - 1);
    EXPECT_DOUBLE_EQ(gap->bottom(), 0.5 + 16 + 1);

    // Right to left near the left edge: the start is clamped to 0.
    const auto rtl = border.gapCutout(rect, 2.0, 40, 1, true);
    ASSERT_TRUE(rtl.has_value());
    EXPECT_DOUBLE_EQ(rtl->left(), 0.5);
}

TEST(AppInputBorder, EqualityScaleAndInterpolation) {
    const AppInputBorder a;
    EXPECT_NE(a, AppInputBorder({}, AppRadius::all(16), 5)) << "gapMargin counts";
    const AppInputBorder half = a.scale(0.5);
    EXPECT_EQ(half.borderRadius(), AppRadius::all(8));
    EXPECT_DOUBLE_EQ(half.gapMargin(), 2);
    EXPECT_DOUBLE_EQ(half.borderSide().width, 0.5);

    EXPECT_EQ(a.lerpFrom(AppInputBorder::Any{}, 0.5), half);
    EXPECT_FALSE(a.lerpFrom(AppInputBorder::Foreign{}, 0.5).has_value());
    EXPECT_FALSE(a.lerpTo(AppInputBorder::Foreign{}, 0.5).has_value());

    const AppInputBorder wide({Qt::red, 3}, AppRadius::all(0), 10);
    const auto from = a.lerpFrom(wide, 0.5);
    ASSERT_TRUE(from.has_value());
    EXPECT_DOUBLE_EQ(from->borderSide().width, 2);
    EXPECT_EQ(from->borderRadius(), AppRadius::all(8));
    EXPECT_DOUBLE_EQ(from->gapMargin(), 10) << "from: the start's gap margin";
    EXPECT_DOUBLE_EQ(a.lerpTo(wide, 0.5)->gapMargin(), 10) << "to: the end's gap margin";

    const AppInputBorder focused = a.copyWith(BorderSide{Qt::blue, 2}, std::nullopt);
    EXPECT_EQ(focused.borderRadius(), a.borderRadius());
    EXPECT_DOUBLE_EQ(focused.gapMargin(), 4);
}

TEST(TextLoupe, Placement) {
    const QRectF caret(100, 190, 2, 20); // centre y 200
    // Finger 30 px below the caret centre: the loupe moves 3 px down.
    const auto below = placeTextLoupe(caret, QPointF(200, 230), 1000);
    EXPECT_DOUBLE_EQ(below.topLeft.y(), 203 - 47.5 - 26);
    EXPECT_DOUBLE_EQ(below.focalCorrection, -3);
    EXPECT_DOUBLE_EQ(below.topLeft.x(), 160);
    // Finger above the line: the loupe stays on the caret line.
    const auto above = placeTextLoupe(caret, QPointF(200, 150), 1000);
    EXPECT_DOUBLE_EQ(above.topLeft.y(), 200 - 47.5 - 26);
    EXPECT_DOUBLE_EQ(above.focalCorrection, 0);
    // Whatever the finger's height the magnified line is the caret's.
    for (const auto &placed : {below, above}) {
        EXPECT_DOUBLE_EQ(placed.topLeft.y() + 47.5 / 2 + placed.focalPoint().y(), 200);
    }
    // Screen edges: the margin wins.
    EXPECT_DOUBLE_EQ(placeTextLoupe(caret, QPointF(5, 200), 1000).topLeft.x(), 10);
    EXPECT_DOUBLE_EQ(placeTextLoupe(caret, QPointF(30, 200), 60).topLeft.x(), 10);
    EXPECT_DOUBLE_EQ(textLoupeSlide(0), 26);
    EXPECT_DOUBLE_EQ(textLoupeSlide(1), 0);
}

TEST(SliderTheme, ColoursFromTheScheme) {
    const auto scheme = color::seededColorScheme(0xff03a9f4u, false);
    const SliderColors colors = sliderColors(scheme);
    EXPECT_EQ(colors.thumb, scheme.get(color::Role::primary));
    EXPECT_EQ(qAlpha(colors.disabledThumb), 97);
    EXPECT_EQ(colors.valueIndicator, scheme.get(color::Role::inverseSurface));
    EXPECT_EQ(sliderThumbSize(ControlState::focused), QSizeF(2, 44));
    EXPECT_EQ(sliderThumbSize(ControlState::hovered), QSizeF(4, 44));
    EXPECT_EQ(sliderOverlay(scheme, ControlState::idle), 0u);
    EXPECT_EQ(qAlpha(sliderOverlay(scheme, ControlState::hovered)), 20);
    EXPECT_DOUBLE_EQ(compactIconButton(2.0).iconSize, 30);
    EXPECT_EQ(compactFilledButton().padding, QMarginsF(8, 0, 8, 0));
}

TEST(TextLoupe, LensOverTheCaretSlidesInAndOut) {
    test::ViewHarness harness(QSize(300, 200));
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Ui
Item {
    id: overlay
    width: 300; height: 200
    property alias loupe: loupe
    Text { id: field; x: 20; y: 100; text: "The quick brown fox"; font.pixelSize: 16 }
    TextLoupe {
        id: loupe
        sourceItem: field
        caretRect: Qt.rect(60, 100, 2, 20)
        gesturePosition: Qt.point(70, 140)
        borderColor: "#3366cc"
        background: "white"
    }
}
)");
    ASSERT_TRUE(root);
    auto *loupe = root->property("loupe").value<QQuickItem *>();
    ASSERT_TRUE(loupe);
    // Finger 30 px below the caret centre (110): the focal line moves 3 down.
    const TextLoupePlacement expected = placeTextLoupe(QRectF(60, 100, 2, 20), QPointF(70, 140), 300);
    EXPECT_DOUBLE_EQ(loupe->x(), expected.topLeft.x());
    EXPECT_DOUBLE_EQ(loupe->y(), expected.topLeft.y());
    // The lens shows the caret's centre line of the field, at the lens's x.
    const QRectF source = loupe->property("sourceRect").toRectF();
    EXPECT_DOUBLE_EQ(source.center().y(), 110 - 100);
    EXPECT_DOUBLE_EQ(source.center().x(), expected.topLeft.x() + 40 - 20);
    EXPECT_DOUBLE_EQ(source.width(), 80 / 1.25);

    // It comes in over 150 ms, from 26 px lower and transparent.
    EXPECT_LT(loupe->property("progress").toDouble(), 1.0);
    ASSERT_TRUE(harness.waitFor([&] { return loupe->property("progress").toDouble() == 1.0; }, 2000));
    bool hidden = false;
    QObject::connect(loupe, SIGNAL(hidden()), loupe, SLOT(deleteLater()));
    QObject::connect(loupe, &QObject::destroyed, [&] { hidden = true; });
    // The finger moves: the lens follows.
    loupe->setProperty("gesturePosition", QPointF(5, 140));
    ASSERT_TRUE(harness.waitFor([&] { return loupe->x() == 10.0; }, 2000)) << "the screen margin";
    loupe->setProperty("shown", false);
    ASSERT_TRUE(harness.waitFor([&] { return hidden; }, 2000));
}
