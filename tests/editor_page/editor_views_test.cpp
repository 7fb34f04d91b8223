// The completion popup's measures (width, row extent, details that fit or
// not, keeping the highlighted row in view, a tap accepting its row) and
// the find panel over a real find controller (the counter, the buttons
// that need a match, the wide layout from 440 pixels, no replacing in a
// read-only editor).
#include "nimbrel/bridge/nimbrel_lib.h"
#include "quillet/selection.h"
#include "tests/support/async.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/editor/editor_state.h"

#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

using namespace veltrin;
using veltrin::editor::EditorState;

namespace {

// Splices the arguments into QML source, so `suggestions` has to be a valid JavaScript array
// literal. The root's `accepted` starts at -1, which keeps "no row accepted yet" apart from
// accepting row 0.
QByteArray popupScene(const QByteArray &suggestions, double fontSize, double maxWidth, double maxHeight = 400) {
    return R"(import QtQuick
import Veltrin.Editor
Item {
    width: 600; height: 500
    property int accepted: -1
    EditorCompletionPopup {
        objectName: "popup"
        suggestions: )" +
           suggestions + R"(
        fontSize: )" +
           QByteArray::number(fontSize) + R"(
        maxWidth: )" +
           QByteArray::number(maxWidth) + R"(
        maxHeight: )" +
           QByteArray::number(maxHeight) + R"(
        onAccepted: index => parent.accepted = index
    }
})";
}

// Looks an item up by its objectName, which has to be in the scene's QML or in the components it
// loads; the result is null when nothing has that name.
QQuickItem *child(QQuickItem *root, const char *name) {
    return root->findChild<QQuickItem *>(QString::fromLatin1(name));
}

} // namespace

TEST(CompletionPopup, MeasuresAndRows) {
    struct Case {
        const char *what;
        QByteArray suggestions;
        double fontSize;
        double maxWidth;
        double width;
        double itemExtent;
        double detailSize;
    };
    // The short label asks for less than the 160 minimum, so it gets 160, or the whole 120 when
    // maxWidth is smaller still. A font size of 0 must give the same detail size as 14, since 14 *
    // 0.85 = 11.9.
    const Case cases[] = {
        {"a short label takes the least width", R"([{label: "mode", detail: ""}])", 14, 400, 160, 32, 14 * 0.85},
        {"less room than that takes all of it", R"([{label: "mode", detail: ""}])", 14, 120, 120, 32, 14 * 0.85},
        {"a style without a size", R"([{label: "mode", detail: ""}])", 0, 400, 160, 32, 11.9},
        {"a long detail is cut at the room there is",
         R"([{label: "mode", detail: "the mode of the rules: rule, global or direct, and more words"}])", 14, 200, 200,
         32, 14 * 0.85},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own harness, so no popup state carries over from the case before.
        test::ViewHarness harness(QSize(600, 500));
        QQuickItem *root = harness.load(popupScene(c.suggestions, c.fontSize, c.maxWidth));
        ASSERT_TRUE(root);
        QQuickItem *popup = child(root, "popup");
        EXPECT_DOUBLE_EQ(popup->width(), c.width);
        EXPECT_DOUBLE_EQ(popup->property("itemExtent").toDouble(), c.itemExtent);
        // Compared with a tolerance because 14 * 0.85 and the literal 11.9 need not be the same
        // double.
        EXPECT_NEAR(popup->property("detailSize").toDouble(), c.detailSize, 1e-9);
        // There is one suggestion in each case, so the height is one row plus a fixed 12: 32 + 12
        // = 44.
        EXPECT_DOUBLE_EQ(popup->height(), c.itemExtent + 12);
    }
}

TEST(CompletionPopup, KeepsTheHighlightInViewAndATapAccepts) {
    // Twenty rows of 32 make 640, far more than the maxHeight of 200, so the list has to scroll.
    // The comma after the last row is legal in a JavaScript array literal and adds no element.
    QByteArray items = "[";
    for (int i = 0; i < 20; ++i)
        items += "{label: \"key" + QByteArray::number(i) + "\", detail: \"\"},";
    items += "]";
    test::ViewHarness harness(QSize(600, 500));
    QQuickItem *root = harness.load(popupScene(items, 14, 400, 200));
    ASSERT_TRUE(root);
    QQuickItem *popup = child(root, "popup");
    auto *list = qvariant_cast<QQuickItem *>(popup->property("list"));
    ASSERT_TRUE(list);
    // Taken from the list itself, so the offset expected below holds however much of the popup's
    // height goes to its edges.
    const double viewport = list->height();
    // Below the last visible row: just enough to show it whole.
    popup->setProperty("selectedIndex", 15);
    ASSERT_TRUE(harness.waitFor([&] { return list->property("contentY").toDouble() > 0; }));
    // Row 15 ends at 16 * 32 = 512, and its bottom edge must meet the viewport's. The wait above
    // ends at any positive offset, so the list is expected to arrive in one step.
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), 16 * 32 - viewport);
    // Above the first visible row: to the top edge.
    popup->setProperty("selectedIndex", 2);
    ASSERT_TRUE(harness.waitFor([&] { return list->property("contentY").toDouble() == 2 * 32; }));
    // A tap on a row that is not highlighted accepts that row.
    const QPointF inRow = list->mapToScene(QPointF(20, 3 * 32 - list->property("contentY").toDouble() + 16));
    QTest::mouseClick(harness.window(), Qt::LeftButton, Qt::NoModifier, inRow.toPoint());
    EXPECT_EQ(root->property("accepted").toInt(), 3);
}

