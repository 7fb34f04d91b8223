// The kit's scopes and the measures pages derive from them, in a test
// window: who is told of a change (only readers whose value differs by the
// scope's own comparison; none for the kinds read without a dependency;
// per aspect for the view scope), the paddings under sheets, bars and
// insets, and kept pages reading inactive.
#include "tests/support/log_capture.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/kit/context.h"
#include "veltrin/kit/motion.h"
#include "veltrin/kit/scopes.h"
#include "veltrin/ui/animation_clock.h"
#include "veltrin/ui/theme.h"

#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <cmath>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::kit;

namespace {

// Loads a small item tree into a 200 × 200 window with a theme installed, which is the setting for
// each test below. The tests reach a scope through its attached object on a named item, publish a
// value on an outer item, and check the signal or the value at an inner one. The animation tests
// also replace the window clock's time source, so that time moves only when they set it. Check
// root before using item(), because the search starts there.
struct Scene {
    // Declared before harness, so it is destroyed after it and the loaded items do not outlive
    // their theme.
    Theme theme{nullptr};
    test::ViewHarness harness{QSize(200, 200)};
    QQuickItem *root = nullptr;

    // The theme is installed before loading, so bindings evaluated during the load already find
    // it. The two imports are put in front of the snippet, which lets a test start directly with
    // its root item.
    explicit Scene(const char *qml) {
        Theme::install(&theme);
        root = harness.load(QByteArray("import QtQuick\nimport Veltrin.Kit\n") + qml);
    }
    // This body runs before the members are destroyed, so the installed pointer is cleared while
    // theme still exists.
    ~Scene() { Theme::install(nullptr); }
    // By object name in the item tree (a Repeater's delegates are no
    // QObject children of the root).
    QQuickItem *item(const char *name) const { return find(root, QString::fromLatin1(name)); }
    // Searches depth first, testing an item before its children, and the first match wins, so
    // names should be unique within a scene. Returns null when nothing matches; from must not be
    // null.
    static QQuickItem *find(QQuickItem *from, const QString &name) {
        if (from->objectName() == name) {
            return from;
        }
        for (QQuickItem *child : from->childItems()) {
            if (QQuickItem *found = find(child, name)) {
                return found;
            }
        }
        return nullptr;
    }
};

// Passing true creates the attached object on demand, so an item whose QML does not mention the
// scope can still serve as reader or publisher. Returning plain QObject gives each instantiation
// the same signature, which lets the table below store them as function pointers.
template <typename T> QObject *attached(QQuickItem *item) { return qmlAttachedPropertiesObject<T>(item, true); }

// A spy on the change signal of `property` of `object`.
std::unique_ptr<QSignalSpy> spyOn(QObject *object, const char *property) {
    // The signal is found through the property's name, so one helper serves scopes of different
    // types. The name must exist and have a notify signal: an unknown one gives index -1 and an
    // invalid property.
    const QMetaObject *meta = object->metaObject();
    const QMetaProperty p = meta->property(meta->indexOfProperty(property));
    return std::make_unique<QSignalSpy>(object, p.notifySignal());
}

// NaN is unequal to itself, so publishing it twice counts as two changes wherever a scope compares
// numbers with plain equality.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Sets a list of values on an outer item and checks after each whether the reader two levels below
// was told. The steps of a case build on each other, since each is compared with the value the
// step before left behind.
TEST(Scopes, ReadersAreToldOnlyWhenTheComparedValueDiffers) {
    struct Step {
        QVariant value;
        bool notifies;
    };
    struct Case {
        const char *scope;
        QObject *(*attach)(QQuickItem *);
        const char *property;
        std::vector<Step> steps;
    };
    QObject slotObject;
    // Holds a null pointer, which the property receives as null, a value of its own beside the
    // numbers. Going from 10 to null notifies, and null again does not.
    const QVariant none = QVariant::fromValue(nullptr);
    // A first step that notifies also shows what a reader has without a publisher. Publishing
    // false for active is a change, so the default is active; a bar height of 0 is a change too,
    // so a bar of no height differs from having no bar scope. For the bottom inset, 4, 4, NaN, NaN
    // gives told, silent, told, told.
    const std::vector<Case> cases = {
        {"PageActivityScope", attached<PageActivityScope>, "active", {{false, true}, {false, false}, {true, true}}},
        {"BottomInsetScope",
         attached<BottomInsetScope>,
         "inset",
         {{4.0, true}, {4.0, false}, {kNaN, true}, {kNaN, true}}},
        {"TopInsetScope", attached<TopInsetScope>, "inset", {{10.0, true}, {10.0, false}, {none, true}, {none, false}}},
        {"FloatingBarScope", attached<FloatingBarScope>, "barHeight", {{0.0, true}, {0.0, false}, {kNaN, true}}},
        {"ItemPositionProvider",
         attached<ItemPositionProvider>,
         "position",
         {{int(ItemPositionProvider::End), true}, {int(ItemPositionProvider::End), false}}},
        {"ProfileIdProvider", attached<ProfileIdProvider>, "profileId", {{7, true}, {7, false}, {8, true}}},
        {"ProxyDecoratorProvider", attached<ProxyDecoratorProvider>, "lift", {{0.5, true}, {0.5, false}, {1.0, true}}},
        {"SheetOverhangScope", attached<SheetOverhangScope>, "fitsContent", {{true, true}, {true, false}}},
        // Read without a dependency: never told.
        {"SheetDismissScope",
         attached<SheetDismissScope>,
         "handlerSlot",
         {{QVariant::fromValue<QObject *>(&slotObject), false}}},
    };
    for (const Case &c : cases) {
        // A fresh scene for each case keeps the values published by one from reaching the next.
        Scene scene("Item { Item { objectName: 'page'; Item { Item { objectName: 'reader' } } } }");
        ASSERT_TRUE(scene.root);
        // The reader is attached before the publisher, so it has to pick up a scope that appears
        // above it later.
        QObject *reader = c.attach(scene.item("reader"));
        QObject *publisher = c.attach(scene.item("page"));
        // The spy starts after both objects are attached, so signals sent while attaching are not
        // counted.
        const auto spy = spyOn(reader, c.property);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const int before = spy->count();
            publisher->setProperty(c.property, c.steps[i].value);
            // Asks only whether the count grew, so a step may signal more than once and still
            // pass.
            EXPECT_EQ(spy->count() > before, c.steps[i].notifies) << c.scope << " step " << i;
        }
    }
}

