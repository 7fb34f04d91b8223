// The one-field dialog on its alert route: the typed text through the
// awaited task (not trimmed), none when cancelled, the reset value, an
// invalid entry that never closes, the length cap and formatters, the
// secret field's eye; the limited formatter list.
#include "tests/support/view/accessibility.h"
#include "tests/support/view/clock_scene.h"
#include "veltrin/navigation/alert_route.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/overlays/input_limits.h"
#include "veltrin/ui/scope.h"

#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::navigation;

namespace {

// The dialog is declared without properties: the title, value, limits and the rest come from the
// map that a test hands to InputScene. The page is an empty Item that serves as the context for
// opening the dialog.
const QByteArray kInputScene = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Glass
import Veltrin.Navigation
import Veltrin.Overlays
LiquidGlassHost {
    width: 420; height: 360
    LiquidGlassScope.enabled: false
    Navigator { objectName: "nav"; anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component { Item { } } }
    property Component dialog: Component { InputDialog { } }
}
)";

// Two fields, because an invalid value is itself a result: done tells a cancelled dialog from one
// that is still open.
struct Outcome {
    bool done = false;
    QVariant value;
};

// The properties are taken by value, so the coroutine's frame keeps its own copy while it is
// suspended. The outcome is a bare pointer and has to live until the dialog is answered.
QCoro::Task<> ask(QQuickItem *context, QQmlComponent *dialog, QVariantMap properties, Outcome *out) {
    QCoro::Task<QVariant> shown = floatingDialog(context, dialog, properties);
    const QVariant value = co_await shown;
    out->value = value;
    out->done = true;
}

// Opens the dialog in its constructor and holds the outcome the coroutine writes to, so the scene
// must outlive the answer and must not be copied or moved while the dialog is open.
struct InputScene : test::ClockScene {
    Navigator *navigator = nullptr;
    Outcome out;
    explicit InputScene(const QVariantMap &properties) : ClockScene(QSize(420, 360), kInputScene) {
        navigator = item<Navigator>("nav");
        // On a failed load the navigator stays null and no dialog is opened. The tests assert the
        // navigator first, because find() and the helpers built on it dereference it.
        if (!navigator) {
            return;
        }
        // The returned task is dropped on purpose: a QCoro task starts at the call and goes on
        // after its handle is gone, so the result reaches the outcome without anybody awaiting it
        // here.
        ask(navigator->current()->content(), root->property("dialog").value<QQmlComponent *>(), properties, &out);
        // Runs the test clock past the opening, so that clicks meet the dialog in its final place.
        runTo(now + 0.6);
    }
    // Searches the current route's content, which is the dialog while it is open and the empty
    // page afterwards. A name from a closed dialog therefore gives null and not a stale item.
    QQuickItem *find(const char *name) const {
        return navigator->current() && navigator->current()->content()
                   ? navigator->current()->content()->findChild<QQuickItem *>(QString::fromLatin1(name))
                   : nullptr;
    }
    // A failed ASSERT leaves this helper and not the calling test, which is marked as failed but
    // runs on. The same holds for type().
    void click(const char *name) {
        QQuickItem *it = find(name);
        ASSERT_TRUE(it) << name;
        QTest::mouseClick(harness.window(), Qt::LeftButton, Qt::NoModifier,
                          it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint());
        runTo(now + 0.1);
    }
    // Sends the text as separate key presses, so formatters and limits see it grow one character
    // at a time. The characters must be in Latin-1; others turn into a null character.
    void type(const QString &text) {
        QQuickItem *field = find("inputField");
        ASSERT_TRUE(field);
        field->forceActiveFocus();
        for (const QChar c : text) {
            QTest::keyClick(harness.window(), c.toLatin1());
        }
    }
    // False means that the wait ran out with the dialog still unanswered.
    bool settle() {
        return harness.waitFor([&] { return out.done; });
    }
};

TEST(InputDialog, SubmitReturnsTheTextAsTypedAndCancelReturnsNone) {
    {
        InputScene s({{QStringLiteral("title"), QStringLiteral("Name")}, {QStringLiteral("value"), QString()}});
        ASSERT_TRUE(s.navigator);
        // Two spaces on either side would be lost if the result were trimmed.
        s.type(QStringLiteral("  home  "));
        s.click("dialogSubmit");
        ASSERT_TRUE(s.settle());
        EXPECT_EQ(s.out.value.toString(), QStringLiteral("  home  "));
    }
    {
        InputScene s(
            {{QStringLiteral("title"), QStringLiteral("Name")}, {QStringLiteral("value"), QStringLiteral("a")}});
        ASSERT_TRUE(s.navigator);
        s.click("dialogCancel");
        ASSERT_TRUE(s.settle());
        // The validity is checked and not the text, since an empty string submitted by the user
        // would read the same through toString().
        EXPECT_FALSE(s.out.value.isValid());
    }
}

