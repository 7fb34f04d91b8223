// The list edit page in a real window over a state container, driven as a
// user would: add one entry and a batch through the entry dialog, edit one
// in place, reorder by keyboard and by dragging a row after a long press
// (one move per drop), select and delete after a question, reset after a
// question, save (the page returns the list); leaving with changes asks
// whether to save, leaving without changes returns nothing.
#include "state_view_fixture.h"
#include "tests/support/view/accessibility.h"
#include "veltrin/kit/motion.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/navigation/route.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPointer>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

using navigation::BaseNavigator;
using navigation::Navigator;
using navigation::RouteResult;

const QByteArray kHost = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Forms
Item {
    width: 420; height: 560
    ViewScope.isMobile: false
    property Component page: Component { ListEditView {} }
    Navigator { objectName: "nav"; anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component { Item {} } }
}
)";

class EditViewFlow : public StateViewFixture {
protected:
    void SetUp() override {
        StateViewFixture::SetUp();
        kit::Motion::instance()->setReduced(true);
        ASSERT_TRUE(load(kHost, QSize(420, 560)));
        harness->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(harness->window()));
        navigator = view->findChild<Navigator *>(QStringLiteral("nav"));
        ASSERT_TRUE(navigator);
    }
    void TearDown() override {
        kit::Motion::instance()->setReduced(false);
        StateViewFixture::TearDown();
    }

    RouteResult *open(const QStringList &values) {
        auto *component = qvariant_cast<QQmlComponent *>(view->property("page"));
        RouteResult *result = BaseNavigator::pushFrom(navigator, component,
                                                      {{QStringLiteral("title"), QStringLiteral("Hosts")},
                                                       {QStringLiteral("values"), values},
                                                       {QStringLiteral("maxLength"), 64},
                                                       {QStringLiteral("validator"), 1 /* Validators.Host */}});
        page = nullptr;
        EXPECT_TRUE(settles([&] { return (page = found("listEditPage")) != nullptr; }));
        return result;
    }
    // The first shown item named `name` anywhere in the window (pages and
    // the overlay layer).
    QQuickItem *found(const char *name) const { return find(harness->window()->contentItem(), name); }
    static QQuickItem *find(QQuickItem *item, const char *name) {
        if (!item || !item->isVisible() || item->opacity() <= 0)
            return nullptr;
        if (item->objectName() == QLatin1String(name))
            return item;
        const QList<QQuickItem *> children = item->childItems();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (QQuickItem *hit = find(*it, name))
                return hit;
        return nullptr;
    }
    QQuickItem *waitFound(const char *name) {
        QQuickItem *item = nullptr;
        EXPECT_TRUE(settles([&] { return (item = found(name)) != nullptr; })) << name;
        return item;
    }
    // Presses a control as a screen reader would (its press action): a
    // button's place in a row that has just changed is not laid out yet.
    void tap(const char *name) {
        QQuickItem *item = waitFound(name);
        ASSERT_TRUE(item) << name;
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item);
        ASSERT_TRUE(node && node->actionInterface()) << name;
        node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    QString shownText(const char *name) {
        QQuickItem *item = waitFound(name);
        return item ? item->property("text").toString() : QString();
    }
    QStringList entries() const { return pageModel()->property("entries").toStringList(); }
    QObject *pageModel() const { return qvariant_cast<QObject *>(page->property("model")); }
    // Waits until no dialog is open over the page.
    bool dialogClosed() {
        return settles([&] { return !found("confirm") && !found("cancel"); });
    }
    void answer(const char *button) {
        tap(button);
        EXPECT_TRUE(dialogClosed());
    }

    Navigator *navigator = nullptr;
    QQuickItem *page = nullptr;
};