TEST(Scopes, SheetProviderComparesTypeAndFunctionsByIdentity) {
    Scene scene(R"(
Item {
    function closeA() {}
    function closeB() {}
    Item { objectName: "sheet"; Item { objectName: "reader" } }
})");
    ASSERT_TRUE(scene.root);
    QJSEngine &js = scene.harness.engine();
    // Wrapping the root as a script value makes its QML functions readable as properties. Each
    // read of closeA gives a QJSValue for the same function, which is what the identity check
    // needs.
    const QJSValue root = js.toScriptValue(scene.root);
    auto *publisher = qobject_cast<SheetProvider *>(attached<SheetProvider>(scene.item("sheet")));
    auto *reader = qobject_cast<SheetProvider *>(attached<SheetProvider>(scene.item("reader")));
    QSignalSpy spy(reader, &SheetProvider::providerChanged);
    // The publisher is already attached but has no sheet type yet, so attaching alone does not
    // make a sheet present.
    EXPECT_FALSE(reader->present());

    publisher->setSheetType(SheetProvider::BottomSheet);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(reader->compact());
    publisher->setClose(root.property("closeA"));
    EXPECT_EQ(spy.count(), 2);
    publisher->setClose(root.property("closeA")); // the same function
    publisher->setSheetType(SheetProvider::BottomSheet);
    EXPECT_EQ(spy.count(), 2);
    publisher->setClose(root.property("closeB"));
    EXPECT_EQ(spy.count(), 3);
    // The reader hands on the very function published above it, so calling it closes the right
    // sheet.
    EXPECT_TRUE(reader->close().strictlyEquals(root.property("closeB")));
}