namespace {

class FindPanel : public ::testing::Test {
protected:
    // The library is shared by the whole process, so only the first test that finds it
    // uninitialised pays for the start.
    void SetUp() override {
        if (!isNimbrelLibInitialized())
            test::await(NimbrelLib::instance().init());
    }

    // Loads an EditorPage of the given width and returns once its find panel exists. `extra` is
    // pasted in as further QML properties; tests that need replacing pass a `save` handler through
    // it. Calling it again replaces the harness, so pointers taken from the previous scene must
    // not be kept.
    void open(int width, const QByteArray &extra) {
        harness = std::make_unique<test::ViewHarness>(QSize(width, 400));
        root = harness->load(R"(import QtQuick
import Veltrin.Editor
EditorPage {
    width: )" + QByteArray::number(width) +
                             R"(; height: 400
    title: "config"; initialText: "mode: rule\nlog-level: info\nmode: global\n"
    )" + extra + R"(
})");
        ASSERT_TRUE(root);
        state = qvariant_cast<EditorState *>(root->property("model"));
        // The document and its field may appear some event loop turns after loading, and the
        // search is started only when both are there.
        ASSERT_TRUE(harness->waitFor([&] { return state->hasDocument() && state->field(); }));
        state->search(false);
        ASSERT_TRUE(harness->waitFor([&] { return panel() != nullptr; }));
    }
    // Recognises the panel by its two properties, `hasMatches` and `counter`, not by an
    // objectName. It searches anew on each call and gives null while there is no panel, which is
    // what open() waits on.
    QQuickItem *panel() {
        for (QQuickItem *item : root->findChildren<QQuickItem *>())
            if (item->property("hasMatches").isValid() && item->property("counter").isValid())
                return item;
        return nullptr;
    }
    QString counter() { return panel()->property("counter").toString(); }
    bool actionable(const char *name) { return child(root, name)->property("actionable").toBool(); }

    // Owns the window and the scene; `root` and `state` are plain pointers that each open() sets
    // again.
    std::unique_ptr<test::ViewHarness> harness;
    QQuickItem *root = nullptr;
    EditorState *state = nullptr;
};

} // namespace