TEST_F(EditViewFlow, AddEditReorderSelectDeleteResetAndSave) {
    RouteResult *result = open({QStringLiteral("a.com"), QStringLiteral("b.com"), QStringLiteral("a.com")});
    ASSERT_TRUE(page);
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("a.com"), QStringLiteral("b.com")}));
    EXPECT_FALSE(found("saveButton"));
    EXPECT_FALSE(found("resetButton"));
    EXPECT_TRUE(veltrin::test::everyControlNamedIn(harness->window()->contentItem()));

    // One entry.
    tap("addButton");
    QQuickItem *field = waitFound("valueField");
    ASSERT_TRUE(field);
    field->setProperty("text", QStringLiteral("  'c.com' "));
    answer("confirm");
    EXPECT_EQ(entries().last(), QStringLiteral("c.com"));
    EXPECT_TRUE(waitFound("saveButton"));

    // A batch: one already present, one refused until fixed.
    tap("addButton");
    tap("batchToggle");
    QQuickItem *batch = waitFound("batchField");
    ASSERT_TRUE(batch);
    batch->setProperty("text", QStringLiteral("d.com, e.com\nb.com\n-x"));
    EXPECT_TRUE(settles([&] {
        QQuickItem *help = found("helpText");
        return help && help->property("text").toString() == QStringLiteral("Line 3: Enter a domain or an IP address");
    }));
    EXPECT_FALSE(waitFound("confirm")->property("actionable").toBool());
    batch->setProperty("text", QStringLiteral("d.com, e.com\nb.com"));
    EXPECT_TRUE(settles([&] {
        return found("helpText")->property("text").toString() == QStringLiteral("2 to add, 1 skipped as existing");
    }));
    answer("confirm");
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("a.com"), QStringLiteral("b.com"), QStringLiteral("c.com"),
                                      QStringLiteral("d.com"), QStringLiteral("e.com")}));

    // Edit in place.
    tap("entry0");
    field = waitFound("valueField");
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("a.com"));
    field->setProperty("text", QStringLiteral("z.com"));
    answer("confirm");
    EXPECT_EQ(entries().first(), QStringLiteral("z.com"));

    // Reorder by keyboard: the second row moves down.
    QQuickItem *second = waitFound("entry1");
    second->forceActiveFocus();
    QTest::keyClick(harness->window(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(entries().mid(0, 3),
              (QStringList{QStringLiteral("z.com"), QStringLiteral("c.com"), QStringLiteral("b.com")}));

    // Select two, delete after the question (cancel first keeps them).
    QMetaObject::invokeMethod(pageModel(), "toggleSelected", Q_ARG(QString, QStringLiteral("c.com")));
    QMetaObject::invokeMethod(pageModel(), "toggleSelected", Q_ARG(QString, QStringLiteral("d.com")));
    EXPECT_FALSE(found("addButton"));
    tap("deleteButton");
    EXPECT_EQ(shownText("message"), QStringLiteral("Are you sure you want to delete the selected Hosts?"));
    answer("cancel");
    EXPECT_EQ(entries().size(), 5);
    tap("deleteButton");
    answer("confirm");
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("z.com"), QStringLiteral("b.com"), QStringLiteral("e.com")}));
    EXPECT_FALSE(pageModel()->property("selecting").toBool());

    // Reset after the question: the opening list, no Save or Reset.
    tap("resetButton");
    EXPECT_EQ(shownText("message"), QStringLiteral("This page has changes. Are you sure you want to reset?"));
    answer("confirm");
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("a.com"), QStringLiteral("b.com")}));
    EXPECT_TRUE(settles([&] { return !found("saveButton") && !found("resetButton"); }));

    // A change, then Save: the page returns the list.
    tap("addButton");
    waitFound("valueField")->setProperty("text", QStringLiteral("f.com"));
    answer("confirm");
    tap("saveButton");
    ASSERT_TRUE(settles([&] { return result->done(); }));
    EXPECT_EQ(result->value().toStringList(),
              (QStringList{QStringLiteral("a.com"), QStringLiteral("b.com"), QStringLiteral("f.com")}));
}