TEST(InputDialog, ResetFollowsTheTextAndReturnsTheResetValueUnvalidated) {
    // The value starts equal to the reset value, so there is nothing to reset and the button reads
    // Cancel. One typed character makes them differ and the same button becomes Reset; its click
    // then returns 24, not the edited text.
    InputScene s({{QStringLiteral("title"), QStringLiteral("Interval")},
                  {QStringLiteral("value"), QStringLiteral("24")},
                  {QStringLiteral("resetValue"), QStringLiteral("24")}});
    ASSERT_TRUE(s.navigator);
    QQuickItem *cancel = s.find("dialogCancel");
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->property("text").toString(), QStringLiteral("Cancel"));
    s.type(QStringLiteral("x"));
    EXPECT_EQ(cancel->property("text").toString(), QStringLiteral("Reset"));
    s.click("dialogCancel");
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(s.out.value.toString(), QStringLiteral("24"));
}

TEST(InputDialog, AnInvalidEntryNeverClosesAndTheLengthIsCapped) {
    InputScene s({{QStringLiteral("title"), QStringLiteral("Name")},
                  {QStringLiteral("value"), QString()},
                  {QStringLiteral("maxLength"), 5},
                  {QStringLiteral("inputFormatters"),
                   QVariantList{QVariantMap{{QStringLiteral("kind"), QStringLiteral("digitsOnly")}}}}});
    ASSERT_TRUE(s.navigator);
    QQuickItem *field = s.find("inputField");
    ASSERT_TRUE(field);
    // The letter is dropped by the formatter and takes no place in the limit: 1, 2, 3, 4 and 5
    // fill the five places, and the 6 and 7 are refused.
    s.type(QStringLiteral("12a34567"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("12345"));
    // A validator that refuses: the submit does nothing and the message shows.
    QQuickItem *dialog = s.navigator->current()->content();
    ASSERT_TRUE(dialog);
    // The validator returns a message to refuse and undefined to accept. The five digits in the
    // field are fewer than nine, so it refuses them.
    QJSValue refuse = s.harness.engine().evaluate(
        QStringLiteral("(function (t) { return t.length < 9 ? 'Too short' : undefined; })"));
    dialog->setProperty("validator", QVariant::fromValue(refuse));
    s.click("dialogSubmit");
    // Extra time in which a dialog that wrongly closed would have delivered its result.
    s.runTo(s.now + 0.2);
    EXPECT_FALSE(s.out.done);
    EXPECT_EQ(dialog->property("errorText").toString(), QStringLiteral("Too short"));
}

TEST(InputDialog, SelectAllFocusesTheFieldAndTypingReplacesTheText) {
    InputScene s({{QStringLiteral("title"), QStringLiteral("Name")},
                  {QStringLiteral("value"), QStringLiteral("old name")},
                  {QStringLiteral("selectAll"), true}});
    ASSERT_TRUE(s.navigator);
    QQuickItem *field = s.find("inputField");
    ASSERT_TRUE(field);
    // Nothing has clicked or focused the field so far; the focus has to come from the dialog's
    // opening.
    EXPECT_TRUE(field->hasActiveFocus());
    // The keys are sent directly because type() forces the focus, which would hide a field that
    // did not get it by itself. Had the old text not been selected, the result would still contain
    // it.
    for (const char c : QByteArray("new")) {
        if (c) {
            QTest::keyClick(s.harness.window(), c);
        }
    }
    s.click("dialogSubmit");
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(s.out.value.toString(), QStringLiteral("new"));
}

TEST(InputDialog, TheSecretFieldShowsDotsUntilTheEyeIsPressed) {
    InputScene s({{QStringLiteral("title"), QStringLiteral("Key")},
                  {QStringLiteral("value"), QStringLiteral("s3cret")},
                  {QStringLiteral("obscureText"), true}});
    ASSERT_TRUE(s.navigator);
    QQuickItem *secret = s.find("secretField");
    QQuickItem *eye = s.find("secretToggle");
    ASSERT_TRUE(secret && eye);
    EXPECT_TRUE(secret->property("obscured").toBool());
    s.click("secretToggle");
    EXPECT_FALSE(secret->property("obscured").toBool());
    // Submitting after the toggle shows that the result is the real text, whichever way the field
    // displays it.
    s.click("dialogSubmit");
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(s.out.value.toString(), QStringLiteral("s3cret"));
}

TEST(InputDialog, FieldsGrowWithTheirTextAndTheEyeIsAButtonTabReaches) {
    const QString longText =
        QStringLiteral("a long value that cannot fit on one line of the dialog's field, ").repeated(3);
    {
        InputScene s(
            {{QStringLiteral("title"), QStringLiteral("URL")}, {QStringLiteral("value"), QStringLiteral("x")}});
        ASSERT_TRUE(s.navigator);
        QQuickItem *field = s.find("inputField");
        ASSERT_TRUE(field);
        // The height of a field with one line, its padding included, is the measure for the check
        // below.
        const double oneLine = field->height();
        field->setProperty("text", longText);
        s.runTo(s.now + 0.1);
        // The 24 is the padding above and below, 12 each, so the bracket is the height of one line
        // of text. With a 20 px line the field starts at 44 and has to exceed 2.5 * 20 + 24 = 74,
        // which takes at least three lines.
        EXPECT_GT(field->height(), 2.5 * (oneLine - 24) + 24);
    }
    InputScene s({{QStringLiteral("title"), QStringLiteral("Key")},
                  {QStringLiteral("value"), longText},
                  {QStringLiteral("obscureText"), true}});
    ASSERT_TRUE(s.navigator);
    QQuickItem *secret = s.find("secretField");
    QQuickItem *hidden = s.find("secretInput");
    QQuickItem *eye = s.find("secretToggle");
    ASSERT_TRUE(secret && hidden && eye);
    // The obscured input already holds the long text but stays on one line, so its height can
    // serve as the one-line measure.
    const double oneLine = hidden->height();
    EXPECT_TRUE(test::everyControlNamedIn(s.harness.window()->contentItem()));
    EXPECT_EQ(eye->property("text").toString(), QStringLiteral("Show password"));
    EXPECT_EQ(eye->property("contentItem").value<QObject *>()->property("glyph").toString(), QStringLiteral("eye"));
    // Tab goes from the text to the eye; Space shows the text, which wraps.
    hidden->forceActiveFocus();
    QTest::keyClick(s.harness.window(), Qt::Key_Tab);
    EXPECT_EQ(s.harness.window()->activeFocusItem(), eye);
    QTest::keyClick(s.harness.window(), Qt::Key_Space);
    s.runTo(s.now + 0.1);
    EXPECT_FALSE(secret->property("obscured").toBool());
    EXPECT_EQ(eye->property("text").toString(), QStringLiteral("Hide password"));
    EXPECT_EQ(eye->property("contentItem").value<QObject *>()->property("glyph").toString(), QStringLiteral("eyeOff"));
    // Once shown, the same text has to wrap to three lines or more, by the same sum as above.
    EXPECT_GT(secret->height(), 2.5 * (oneLine - 24) + 24);
    // Showing the text must not lose or alter any of it.
    EXPECT_EQ(secret->property("text").toString(), longText);
}

TEST(FilledInputTheme, FieldsBelowTakeItsLookAndTheDialogsOneElsewhere) {
    // The theme properties are attached to the inner Item and reach the field declared inside it.
    // The plain field is a sibling of that Item, so it shows that the settings do not leak
    // upwards.
    test::ClockScene s(QSize(300, 200), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Overlays
Item {
    width: 300; height: 200
    FormTextArea { objectName: "plain"; width: 200 }
    Item { y: 100
        FilledInputTheme.borderRadius: 1000
        FilledInputTheme.horizontalPadding: 16
        FilledInputTheme.verticalPadding: 12
        FilledInputTheme.fillColor: "#336699"
        FormTextInput { objectName: "themed"; width: 200 } }
}
)");
    ASSERT_TRUE(s.root);
    struct Case {
        const char *field;
        double radius;
        double padding;
        QColor fill;
    };
    // The plain case lists the default look. The themed radius is expected as the raw 1000,
    // because the property is read here and not the rounding finally drawn.
    for (const Case &c : {Case{"plain", 24, 10, s.theme.surfaceColor(int(SurfaceScope::Card))},
                          Case{"themed", 1000, 16, QColor(QStringLiteral("#336699"))}}) {
        QQuickItem *field = s.item(c.field);
        ASSERT_TRUE(field) << c.field;
        QObject *background = field->property("background").value<QObject *>();
        ASSERT_TRUE(background);
        EXPECT_DOUBLE_EQ(background->property("radius").toDouble(), c.radius) << c.field;
        EXPECT_DOUBLE_EQ(field->property("leftPadding").toDouble(), c.padding) << c.field;
        // Both fields expect 12: it is the default and also the value the theme sets.
        EXPECT_DOUBLE_EQ(field->property("topPadding").toDouble(), 12) << c.field;
        EXPECT_EQ(background->property("color").value<QColor>(), c.fill) << c.field;
    }
}

TEST(InputLimits, TheLengthLimitGoesAfterTheGivenFormatters) {
    // Neither formatters nor a limit gives no list at all, which is different from an empty one.
    EXPECT_FALSE(overlays::limitedFormatters(std::nullopt, std::nullopt).has_value());
    const auto one = overlays::limitedFormatters(std::nullopt, 10);
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1);
    EXPECT_EQ(one->first().kind(), TextInputFormatter::Kind::lengthLimit);
    // The order matters for text that arrives in one piece: cutting 12a34567 to five characters
    // first leaves 12a34 and then 1234, while dropping the letter first leaves 12345.
    const auto two = overlays::limitedFormatters(QList<TextInputFormatter>{TextInputFormatter::digitsOnly()}, 32);
    ASSERT_EQ(two->size(), 2);
    EXPECT_EQ(two->first().kind(), TextInputFormatter::Kind::digitsOnly);
    EXPECT_EQ(two->last().maxLength(), 32);
}

} // namespace
