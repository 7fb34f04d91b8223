// The options row and the open row in a real window: a tap on the options
// row opens the popup menu over its value button (the options in order, the
// current one checked) and a picked row reaches the owner; the open row opens its page out of
// itself on the phone layout, pushes it otherwise, and hands the page's
// result to the owner.
#include "tests/controls/item_tree.h"
#include "tests/support/view/clock_scene.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/navigation/popup_route.h"

#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Veltrin_NavigationPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_OverlaysPlugin)

using namespace veltrin;

TEST(ListRows, AnOptionsRowOpensItsMenuOverTheValueAndReportsThePick) {
    test::ClockScene scene(QSize(320, 320), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Widgets
import Veltrin.Navigation
import Veltrin.Controls
Item {
    id: owner
    width: 320; height: 320
    ViewScope.isMobile: false
    property string mode: "rule"
    property int calls: 0
    Navigator {
        objectName: "nav"; anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component {
            Item {
                ListItem {
                    objectName: "row"; y: 200; width: 320; title: "Mode"; kind: ListItem.Options
                    options: ["rule", "global", "direct"]
                    value: owner.mode
                    labelOf: function(option) { return option.toUpperCase(); }
                    changed: function(option) { owner.calls += 1; owner.mode = option; }
                }
            }
        }
    }
}
)");
    auto *navigator = scene.item<navigation::Navigator>("nav");
    ASSERT_TRUE(navigator);
    scene.runTo(0.5);
    QQuickWindow *window = scene.harness.window();
    // A tap on the title opens the menu the value button anchors.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(40, 228));
    scene.runTo(1.2);
    auto *popup = qobject_cast<navigation::CommonPopupRoute *>(navigator->current());
    ASSERT_TRUE(popup);
    QQuickItem *value = test::findNamed(scene.root, QStringLiteral("optionsValue"));
    ASSERT_TRUE(value);
    EXPECT_EQ(popup->anchorRect(), value->mapRectToScene(QRectF(0, 0, value->width(), value->height())));
    EXPECT_EQ(popup->placementValue(), int(navigation::PopupPlacement::OverAnchorEnd));

    // One row per option in order, the current one checked.
    QObject *body = popup->content()->property("body").value<QObject *>();
    ASSERT_TRUE(body);
    const QJSValue items = body->property("items").value<QJSValue>();
    ASSERT_EQ(items.property("length").toInt(), 3);
    const char *labels[] = {"RULE", "GLOBAL", "DIRECT"};
    for (quint32 i = 0; i < 3; ++i) {
        EXPECT_EQ(items.property(i).property("label").toString(), QString::fromLatin1(labels[i]));
        EXPECT_EQ(items.property(i).property("checked").toBool(), i == 0) << i;
    }
    QQuickItem *direct = test::findNamed(popup->content(), QStringLiteral("menuRow DIRECT"));
    ASSERT_TRUE(direct);
    QTest::mouseClick(window, Qt::LeftButton, {},
                      direct->mapToScene(QPointF(direct->width() / 2, direct->height() / 2)).toPoint());
    scene.runTo(2.5);
    EXPECT_EQ(scene.root->property("calls").toInt(), 1);
    EXPECT_EQ(scene.root->property("mode").toString(), QStringLiteral("direct"));
    EXPECT_FALSE(qobject_cast<navigation::CommonPopupRoute *>(navigator->current()));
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

TEST(ListRows, ALockPublishedAboveFollowsTheTitleAndNoneShowsWithout) {
    test::ClockScene scene(QSize(320, 140), R"(
import QtQuick
import Veltrin.Controls
Column {
    width: 320; height: 140
    Item {
        width: 320; height: 56
        TitleBadge.lock: Component { Rectangle { width: 16; height: 16; color: "gray" } }
        ListItem { objectName: "managed"; width: 320; title: "Allow LAN"; tapped: function() {} }
    }
    ListItem { objectName: "free"; width: 320; title: "Allow LAN"; tapped: function() {} }
}
)");
    QQuickItem *managed = test::findNamed(scene.root, QStringLiteral("managed"));
    QQuickItem *free = test::findNamed(scene.root, QStringLiteral("free"));
    ASSERT_TRUE(managed && free);
    QQuickItem *lock = test::findNamed(managed, QStringLiteral("titleBadge"));
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->property("active").toBool());
    EXPECT_DOUBLE_EQ(lock->width(), 16);
    EXPECT_FALSE(test::findNamed(free, QStringLiteral("titleBadge"))->property("active").toBool());
}
