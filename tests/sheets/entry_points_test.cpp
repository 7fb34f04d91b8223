// The sheet functions choose the form by the calling item's layout; the
// desktop's side and form sheets; a form that vetoes its dismissal; a snap
// sheet that moves to the other form when the layout flips.
#include "sheet_scene.h"
#include "veltrin/kit/scopes.h"
#include "veltrin/sheets/side_form_routes.h"

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::sheets;
using veltrin::test::SheetScene;

namespace {

// body repeats the sheet type it finds around it, so a test can ask the content itself where it is
// shown. form puts its own step in the dismissal slot: while unsaved it counts a veto, and
// otherwise it pops route. The test has to set route before it clears unsaved. The handler is
// installed through Qt.callLater, so it is not there yet when the form has just been created.
const QByteArray kBodies = R"(
property Component body: Component { Rectangle { objectName: "body"; implicitHeight: 200; color: "white"
    readonly property int sheetType: SheetProvider.sheetType } }
property Component form: Component { Item {
    objectName: "form"; implicitHeight: 240
    property bool unsaved: true
    property int vetoes: 0
    function install() {
        SheetDismissScope.handlerSlot.handler = function() {
            if (unsaved) vetoes++; else route.pop();
        }
    }
    property var route: null
    Component.onCompleted: Qt.callLater(install)
} }
)";

enum class Kind { snap, side, form, page };

// A route that is none of the three sheets counts as a page, and so does null. The tests therefore
// check the depth before they rely on the answer.
Kind kindOf(navigation::Route *route) {
    if (qobject_cast<SnapSheetRoute *>(route)) {
        return Kind::snap;
    }
    if (qobject_cast<ModalSideSheetRoute *>(route)) {
        return Kind::side;
    }
    if (qobject_cast<FormSheetRoute *>(route)) {
        return Kind::form;
    }
    return Kind::page;
}

// Changes the attached scope on the scene's root item, creating it if there is none, so that the
// items below see the layout flip while the scene is running.
void setMobile(QQuickItem *root, bool mobile) {
    qobject_cast<kit::ViewScope *>(qmlAttachedPropertiesObject<kit::ViewScope>(root, true))->setIsMobile(mobile);
}

} // namespace

TEST(SheetEntryPoints, ChooseTheFormByTheLayout) {
    struct Case {
        const char *function;
        bool mobile;
        // Passed on by the first three functions; showSnapSheet takes a number in its place and
        // ignores this field of the table.
        QVariantMap options;
        Kind kind;
    };
    const Case cases[] = {
        {"showSheet", true, {}, Kind::snap},
        {"showSheet", false, {}, Kind::side},
        {"showFormSheet", true, {}, Kind::snap},
        {"showFormSheet", false, {}, Kind::form},
        {"showExtend", true, {}, Kind::page},
        {"showExtend", false, {}, Kind::side},
        {"showExtend", false, {{"forceFull", true}}, Kind::page},
        {"showSnapSheet", true, {}, Kind::snap},
        {"showSnapSheet", false, {}, Kind::side},
    };
    for (const Case &c : cases) {
        // A new scene for each case, so that the depth starts at 1 and no sheet of the case before
        // is left open.
        SheetScene scene(kBodies, QSize(1000, 700), c.mobile);
        Sheets functions;
        const QString f = QString::fromLatin1(c.function);
        QQmlComponent *body = scene.component("body");
        if (f == "showSheet") {
            functions.showSheet(scene.home(), body, c.options);
        } else if (f == "showFormSheet") {
            functions.showFormSheet(scene.home(), body, c.options);
        } else if (f == "showExtend") {
            functions.showExtend(scene.home(), body, c.options);
        } else {
            functions.showSnapSheet(scene.home(), body, 0);
        }
        // The frames let the new route build its content, and the second that follows lets its
        // entrance finish.
        scene.frames(3);
        scene.run(1);
        // Home and one new route. The test stops here if nothing was pushed, since current would
        // then be the home page and pass for a page.
        ASSERT_EQ(scene.navigator->depth(), 2) << c.function << c.mobile;
        EXPECT_EQ(kindOf(scene.navigator->current()), c.kind) << c.function << c.mobile;
        QQuickItem *shown = scene.find("body");
        ASSERT_TRUE(shown) << c.function;
        // The content must be told the same form that the route's class shows. This catches a
        // sheet which opens correctly but hands the wrong type to its body.
        const int expectedType = c.kind == Kind::snap   ? kit::SheetProvider::BottomSheet
                                 : c.kind == Kind::side ? kit::SheetProvider::SideSheet
                                 : c.kind == Kind::form ? kit::SheetProvider::FormSheet
                                                        : kit::SheetProvider::Page;
        EXPECT_EQ(shown->property("sheetType").toInt(), expectedType) << c.function << c.mobile;
    }
}