TEST_F(FindPanel, CounterAndButtonsFollowTheMatches) {
    open(800, R"(save: function(title, content) {})");
    // An empty query leaves the counter blank, which differs from a query that finds nothing and
    // shows "None".
    EXPECT_EQ(counter(), QString());
    EXPECT_FALSE(actionable("nextMatch"));
    EXPECT_FALSE(actionable("previousMatch"));
    state->setFindText(QStringLiteral("absent"));
    EXPECT_EQ(counter(), QStringLiteral("None"));
    EXPECT_FALSE(actionable("nextMatch"));
    EXPECT_FALSE(actionable("replaceOne"));
    EXPECT_FALSE(actionable("replaceAll"));
    // "log" occurs once in the text, in "log-level", hence 1/1; a single match is already enough
    // to enable stepping.
    state->setFindText(QStringLiteral("log"));
    EXPECT_EQ(counter(), QStringLiteral("1/1"));
    EXPECT_TRUE(actionable("nextMatch"));
    // Typed into the find field: Enter steps forward, Shift+Enter back.
    auto *field = qvariant_cast<QQuickItem *>(panel()->property("findField"));
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    // Emptied first, so that the typed letters make up the whole query.
    field->setProperty("text", QString());
    // A std::string is walked here because a loop over the bare literal would also send its
    // terminating zero as a key.
    for (char c : std::string("mode"))
        QTest::keyClick(harness->window(), c);
    EXPECT_EQ(state->findText(), QStringLiteral("mode"));
    // Only the total after the slash is fixed here. With two matches, one step must change the
    // counter and one step back must restore it, whichever match came first.
    ASSERT_EQ(counter().section(u'/', 1), QStringLiteral("2"));
    const QString first = counter();
    QTest::keyClick(harness->window(), Qt::Key_Return);
    EXPECT_NE(counter(), first);
    QTest::keyClick(harness->window(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(counter(), first);
    // Stepping must leave the focus in the find field, so Enter can be pressed repeatedly.
    EXPECT_TRUE(field->hasActiveFocus());
    // Replace mode shows the replace row; replacing changes the text.
    EXPECT_TRUE(child(root, "replaceToggle")->isVisible());
    state->toggleReplaceMode();
    QQuickItem *replaceAll = child(root, "replaceAll");
    // The width is awaited too, because the click below aims at the button's centre and needs it
    // laid out.
    ASSERT_TRUE(harness->waitFor([&] { return replaceAll->isVisible() && replaceAll->width() > 0; }));
    EXPECT_TRUE(actionable("replaceOne"));
    EXPECT_TRUE(actionable("replaceAll"));
    EXPECT_EQ(replaceAll->property("label").toString(), QStringLiteral("Replace all"));
    state->setReplaceText(QStringLiteral("MODE"));
    QTest::mouseClick(harness->window(), Qt::LeftButton, {},
                      replaceAll->mapToScene(QPointF(replaceAll->width() / 2, replaceAll->height() / 2)).toPoint());
    // Both "mode" keys change while the "log-level" line between them stays as it was.
    ASSERT_TRUE(harness->waitFor(
        [&] { return state->controller()->text() == QStringLiteral("MODE: rule\nlog-level: info\nMODE: global\n"); }));
}

TEST_F(FindPanel, WideFromFourHundredFortyPixels) {
    // The two widths sit on either side of the boundary, which pins it as inclusive: 440 is wide,
    // 439 is not. The panel spans the page in both.
    for (const auto &[width, wide] : {std::pair{440, true}, std::pair{439, false}}) {
        SCOPED_TRACE(width);
        open(width, R"(save: function(title, content) {})");
        EXPECT_EQ(panel()->width(), width);
        EXPECT_EQ(panel()->property("wide").toBool(), wide);
    }
}

TEST_F(FindPanel, ReadOnlyEditorOffersNoReplacing) {
    // With no `save` handler the page is read-only, so neither the toggle nor search(true) may
    // turn replace mode on.
    open(800, "");
    state->toggleReplaceMode();
    state->search(true);
    EXPECT_FALSE(state->replaceMode());
    EXPECT_FALSE(child(root, "replaceToggle")->isVisible());
    EXPECT_FALSE(child(root, "replaceAll")->isVisible());
}

// Moving the caret in the find field searches again from the editor's
// caret (the document's caret moved meanwhile) and goes to that match.
TEST_F(FindPanel, MovingTheCaretInTheFindFieldSearchesAgain) {
    open(800, R"(save: function(title, content) {})");
    state->setFindText(QStringLiteral("mode"));
    ASSERT_EQ(counter(), QStringLiteral("1/2"));
    // After the first line: the second match is the one at or after it.
    state->controller()->setSelection(quillet::Selection::collapsed(12));
    // Moving the document's caret alone does not search again; the counter changes only after the
    // key press in the find field.
    EXPECT_EQ(counter(), QStringLiteral("1/2"));
    auto *field = qvariant_cast<QQuickItem *>(panel()->property("findField"));
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    QTest::keyClick(harness->window(), Qt::Key_Left);
    EXPECT_EQ(counter(), QStringLiteral("2/2"));
    // The third line starts at 11 + 16 = 27. The caret ends up collapsed at the start of the match
    // and does not select it.
    EXPECT_EQ(state->controller()->selection(), quillet::Selection::collapsed(27));
}

// The options and the bar's buttons draw their own marks, take the
// keyboard focus in turn and name themselves in a tooltip on hover.
TEST_F(FindPanel, TogglesAndButtonsAreFocusableWithTooltipsAndTheirMarks) {
    open(800, R"(save: function(title, content) {})");
    state->setFindText(QStringLiteral("mode"));
    // Listed in tab order, because each control is reached by pressing Tab on the one before it; a
    // new control has to go in at its place in that order.
    const struct Case {
        const char *name;
        const char *glyph;
        const char *tooltip;
    } cases[] = {
        {"matchCase", "matchCase", "Match case"},
        {"regex", "regex", "Regex"},
        {"previousMatch", "chevronUp", "Previous match"},
        {"nextMatch", "chevronDown", "Next match"},
        {"replaceToggle", "swap", "Replace"},
        {"closeFind", "close", "Close"},
    };
    // Null for the first control, which therefore skips the Tab step.
    QQuickItem *previous = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QQuickItem *control = child(root, c.name);
        ASSERT_TRUE(control);
        EXPECT_TRUE(control->activeFocusOnTab());
        EXPECT_EQ(control->property("glyph").toString(), QString::fromLatin1(c.glyph));
        // Tab from the control before it lands here.
        if (previous) {
            previous->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(harness->window(), Qt::Key_Tab);
            EXPECT_TRUE(control->hasActiveFocus());
        }
        previous = control;
        QQuickItem *tip = nullptr;
        // The tooltip is found among the control's own descendants, by its `showing` property
        // together with the expected text, so a wrong text fails the lookup.
        for (QQuickItem *item : control->findChildren<QQuickItem *>())
            if (item->property("showing").isValid() && item->property("text").toString() == c.tooltip)
                tip = item;
        ASSERT_TRUE(tip);
        // From outside it onto it (a window's first move only places the
        // pointer).
        QTest::mouseMove(harness->window(), QPoint(2, 398));
        QTest::mouseMove(harness->window(),
                         control->mapToScene(QPointF(control->width() / 2, control->height() / 2)).toPoint());
        EXPECT_TRUE(harness->waitFor([&] { return tip->property("showing").toBool(); }));
    }
}