TEST(Scopes, ViewScopeNotifiesPerAspect) {
    Scene scene(R"(
Item {
    ViewScope.isMobile: false
    Item {
        objectName: "shell"
        Item { objectName: "mobileReader"; property bool mobile: ViewScope.isMobile }
        Item { objectName: "controlsReader"; property size controls: ViewScope.windowControls }
        Item { objectName: "peek"; property bool once: ViewScope.isMobileNow() }
    }
})");
    ASSERT_TRUE(scene.root);
    QObject *top = attached<ViewScope>(scene.root);
    QObject *mobile = attached<ViewScope>(scene.item("mobileReader"));
    QObject *controls = attached<ViewScope>(scene.item("controlsReader"));
    // The attached objects are held as plain QObject, so the signals are named by string rather
    // than by member pointer.
    QSignalSpy mobileOfMobile(mobile, SIGNAL(isMobileChanged()));
    QSignalSpy controlsOfMobile(mobile, SIGNAL(windowControlsChanged()));
    QSignalSpy mobileOfControls(controls, SIGNAL(isMobileChanged()));
    QSignalSpy controlsOfControls(controls, SIGNAL(windowControlsChanged()));

    top->setProperty("windowControls", QSizeF(120, 32));
    EXPECT_EQ(controlsOfControls.count(), 1);
    EXPECT_EQ(controlsOfMobile.count(), 1); // the object has both signals...
    EXPECT_EQ(mobileOfControls.count(), 0); // ...but the flag's is silent
    EXPECT_EQ(mobileOfMobile.count(), 0);
    EXPECT_EQ(scene.item("controlsReader")->property("controls").toSizeF(), QSizeF(120, 32));

    // The opposite direction: the flag's change reaches its reader and leaves the controls count
    // at 1.
    top->setProperty("isMobile", true);
    EXPECT_EQ(mobileOfMobile.count(), 1);
    EXPECT_EQ(controlsOfControls.count(), 1);
    EXPECT_TRUE(scene.item("mobileReader")->property("mobile").toBool());
    // Read without listening: the binding kept its first answer.
    EXPECT_FALSE(scene.item("peek")->property("once").toBool());

    // Equal values again: nobody is told.
    top->setProperty("isMobile", true);
    top->setProperty("windowControls", QSizeF(120, 32));
    EXPECT_EQ(mobileOfMobile.count(), 1);
    EXPECT_EQ(controlsOfControls.count(), 1);

    // A reader shown with no scope above is a fault and says so; one taken
    // out of the window (a page disposed) only falls back.
    test::LogCapture logs;
    // Fetched while it is still in the tree. Lookup by name starts at the root and would not find
    // the shell or its children once it is moved away, which is why the children are read by index
    // below.
    QQuickItem *shell = scene.item("shell");
    const QString fault = QStringLiteral("ViewScope read where no ViewScope is above");
    // The window's content item lies above the scene's root, so the shell is still shown but has
    // lost the root's ViewScope. The flag falls back to false although the root published true.
    shell->setParentItem(scene.harness.window()->contentItem());
    EXPECT_FALSE(shell->childItems().at(0)->property("mobile").toBool());
    EXPECT_TRUE(logs.contains(fault, LogLevel::error));
    shell->setParentItem(scene.root);
    // The flag has to be true again here, or the false read after the removal would prove nothing.
    ASSERT_TRUE(shell->childItems().at(0)->property("mobile").toBool());
    // Drops the error just provoked, so that the last check sees only what the removal logs.
    logs.clear();
    // Clears only the visual parent. The root still owns the shell as a QObject, so it can be read
    // here and is deleted with the scene.
    shell->setParentItem(nullptr);
    EXPECT_FALSE(shell->childItems().at(0)->property("mobile").toBool());
    EXPECT_FALSE(logs.contains(fault)) << logs.lines().join(u'\n').toStdString();
}

