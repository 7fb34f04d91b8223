// Keyboard focus never rests under the floating bar: tabbing onto a row
// hidden under it scrolls the list until the row's top meets the bar's
// bottom; focus given without a key (a pointer) does not scroll; a row
// below the bar stays where it is.
#include "tests/support/view/clock_scene.h"
#include "veltrin/scaffold/body_boundary.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {
const QByteArray kRows = R"(
import QtQuick
import Veltrin.Scaffold
Item {
    width: 300; height: 400
    FocusClearOfBar {
        objectName: "guard"
        anchors.fill: parent
        barInset: 72
        ListView {
            objectName: "list"
            anchors.fill: parent
            model: 50
            delegate: Rectangle {
                required property int index
                objectName: "row" + index
                width: 300; height: 40
                activeFocusOnTab: true
                color: activeFocus ? "orange" : "white"
            }
        }
    }
}
)";
QQuickItem *findRow(QQuickItem *item, const QString &name) {
    if (item->objectName() == name) {
        return item;
    }
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findRow(child, name)) {
            return found;
        }
    }
    return nullptr;
}
} // namespace

TEST(FocusClearOfBar, ATabbedRowUnderTheBarScrollsOutAndAPointerFocusDoesNot) {
    test::ClockScene scene(QSize(300, 400), kRows);
    ASSERT_TRUE(scene.root);
    QQuickItem *list = scene.item("list");
    ASSERT_TRUE(list);
    list->setProperty("contentY", 100);
    scene.at(0.05);
    QQuickItem *row3 = findRow(scene.root, "row3");
    ASSERT_TRUE(row3);
    // Focus without a key: the row stays under the bar.
    row3->forceActiveFocus();
    scene.at(0.1);
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), 100);
    // Tab onto row 4, 12 px under the bar: its top comes to the bar's edge.
    QTest::keyClick(scene.harness.window(), Qt::Key_Tab);
    scene.at(0.15);
    QQuickItem *row4 = findRow(scene.root, "row4");
    ASSERT_TRUE(row4 && row4->hasActiveFocus());
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), 88);
    EXPECT_DOUBLE_EQ(row4->mapToScene(QPointF(0, 0)).y(), 72);
    // A row below the bar: nothing moves.
    QTest::keyClick(scene.harness.window(), Qt::Key_Tab);
    scene.at(0.2);
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), 88);
}
