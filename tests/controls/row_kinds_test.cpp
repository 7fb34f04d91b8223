// The options row and the open row in a real window: the options row asks
// its opener for the popup list over its value button (the options in
// order, the current one checked) from a tap on the row or the button, and
// a picked entry reaches the owner; the open row opens its page out of
// itself on the phone layout, pushes it otherwise, and hands the page's
// result to the owner.
#include "tests/support/view/clock_scene.h"
#include "veltrin/navigation/navigator.h"

#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Veltrin_NavigationPlugin)

using namespace veltrin;

TEST(ListRows, AnOptionsRowAsksForItsListOverTheValueButtonAndReportsThePick) {
    test::ClockScene scene(QSize(320, 120), R"(
import QtQuick
import Veltrin.Controls
Item {
    width: 320; height: 120
    property string mode: "rule"
    property var entries: []
    property var anchor: null
    property int asked: 0
    ListItem {
        objectName: "row"; width: 320; title: "Mode"; kind: ListItem.Options
        options: ["rule", "global", "direct"]
        value: parent.mode
        labelOf: function(option) { return option.toUpperCase(); }
        changed: function(option) { parent.mode = option; }
        optionsOpener: function(anchor, entries) { parent.asked += 1; parent.anchor = anchor; parent.entries = entries; }
    }
}
)");
    QQuickItem *row = scene.item("row");
    ASSERT_TRUE(row);
    QQuickWindow *window = scene.harness.window();
    // A tap on the title and one on the value button ask alike.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(40, 28));
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(290, 28));
    EXPECT_EQ(scene.root->property("asked").toInt(), 2);
    auto *anchor = scene.root->property("anchor").value<QQuickItem *>();
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->objectName(), QStringLiteral("optionsValue"));

    const QVariantList entries = scene.root->property("entries").toList();
    ASSERT_EQ(entries.size(), 3);
    const char *labels[] = {"RULE", "GLOBAL", "DIRECT"};
    for (int i = 0; i < 3; ++i) {
        const QVariantMap entry = entries.at(i).toMap();
        EXPECT_EQ(entry.value("label").toString(), QString::fromLatin1(labels[i]));
        EXPECT_EQ(entry.value("checked").toBool(), i == 0) << i;
    }
    // Picking the third entry: the owner takes it and the value button
    // shows it.
    QJSValue picked = scene.root->property("entries").value<QJSValue>().property(2).property("picked");
    ASSERT_TRUE(picked.isCallable());
    picked.call();
    EXPECT_EQ(scene.root->property("mode").toString(), QStringLiteral("direct"));
    EXPECT_EQ(row->property("value").toString(), QStringLiteral("direct"));
}

TEST(ListRows, AnOpenRowOpensItsPageOutOfItselfOnThePhoneOrPushesItAndReportsItsResult) {
    for (const bool mobile : {true, false}) {
        const QByteArray layout = mobile ? "true" : "false";
        test::ClockScene scene(QSize(400, 300), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Widgets
import Veltrin.Navigation
import Veltrin.Controls
Item {
    id: owner
    width: 400; height: 300
    ViewScope.isMobile: )" + layout + R"(
    property var result: "none"
    Navigator {
        objectName: "nav"; anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component {
            Rectangle {
                color: "gray"
                ListOpenItem {
                    objectName: "open"; title: "Hosts"
                    page: Component { Rectangle { objectName: "hostsPage"; color: "white" } }
                    pageClosed: function(value) { owner.result = value; }
                }
            }
        }
    }
}
)");
        auto *navigator = scene.item<navigation::Navigator>("nav");
        ASSERT_TRUE(navigator);
        scene.runTo(0.5);
        ASSERT_EQ(navigator->depth(), 1);
        QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, QPoint(60, 28));
        scene.runTo(2.0);
        EXPECT_EQ(navigator->depth(), 2);
        navigator->pop(QStringLiteral("saved"));
        scene.runTo(3.5);
        EXPECT_EQ(navigator->depth(), 1);
        EXPECT_EQ(scene.root->property("result").toString(), QStringLiteral("saved")) << mobile;
    }
}