TEST(SheetEntryPoints, SideSheetIsTwoFifthsOfTheWindowWithinBounds) {
    // Two fifths of 800 are 320, which is raised to 360; of 1200 they are 480, which lies within
    // the bounds; of 2000 they are 800, which is cut to 560.
    EXPECT_DOUBLE_EQ(ModalSideSheetRoute::widthFor(800), 360);
    EXPECT_DOUBLE_EQ(ModalSideSheetRoute::widthFor(1200), 480);
    EXPECT_DOUBLE_EQ(ModalSideSheetRoute::widthFor(2000), 560);
    SheetScene scene(kBodies, QSize(1200, 700), false);
    Sheets().showSheet(scene.home(), scene.component("body"));
    scene.frames(3);
    // Stops partway through the entrance: the panel has to be between the window's right edge at
    // 1200 and its resting place at 720.
    scene.run(0.15);
    QQuickItem *panel = scene.find("sideSheetPanel");
    ASSERT_TRUE(panel);
    EXPECT_GT(panel->x(), 1200 - 480);
    EXPECT_LT(panel->x(), 1200);
    scene.run(0.5);
    EXPECT_DOUBLE_EQ(panel->x(), 1200 - 480);
    EXPECT_DOUBLE_EQ(panel->height(), 700);
    // A tap on the scrim closes it; a tap on the panel does not.
    scene.mouse(QEvent::MouseButtonPress, QPointF(900, 300));
    scene.mouse(QEvent::MouseButtonRelease, QPointF(900, 300));
    scene.run(0.1);
    // The panel covers x from 720 to 1200, so the tap at 900 was on it and the sheet stays. The
    // next tap at 300 falls on the scrim.
    EXPECT_EQ(scene.navigator->depth(), 2);
    scene.mouse(QEvent::MouseButtonPress, QPointF(300, 300));
    scene.mouse(QEvent::MouseButtonRelease, QPointF(300, 300));
    scene.run(0.5);
    EXPECT_EQ(scene.navigator->depth(), 1);
}

TEST(SheetEntryPoints, AFormWithUnsavedChangesVetoesABarrierTap) {
    SheetScene scene(kBodies, QSize(1000, 700), false);
    // The result belongs to the caller of the sheet and is done when the sheet closes, so it shows
    // below whether a tap really ended it.
    navigation::RouteResult *result = Sheets().showFormSheet(scene.home(), scene.component("form"));
    scene.frames(3);
    scene.run(1);
    auto *route = qobject_cast<FormSheetRoute *>(scene.navigator->current());
    ASSERT_TRUE(route);
    QQuickItem *form = scene.find("form");
    ASSERT_TRUE(form);
    // The form calls pop on whatever route holds, so it is given the navigator, which pops the
    // current route.
    form->setProperty("route", QVariant::fromValue<QObject *>(scene.navigator));
    QQuickItem *card = scene.find("formSheetCard");
    EXPECT_DOUBLE_EQ(card->width(), 440);
    // The card takes its height from the form's implicit height of 240.
    EXPECT_DOUBLE_EQ(card->height(), 240);
    // Without the handler in place the tap below would simply close the sheet, so the test makes
    // sure that the deferred install has run.
    ASSERT_TRUE(route->dismissHandler()->installed());
    // The scrim tap runs the form's step, which keeps the sheet.
    scene.mouse(QEvent::MouseButtonPress, QPointF(50, 50));
    scene.mouse(QEvent::MouseButtonRelease, QPointF(50, 50));
    scene.run(0.6);
    EXPECT_EQ(form->property("vetoes").toInt(), 1);
    EXPECT_EQ(scene.navigator->current(), route);
    // Besides staying current, the sheet must be fully open: a value below 1 would mean that a
    // closing movement had begun and was not taken back.
    EXPECT_DOUBLE_EQ(route->animation()->value(), 1);
    EXPECT_FALSE(result->done());
    // Saved: the next tap closes it.
    form->setProperty("unsaved", false);
    scene.mouse(QEvent::MouseButtonPress, QPointF(50, 50));
    scene.mouse(QEvent::MouseButtonRelease, QPointF(50, 50));
    scene.run(0.6);
    // The same handler runs again, but unsaved is now false, so it pops the route and the caller's
    // result is completed.
    EXPECT_TRUE(result->done());
    EXPECT_EQ(scene.navigator->depth(), 1);
}

TEST(SheetEntryPoints, ASnapSheetFollowsALayoutFlip) {
    SheetScene scene(kBodies, QSize(1000, 700), true);
    navigation::RouteResult *result = Sheets().showSnapSheet(scene.home(), scene.component("body"), 0);
    scene.frames(3);
    scene.run(1);
    ASSERT_EQ(kindOf(scene.navigator->current()), Kind::snap);
    // The flip comes while the sheet is open and settled, so the open sheet has to be exchanged
    // and not just a later one chosen differently.
    setMobile(scene.root, false);
    scene.frames(3);
    scene.run(1);
    // The depth is still 2, so the side sheet has taken the snap sheet's place and does not lie on
    // top of it.
    ASSERT_EQ(scene.navigator->depth(), 2);
    EXPECT_EQ(kindOf(scene.navigator->current()), Kind::side);
    EXPECT_FALSE(result->done()); // the handed-over sheet's close is not the caller's
    // Closes the side sheet with a value. It has to reach the result that showSnapSheet gave out
    // for the first sheet, as the caller knows nothing of the exchange.
    scene.navigator->pop(42);
    scene.run(0.5);
    EXPECT_TRUE(result->done());
    EXPECT_EQ(result->value().toInt(), 42);
}
