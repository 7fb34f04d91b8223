// The selection sheet in a real window: no search field at 9 values and
// one at 10, a search that also matches the subtitle and one that matches
// nothing (the no-results view), the selected value far down brought into
// view without scrolling past the end and marked in both of its sections,
// a tap reported with the value.
#include "state_view_fixture.h"
#include "tests/support/view/accessibility.h"
#include "veltrin/kit/motion.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

const QByteArray kSheet = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Forms
Item {
    width: 420; height: 560
    ViewScope.isMobile: false
    property int count: 9
    property var choice: undefined
    property var last: null
    SelectionSheet {
        objectName: "sheet"
        anchors.fill: parent
        title: "Pick"
        sections: [{ "title": "Numbers", "values": Array.from({ length: parent.count }, (_, i) => i) },
                   { "title": "Again", "values": [parent.count - 1] }]
        label: value => "Value " + value
        subtitle: value => value === 3 ? "the third" : null
        selected: parent.choice
        onPicked: value => parent.last = value
    }
}
)";

class SelectionSheetTest : public StateViewFixture {
protected:
    void SetUp() override {
        StateViewFixture::SetUp();
        kit::Motion::instance()->setReduced(true);
    }
    void TearDown() override {
        kit::Motion::instance()->setReduced(false);
        StateViewFixture::TearDown();
    }
    QQuickItem *sheet() const { return itemNamed("sheet"); }
    QObject *model() const { return sheet()->property("model").value<QObject *>(); }
    // The shown value rows' titles, in the list's order.
    QStringList shownRows() const {
        QStringList out;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
            for (QQuickItem *child : at->childItems()) {
                if (!child->isVisible())
                    continue;
                if (child->objectName() == QLatin1String("selectionRow"))
                    out.append(child->property("title").toString());
                walk(child);
            }
        };
        walk(harness->window()->contentItem());
        return out;
    }
    // The page bar's search button.
    bool searchOffered() {
        QTest::qWait(20);
        QQuickItem *button = itemNamed("searchButton");
        return button && button->isVisible();
    }
};

TEST_F(SelectionSheetTest, TheSearchComesAtTenValuesAndMatchesTheSubtitle) {
    ASSERT_NE(load(kSheet, QSize(420, 560)), nullptr);
    ASSERT_TRUE(settles([&] { return !shownRows().isEmpty(); }));
    // Nine values in the first section, one repeated in the second: the
    // count is of the values given.
    view->setProperty("count", 8);
    EXPECT_FALSE(searchOffered());
    view->setProperty("count", 9);
    EXPECT_TRUE(searchOffered());

    QQmlProperty::write(model(), QStringLiteral("query"), QStringLiteral("third"));
    ASSERT_TRUE(settles([&] { return shownRows() == QStringList{QStringLiteral("Value 3")}; }));
    QQmlProperty::write(model(), QStringLiteral("query"), QStringLiteral("nothing"));
    ASSERT_TRUE(settles([&] { return itemNamed("noResults") != nullptr && itemNamed("noResults")->isVisible(); }));
    EXPECT_TRUE(searchOffered()); // the field stays while a query is typed
    EXPECT_EQ(controlsWithoutRoleOrName(), QStringList());
}

TEST_F(SelectionSheetTest, TheSelectedValueFarDownIsShownMarkedAndATapReportsItsValue) {
    ASSERT_NE(load(QByteArray(kSheet)
                       .replace("property int count: 9", "property int count: 60")
                       .replace("property var choice: undefined", "property var choice: 59"),
                   QSize(420, 560)),
              nullptr);
    ASSERT_TRUE(settles([&] { return shownRows().contains(QStringLiteral("Value 59")); }));
    QTest::qWait(50);
    auto *list = itemNamed("selectionList");
    ASSERT_NE(list, nullptr);
    // Scrolled, but never past the end.
    const double contentY = list->property("contentY").toDouble();
    const double end = list->property("contentHeight").toDouble() + list->property("bottomMargin").toDouble() -
                       list->height() + list->property("originY").toDouble();
    EXPECT_GT(contentY, 0);
    EXPECT_LE(contentY, end + 0.5);
    // Both occurrences are marked; only the first is the one revealed.
    int marked = 0;
    for (const QVariant &row : QQmlProperty::read(model(), QStringLiteral("rows")).toList())
        marked += row.toMap().value(QStringLiteral("selected")).toBool() ? 1 : 0;
    EXPECT_EQ(marked, 2);
    EXPECT_EQ(QQmlProperty::read(model(), QStringLiteral("selectedRow")).toInt(), 60);

    QQuickItem *row = nullptr;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
        for (QQuickItem *child : at->childItems()) {
            if (child->isVisible() && child->objectName() == QLatin1String("selectionRow") &&
                child->property("title").toString() == QLatin1String("Value 58"))
                row = child;
            walk(child);
        }
    };
    walk(harness->window()->contentItem());
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(harness->window(), Qt::LeftButton, Qt::NoModifier,
                      row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    EXPECT_TRUE(settles([&] { return view->property("last").toInt() == 58; }));
}

} // namespace
} // namespace veltrin::test