TEST(Scopes, PagePaddingsFollowSheetsBarsAndInsets) {
    Scene scene(R"(
Item {
    Item { objectName: "outside" }
    Item { BottomInsetScope.inset: 64; Item { objectName: "docked" } }
    Item { SheetProvider.sheetType: SheetProvider.BottomSheet; Item { objectName: "bottomSheet" } }
    Item { SheetProvider.sheetType: SheetProvider.FormSheet; Item { objectName: "formSheet" } }
    Item { SheetProvider.sheetType: SheetProvider.SideSheet; Item { objectName: "sideSheet" } }
    Item { FloatingBarScope.barHeight: 0; Item { objectName: "belowBar" } }
    Item { FloatingBarScope.barHeight: 0; TopInsetScope.inset: 30; Item { objectName: "belowBarInset" } }
    Item {
        SheetProvider.sheetType: SheetProvider.BottomSheet
        Item { FloatingBarScope.barHeight: 0; Item { objectName: "compactBelowBar" } }
    }
    Item { TopInsetScope.inset: null; Item { objectName: "insetNone" } }
    Item { TopInsetScope.inset: 16; Item { objectName: "smallInset" } }
})");
    ASSERT_TRUE(scene.root);
    struct Row {
        const char *item;
        // The last column follows from the one before it: sections is content less 24, but not
        // below 0. So 84 gives 60, 68 gives 44 and 30 gives 6, while 12 and 16 both give 0.
        double bottom, appBar, content, sections;
        bool compact;
    };
    // With no scope above, content is the app bar's 72 plus 12. A floating bar of height 0 takes
    // the app bar's part to 0 and leaves the 12. A number as top inset replaces the content
    // padding, as 30 and 16 show, but leaves the app bar's value alone; null counts as no inset.
    // Bottom and form sheets are compact and keep 68 even below a floating bar, while a side sheet
    // measures like an ordinary page.
    const Row rows[] = {
        {"outside", 0, 72, 84, 60, false},     {"docked", 64, 72, 84, 60, false},
        {"bottomSheet", 0, 68, 68, 44, true},  {"formSheet", 0, 68, 68, 44, true},
        {"sideSheet", 0, 72, 84, 60, false},   {"belowBar", 0, 0, 12, 0, false},
        {"belowBarInset", 0, 0, 30, 6, false}, {"compactBelowBar", 0, 0, 68, 44, true},
        {"insetNone", 0, 72, 84, 60, false},   {"smallInset", 0, 72, 16, 0, false},
    };
    BuildContextExtension *context = BuildContextExtension::instance();
    for (const Row &row : rows) {
        QQuickItem *item = scene.item(row.item);
        ASSERT_TRUE(item) << row.item;
        EXPECT_EQ(context->bottomInset(item), row.bottom) << row.item;
        EXPECT_EQ(context->appBarInset(item), row.appBar) << row.item;
        EXPECT_EQ(context->contentTopPadding(item), row.content) << row.item;
        EXPECT_EQ(context->sectionsTopPadding(item), row.sections) << row.item;
        EXPECT_EQ(context->isInCompactSheet(item), row.compact) << row.item;
        // No row publishes page activity, so each item reads the default, and sheets, bars and
        // insets must not change it.
        EXPECT_TRUE(PageActivityScope::isActiveOf(item)) << row.item;
    }
}

TEST(Scopes, QmlComputesTheSamePaddingsAndPositions) {
    Scene scene(R"(
Item {
    FloatingBarScope.barHeight: 10
    Item {
        objectName: "probe"
        property real content: BuildContextExtension.contentTopPadding(this)
        property var positions: [BuildContextExtension.itemPosition(0, 1),
            BuildContextExtension.itemPosition(0, 3), BuildContextExtension.itemPosition(1, 3),
            BuildContextExtension.itemPosition(2, 3), BuildContextExtension.itemPosition(2, 3, 2)]
        property int nowhere: ItemPositionProvider.position
    }
})");
    ASSERT_TRUE(scene.root);
    QQuickItem *probe = scene.item("probe");
    EXPECT_EQ(probe->property("content").toDouble(), BuildContextExtension::instance()->contentTopPadding(probe));
    // The bar's height of 10 plus the 12 below it. The line before only shows that QML and C++
    // agree, and this one fixes the value they agree on.
    EXPECT_EQ(probe->property("content").toDouble(), 22);
    const QVariantList positions = probe->property("positions").toList();
    // A single item is both start and end. For index 2 of 3 the plain call gives End, but with 2
    // as the third argument the same index gives Middle.
    const QList<int> expected = {ItemPositionProvider::StartAndEnd, ItemPositionProvider::Start,
                                 ItemPositionProvider::Middle, ItemPositionProvider::End, ItemPositionProvider::Middle};
    // Stops on a size mismatch, since the loop below indexes both lists by the expected length.
    ASSERT_EQ(positions.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(positions[i].toInt(), expected[i]) << i;
    }
    // The probe has no position provider above it, so it reads None, which is distinct from the
    // positions computed above.
    EXPECT_EQ(probe->property("nowhere").toInt(), ItemPositionProvider::None);
}

