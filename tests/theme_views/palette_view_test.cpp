// The colour picker and the hex field in a real window, bound to one
// colour as the custom colour sheet binds them: typing reports only the
// sixth digit and the echo leaves the text and caret alone; a pick on the
// grid replaces a half-typed entry; the sliders keep a hue on a grey;
// every control named; the golden image of the sliders mode.
#include "state_view_fixture.h"
#include "veltrin/kit/motion.h"
#include "veltrin/l10n/app_localizations.h"

#include <QTest>
#include <gtest/gtest.h>

#include "orbelith/qml_plugins.h"

namespace veltrin::test {
namespace {

const QByteArray kPicker = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Views.Theme
Rectangle {
    id: root
    width: 360; height: 640
    color: Theme.page
    property color current: "#03A9F4"
    property int reports: 0
    Column {
        x: 16; y: 16; width: 328; spacing: 16
        HexColorField {
            objectName: "hexField"
            width: parent.width
            color: root.current
            onEntered: value => { root.reports += 1; root.current = value; }
        }
        ColorPalette {
            objectName: "palette"
            width: parent.width
            color: root.current
            onPicked: value => root.current = value
        }
    }
}
)";

class PaletteView : public StateViewFixture {
protected:
    void SetUp() override {
        StateViewFixture::SetUp();
        AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
        kit::Motion::instance()->setReduced(true);
        ASSERT_NE(load(kPicker, QSize(360, 640)), nullptr);
        input = itemNamed("hexInput");
        ASSERT_NE(input, nullptr);
    }
    void TearDown() override {
        kit::Motion::instance()->setReduced(false);
        StateViewFixture::TearDown();
    }
    QPoint at(QQuickItem *item, double fx = 0.5, double fy = 0.5) const {
        return item->mapToScene(QPointF(item->width() * fx, item->height() * fy)).toPoint();
    }
    void tap(QQuickItem *item, double fx = 0.5, double fy = 0.5) {
        QTest::mouseClick(harness->window(), Qt::LeftButton, Qt::NoModifier, at(item, fx, fy));
        QCoreApplication::processEvents();
    }
    QRgb current() const { return view->property("current").value<QColor>().rgba(); }
    void retype(const char *keys) {
        tap(input);
        QTest::keyClick(harness->window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(harness->window(), Qt::Key_Backspace);
        typeKeys(keys);
    }
    void typeKeys(const char *keys) {
        for (const char *key = keys; *key; ++key)
            QTest::keyClick(harness->window(), *key);
        QCoreApplication::processEvents();
    }
    QQuickItem *input = nullptr;
};

TEST_F(PaletteView, TypingReportsOnlyACompleteEntryAndItsEchoLeavesTheTextAlone) {
    EXPECT_EQ(input->property("text").toString(), QStringLiteral("03A9F4"));
    retype("ff880");
    EXPECT_EQ(input->property("text").toString(), QStringLiteral("FF880"));
    EXPECT_EQ(view->property("reports").toInt(), 0);
    EXPECT_EQ(current(), 0xff03a9f4u);
    QTest::keyClick(harness->window(), Qt::Key_0);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->property("reports").toInt(), 1);
    EXPECT_EQ(current(), 0xffff8800u);
    EXPECT_EQ(input->property("text").toString(), QStringLiteral("FF8800"));
    EXPECT_EQ(input->property("cursorPosition").toInt(), 6);
    // A seventh digit and a foreign character are refused.
    typeKeys("7z");
    EXPECT_EQ(input->property("text").toString(), QStringLiteral("FF8800"));
    EXPECT_EQ(view->property("reports").toInt(), 1);
}

TEST_F(PaletteView, AGridPickReplacesAHalfTypedEntryAndIsOutlined) {
    retype("12a");
    QQuickItem *grid = itemNamed("colorGrid");
    ASSERT_NE(grid, nullptr);
    // The middle of the bottom row's first cell, then the bottom edge.
    tap(grid, 1.0 / 24, 0.95);
    const QRgb picked = current();
    EXPECT_NE(picked, 0xff03a9f4u);
    EXPECT_EQ(input->property("text").toString(), QColor::fromRgba(picked).name().mid(1).toUpper());
    EXPECT_EQ(input->property("cursorPosition").toInt(), 6);
    EXPECT_EQ(grid->property("selectedCell").toInt(), 108);
    EXPECT_TRUE(matchesGolden(grab(), QStringLiteral("colour-grid"), 24));
    // The spectrum: the right edge stays just short of red's hue 0.
    tap(itemNamed("paletteMode"), 0.5);
    QQuickItem *spectrum = nullptr;
    ASSERT_TRUE(settles([&] { return (spectrum = itemNamed("colorSpectrum")) != nullptr; }));
    // A drag beyond the right edge picks at the edge.
    QWindow *window = harness->window();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at(spectrum, 0.5, 0.5));
    QTest::mouseMove(window, spectrum->mapToScene(QPointF(spectrum->width() + 30, spectrum->height() / 2)).toPoint());
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier,
                        spectrum->mapToScene(QPointF(spectrum->width() + 30, spectrum->height() / 2)).toPoint());
    QCoreApplication::processEvents();
    const QColor edge = view->property("current").value<QColor>();
    EXPECT_GT(edge.toHsl().hslHueF() * 360, 359.0);
    EXPECT_TRUE(matchesGolden(grab(), QStringLiteral("colour-hue-band"), 24));
}

TEST_F(PaletteView, TheSlidersKeepAHueOnAGreyAndTheScreenShowsNamedControls) {
    QQuickItem *modes = itemNamed("paletteMode");
    ASSERT_NE(modes, nullptr);
    tap(modes, 5.0 / 6);
    QList<QQuickItem *> sliders;
    ASSERT_TRUE(settles([&] {
        sliders.clear();
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            for (QQuickItem *child : item->childItems()) {
                if (child->objectName() == QLatin1String("hsvSlider") && child->isVisible())
                    sliders.append(child);
                walk(child);
            }
        };
        walk(view);
        return sliders.size() == 3;
    }));
    // Saturation to 0 at its start edge, then the hue dragged to the middle.
    tap(sliders.at(1), 0.0);
    const QColor grey = QColor::fromRgba(current());
    EXPECT_EQ(grey.red(), grey.blue());
    tap(sliders.at(0), 0.5);
    EXPECT_NEAR(sliders.at(0)->property("value").toDouble(), 180, 2);
    EXPECT_EQ(QColor::fromRgba(current()).red(), grey.red());
    EXPECT_EQ(controlsWithoutRoleOrName(), QStringList());
    EXPECT_TRUE(matchesGolden(grab(), QStringLiteral("colour-sliders"), 24));
}

} // namespace
} // namespace veltrin::test