TEST_F(EditViewFlow, ALongPressDragsARowAndEachDropIsOneMove) {
    RouteResult *result = open({QStringLiteral("a.com"), QStringLiteral("b.com"), QStringLiteral("c.com")});
    ASSERT_TRUE(page);
    QObject *drag = qvariant_cast<QObject *>(waitFound("entries")->property("drag"));
    ASSERT_TRUE(drag);
    QSignalSpy changes(pageModel(), SIGNAL(entriesChanged()));
    QQuickWindow *window = harness->window();
    const auto centreOf = [](QQuickItem *item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    };
    // Holds the row down until it lifts, then drags it onto the place of
    // `onto` in small steps and lets go.
    const auto dragRow = [&](const char *from, const char *onto) {
        const QPoint start = centreOf(waitFound(from));
        const QPoint end = centreOf(waitFound(onto));
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
        EXPECT_TRUE(settles([&] { return drag->property("active").toBool(); })) << from;
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(window, start + (end - start) * step / 8);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, end);
        EXPECT_TRUE(settles([&] { return !drag->property("active").toBool(); })) << from;
    };

    dragRow("entry0", "entry2");
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("b.com"), QStringLiteral("c.com"), QStringLiteral("a.com")}));
    EXPECT_TRUE(waitFound("saveButton"));
    // The drag opened no editor, and dragging it back clears the change.
    EXPECT_FALSE(found("valueField"));
    dragRow("entry2", "entry0");
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("a.com"), QStringLiteral("b.com"), QStringLiteral("c.com")}));
    EXPECT_TRUE(settles([&] { return !found("saveButton") && !found("resetButton"); }));

    // The row under the pointer still shows its hover; a plain click still
    // opens its editor.
    QQuickItem *second = waitFound("entry1");
    QTest::mouseMove(window, centreOf(second) + QPoint(4, 0));
    EXPECT_TRUE(settles([&] { return second->property("hovered").toBool(); }));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(second));
    QQuickItem *field = waitFound("valueField");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("b.com"));
    navigator->maybePop();
    EXPECT_TRUE(dialogClosed());
    EXPECT_EQ(changes.count(), 2);
    EXPECT_FALSE(result->done());
}

TEST_F(EditViewFlow, BackAsksWithChangesAndLeavesAtOnceWithout) {
    RouteResult *unchanged = open({QStringLiteral("a.com")});
    ASSERT_TRUE(page);
    navigator->maybePop();
    ASSERT_TRUE(settles([&] { return unchanged->done(); }));
    EXPECT_FALSE(unchanged->value().isValid() && !unchanged->value().isNull());

    RouteResult *changed = open({QStringLiteral("a.com")});
    ASSERT_TRUE(page);
    // Back while selecting only clears the selection.
    QMetaObject::invokeMethod(pageModel(), "toggleSelected", Q_ARG(QString, QStringLiteral("a.com")));
    navigator->maybePop();
    EXPECT_TRUE(settles([&] { return !pageModel()->property("selecting").toBool(); }));
    EXPECT_FALSE(changed->done());

    QMetaObject::invokeMethod(pageModel(), "add", Q_ARG(QVariant, QStringList{QStringLiteral("b.com")}));
    navigator->maybePop();
    EXPECT_EQ(shownText("message"), QStringLiteral("Save the changes?"));
    EXPECT_FALSE(changed->done());
    answer("confirm");
    ASSERT_TRUE(settles([&] { return changed->done(); }));
    EXPECT_EQ(changed->value().toStringList(), (QStringList{QStringLiteral("a.com"), QStringLiteral("b.com")}));
}

// A page taken off while its entry dialog is open: the dialog's answer
// arrives after the page is gone and must not reach for it.
TEST_F(EditViewFlow, APageTakenOffUnderItsOpenDialogIgnoresTheAnswer) {
    open({QStringLiteral("a.com")});
    ASSERT_TRUE(page);
    tap("addButton");
    QQuickItem *field = waitFound("valueField");
    ASSERT_TRUE(field);
    QPointer<QQuickItem> gone = page;
    navigator->removeRoute(Navigator::routeOf(page));
    ASSERT_TRUE(settles([&] { return gone.isNull(); }));
    field = waitFound("valueField");
    ASSERT_TRUE(field);
    field->setProperty("text", QStringLiteral("c.com"));
    answer("confirm");
    EXPECT_TRUE(harness->takeWarnings().isEmpty());
}

} // namespace
} // namespace veltrin::test