// A repeat never ends, so out of sight it leaves the clock (which would
// otherwise draw the window for it every frame) and comes back when shown;
// a run that ends goes on while hidden.
TEST(Scopes, ARepeatOutOfSightLeavesTheClockUntilItShows) {
    Scene scene(R"(
Item {
    Item {
        objectName: "holder"
        Controller { objectName: "pulse"; duration: 1000 }
        Controller { objectName: "fade"; duration: 1000 }
    }
})");
    ASSERT_TRUE(scene.root);
    double now = 0;
    AnimationClock *clock = AnimationClock::of(scene.harness.window());
    // The clock reads now by reference, so animation time stands at 0 until the test assigns a new
    // value, however long the frames take.
    clock->setTimeSourceForTesting([&now] { return now; });
    auto *pulse = qobject_cast<Controller *>(scene.item("pulse"));
    auto *fade = qobject_cast<Controller *>(scene.item("fade"));
    ASSERT_TRUE(pulse && fade);
    pulse->repeat();
    EXPECT_TRUE(clock->isTicking());
    scene.item("holder")->setVisible(false);
    // Hiding takes the repeat off the clock without ending it: running stays true, and that is how
    // it can resume without another call to repeat.
    EXPECT_TRUE(pulse->running());
    EXPECT_FALSE(clock->isTicking());
    // An invisible parent does not hold back a run that ends, so the clock starts again for fade
    // alone.
    fade->forward();
    EXPECT_TRUE(clock->isTicking());
    // Fade has to be off the clock before the holder is shown, or the ticking checked next could
    // come from it and not from pulse.
    fade->stop();
    EXPECT_FALSE(clock->isTicking());

    scene.item("holder")->setVisible(true);
    EXPECT_TRUE(clock->isTicking());
    const double before = pulse->value();
    const int frames = clock->frameCount();
    // Lets at least two frames pass while time still stands at 0, so the resumed repeat has ticked
    // there before time jumps to 0.25.
    scene.harness.waitFor([&] { return clock->frameCount() > frames + 1; });
    now = 0.25;
    EXPECT_TRUE(scene.harness.waitFor([&] { return pulse->value() != before; }));
}

TEST(Scopes, KeptPagesReadInactiveAndKeepTheirState) {
    Scene scene(R"(
Item {
    property int shownPage: 0
    Repeater {
        model: 2
        Item {
            objectName: "page" + index
            KeepScope.key: "page" + index
            KeepScope.shown: index === shownPage
            TextInput { objectName: "field" + index; text: "typed " + index }
            Item { objectName: "deep" + index; property bool active: PageActivityScope.active }
            Controller { objectName: "run" + index; duration: 1000 }
        }
    }
})");
    ASSERT_TRUE(scene.root);
    double now = 0;
    AnimationClock *clock = AnimationClock::of(scene.harness.window());
    clock->setTimeSourceForTesting([&now] { return now; });
    // Moves the clock to a time in seconds and waits for at least two more frames, so that the
    // values read afterwards were computed with it. The outcome of the wait is not checked here; a
    // stall shows up in the values that follow.
    const auto at = [&](double seconds) {
        now = seconds;
        const int frames = clock->frameCount();
        scene.harness.waitFor([&] { return clock->frameCount() > frames + 1; });
    };
    const auto value = [&](const char *name) { return scene.item(name)->property("value").toDouble(); };
    EXPECT_TRUE(scene.item("deep0")->property("active").toBool());
    EXPECT_FALSE(scene.item("deep1")->property("active").toBool());
    auto *field = scene.item("field0");
    // Changes the text away from what the delegate sets, so a page that was built again would show
    // "typed 0" at the end.
    field->setProperty("text", QStringLiteral("edited"));
    QMetaObject::invokeMethod(scene.item("run0"), "forward");
    // Started while page 1 is not shown. The run is accepted but makes no progress until the page
    // appears.
    QMetaObject::invokeMethod(scene.item("run1"), "forward");
    at(0.5);
    EXPECT_DOUBLE_EQ(value("run0"), 0.5);
    EXPECT_EQ(value("run1"), 0); // a kept page's controllers do not tick

    scene.root->setProperty("shownPage", 1);
    EXPECT_FALSE(scene.item("deep0")->property("active").toBool());
    EXPECT_TRUE(scene.item("deep1")->property("active").toBool());
    // Gives run1 its first frame on show, which becomes its starting point. The step to 1.25 then
    // adds 0.25 of its 1000 ms; counted from the call to forward, it would already have finished.
    at(1.0);
    at(1.25);
    EXPECT_DOUBLE_EQ(value("run0"), 0.5);  // stands where it stood
    EXPECT_DOUBLE_EQ(value("run1"), 0.25); // runs from its first frame shown
    scene.root->setProperty("shownPage", 0);
    // The same pointer means the page was kept and not created again, so its text, focus and other
    // item state can survive the switch.
    EXPECT_EQ(scene.item("field0"), field);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("edited"));
}
