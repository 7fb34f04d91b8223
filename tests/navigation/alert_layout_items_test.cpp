// The alert's action row and centred title as items: children measured by
// their implicit sizes, placed by the layouts, relaid out on a change.
#include "tests/support/view/view_harness.h"
#include "veltrin/navigation/alert_layout_items.h"

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::navigation;

namespace {

// A layout may run later than the change that caused it, so each step waits for a size the earlier
// state did not have, and only then compares positions.
TEST(AlertLayoutItems, ActionsGoSideBySideThenStackWhenOneGrows) {
    test::ViewHarness harness(QSize(400, 300));
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Navigation
Item { width: 400; height: 300
    AlertActions { objectName: "actions"; width: 300
        Rectangle { objectName: "cancel"; implicitWidth: 80; implicitHeight: 48 }
        Rectangle { objectName: "ok"; implicitWidth: 60; implicitHeight: 48 } }
    CenteredTitle { objectName: "title"; width: 300
        Rectangle { objectName: "text"; implicitWidth: 120; implicitHeight: 22 }
        Rectangle { objectName: "toggle"; implicitWidth: 50; implicitHeight: 30 } } }
)");
    ASSERT_TRUE(root);
    auto *actions = root->findChild<AlertActions *>("actions");
    auto *cancel = root->findChild<QQuickItem *>("cancel");
    auto *ok = root->findChild<QQuickItem *>("ok");
    harness.waitFor([&] { return actions->implicitHeight() == 48; });
    EXPECT_TRUE(actions->sideBySide());
    // The gap is 8, so each half is (300 - 8) / 2 = 146 wide and the second starts at 146 + 8 =
    // 154. The implicit widths of 80 and 60 are stretched to that.
    EXPECT_EQ(QRectF(cancel->position(), cancel->size()), QRectF(0, 0, 146, 48));
    EXPECT_EQ(QRectF(ok->position(), ok->size()), QRectF(154, 0, 146, 48));
    // Wider than half the row: stacked, the first action at the bottom.
    ok->setImplicitWidth(200);
    // 200 does not fit in 146. Stacked, the height is 48 + 8 + 48 = 104.
    harness.waitFor([&] { return actions->implicitHeight() == 104; });
    EXPECT_EQ(QRectF(ok->position(), ok->size()), QRectF(0, 0, 300, 48));
    EXPECT_EQ(QRectF(cancel->position(), cancel->size()), QRectF(0, 56, 300, 48));
    actions->setRightToLeft(true);
    ok->setImplicitWidth(60);
    // A height of 48 only shows that the row is back; the x of 154 below shows it is mirrored.
    harness.waitFor([&] { return actions->implicitHeight() == 48; });
    EXPECT_EQ(cancel->x(), 154);

    auto *title = root->findChild<QQuickItem *>("text");
    auto *toggle = root->findChild<QQuickItem *>("toggle");
    harness.waitFor([&] { return title->width() == 200; });
    // The text is centred in the whole row: the toggle's 50 is kept free on both sides, 300 - 2 *
    // 50 = 200. Its y is (30 - 22) / 2 = 4.
    EXPECT_EQ(QRectF(title->position(), title->size()), QRectF(50, 4, 200, 22));
    EXPECT_EQ(QRectF(toggle->position(), toggle->size()), QRectF(250, 0, 50, 30));
}

} // namespace
