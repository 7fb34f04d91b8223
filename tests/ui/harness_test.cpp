// The harness itself: a QML warning fails the view, a picture beyond the
// tolerance fails and leaves the actual image beside the golden one.
#include "tests/support/test_paths.h"
#include "tests/support/view/view_harness.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace veltrin;

// Two independent sources must both be collected: the binding on undefinedName raises a reference
// error, and console.warn sends its own message. If the count is off, the joined texts are
// printed.
TEST(ViewHarness, CollectsQmlWarnings) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(R"(
import QtQuick
Item {
    property int broken: undefinedName + 1
    Component.onCompleted: console.warn("told")
}
)");
    ASSERT_TRUE(root);
    const QStringList warnings = harness.takeWarnings();
    EXPECT_EQ(warnings.size(), 2) << warnings.join(QLatin1Char('\n')).toStdString();
}

TEST(ViewHarness, GoldenComparisonHonoursTheToleranceAndWritesTheActualImage) {
    const QString actualPath =
        veltrin::test::testPath(ORBELITH_UI_FIXTURES "/../golden/superellipse-corners.actual.png");
    QImage golden(veltrin::test::testPath(ORBELITH_UI_FIXTURES "/../golden/superellipse-corners.png"));
    ASSERT_FALSE(golden.isNull());
    golden = golden.convertToFormat(QImage::Format_ARGB32);

    QImage close = golden;
    // Flipping bit 4 moves red by exactly 4, up or down, and cannot leave 0 to 255; a difference
    // equal to the tolerance must still pass.
    close.setPixel(5, 5, qRgb(qRed(golden.pixel(5, 5)) ^ 4, qGreen(golden.pixel(5, 5)), qBlue(golden.pixel(5, 5))));
    EXPECT_TRUE(test::matchesGolden(close, QStringLiteral("superellipse-corners"), 4));

    QImage off = golden;
    off.setPixel(80, 60, qRgb(0, 0, 0));
    const auto result = test::matchesGolden(off, QStringLiteral("superellipse-corners"), 4);
    EXPECT_FALSE(result);
    EXPECT_TRUE(QFile::exists(actualPath));
    // The written picture has to be the rejected one, pixel for pixel.
    EXPECT_EQ(QImage(actualPath).convertToFormat(QImage::Format_ARGB32), off);
    // Removed so that a later run cannot find this run's image and pass the exists check on it.
    QFile::remove(actualPath);
}
