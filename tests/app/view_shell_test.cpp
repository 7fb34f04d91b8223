// The application's side of the shell's views: a planted start-up error
// shows the init-failure screen, whose "Copy" puts the details on the
// clipboard and whose "Exit" disables the other actions; the disclaimer
// consent page answers by its buttons; the standard message dialog on the
// root navigator; only confirmed web links open; the entry dialogs give
// the text as typed or nothing; a batch's failures open their sheet.
#include "tests/support/async.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/app/init_failure.h"
#include "veltrin/app/view_shell.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/navigation/route.h"
#include "veltrin/shell/shell_clipboard.h"
#include "veltrin/ui/fonts.h"

#include <QClipboard>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QQuickItem>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <QtQml/qqmlextensionplugin.h>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

// Drives the application's dialogs and pages through a real window. A test starts a request, polls
// the item tree until a visible item with the expected object name appears, presses or types, and
// then checks the task's answer, a counter or the clipboard. The order matters: a task that waits
// for a button is awaited only after the press. The init-failure tests use a frame with its own
// window, while the others build a fresh navigator scene. Tests that open several dialogs wait for
// one to vanish before the next, because the dialogs share object names.
Q_IMPORT_QML_PLUGIN(Veltrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_GlassPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_NavigationPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_OverlaysPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_DockPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_BindPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ScaffoldPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_SheetsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ScrollingPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_Views_DashboardPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_Views_ProfilesPlugin)

namespace veltrin::test {
namespace {

// Searches depth first, so a match deep under an earlier sibling wins over a later sibling.
// `under` itself is never matched, and a hidden item with the right name is passed over. A null
// start gives null, which lets callers pass on the result of another lookup.
QQuickItem *findNamed(QQuickItem *under, const QString &name) {
    if (!under)
        return nullptr;
    for (QQuickItem *child : under->childItems()) {
        if (child->objectName() == name && child->isVisible())
            return child;
        if (QQuickItem *found = findNamed(child, name))
            return found;
    }
    return nullptr;
}

// Tests the condition before looking at the clock, so it runs at least once even with a zero
// timeout. The wait between polls runs the event loop, which is what lets animations, QML and
// pending tasks move on. A timeout returns false instead of failing, so each caller must check the
// result.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

void click(QQuickWindow *window, QQuickItem *item) {
    // A fatal assertion in a helper leaves only the helper: after a missing item the calling test
    // goes on without the press.
    ASSERT_TRUE(item);
    // The window takes scene coordinates, so the item's own centre is mapped first. An item of 80
    // by 30 placed at (100, 50) is pressed at (140, 65).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

std::exception_ptr plantedFailure() {
    try {
        // The error is really thrown and caught, because the description needs an exception
        // pointer with a live type and message. The pointer keeps the exception alive after the
        // handler ends.
        throw std::runtime_error("the settings store could not be opened");
    } catch (...) {
        return std::current_exception();
    }
}

TEST(InitFailure, APlantedStartupErrorShowsTheScreenAndCopyPutsTheDetailsOnTheClipboard) {
    const StartupFailure failure = describeStartupFailure(plantedFailure(), QStringLiteral("start-up"));
    EXPECT_TRUE(failure.error.contains("the settings store could not be opened"));
    EXPECT_TRUE(failure.stackTrace.startsWith("std::runtime_error"));
    int exits = 0;
    // The counter checks the exit code as well as the number of calls: one exit with code 0 gives
    // 1, a second would give 2, and any other code adds 100.
    InitFailureFrame frame(failure.error, failure.stackTrace,
                           {.clearData = {}, .exit = [&exits](int code) { exits += code == 0 ? 1 : 100; }});
    QQuickWindow *window = frame.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QQuickItem *root = window->contentItem();
    ASSERT_TRUE(waitUntil([&] { return findNamed(root, "copyButton") != nullptr; }));

    // Emptied first, so that text left from earlier cannot satisfy the wait below.
    QGuiApplication::clipboard()->clear();
    click(window, findNamed(root, "copyButton"));
    const QString expected = "=== ERROR ===\n" + failure.error + "\n\n=== STACK TRACE ===\n" + failure.stackTrace;
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == expected; }));
    // Looked up without waiting: the bar has to be shown by the time the clipboard holds the text.
    QQuickItem *snack = findNamed(root, "snackBar");
    ASSERT_TRUE(snack);
    EXPECT_EQ(snack->childItems().value(0)->property("text").toString(), "Copied successfully");

    // "Exit" disables "Clear data" and itself at once; "Copy" stays.
    QQuickItem *clear = findNamed(root, "clearButton");
    QQuickItem *exit = findNamed(root, "exitButton");
    QQuickItem *copy = findNamed(root, "copyButton");
    click(window, exit);
    // Nothing is waited for after the press, so the handler must run and the buttons must go dead
    // while the click itself is handled. A deferred exit would fail here.
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_FALSE(exit->isEnabled());
    EXPECT_TRUE(copy->isEnabled());
}

TEST(InitFailure, ClearDataAsksThenClearsAndExitsOrShowsTheFailure) {
    // Each round has its own frame and counters, so the failing round starts from a screen on
    // which nothing has been pressed.
    for (const bool fails : {false, true}) {
        int clears = 0;
        int exits = 0;
        InitFailureFrame frame("broken", "std::runtime_error",
                               {.clearData = [&clears, fails]() -> QCoro::Task<void> {
                                    // Counted before the throw, so both rounds can wait for one
                                    // call. The `co_return` makes this lambda a coroutine: the
                                    // exception is kept in the task and reaches whoever awaits it,
                                    // instead of leaving the call directly.
                                    ++clears;
                                    if (fails)
                                        throw std::runtime_error("disk is read-only");
                                    co_return;
                                },
                                .exit = [&exits](int) { ++exits; }});
        QQuickWindow *window = frame.window();
        ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window));
        QQuickItem *root = window->contentItem();
        ASSERT_TRUE(waitUntil([&] { return findNamed(root, "clearButton") != nullptr; }));
        click(window, findNamed(root, "clearButton"));
        // The confirmation first; nothing is cleared before it.
        ASSERT_TRUE(waitUntil([&] { return findNamed(root, "confirmButton") != nullptr; }));
        EXPECT_EQ(clears, 0);
        // Gives the confirmation time to come to rest, since the press goes to the position the
        // button has at that moment.
        QTest::qWait(300);
        click(window, findNamed(root, "confirmButton"));
        ASSERT_TRUE(waitUntil([&] { return clears == 1; }));
        if (!fails) {
            EXPECT_TRUE(waitUntil([&] { return exits == 1; }));
            continue;
        }
        // A failure leaves the screen usable with the message.
        QQuickItem *snack = nullptr;
        // The condition also stores the item it finds, so the checks below use the same bar that
        // ended the wait.
        ASSERT_TRUE(waitUntil([&] { return (snack = findNamed(root, "snackBar")) != nullptr; }));
        EXPECT_TRUE(snack->childItems().value(0)->property("text").toString().contains("disk is read-only"));
        EXPECT_TRUE(findNamed(root, "clearButton")->isEnabled());
        EXPECT_EQ(exits, 0);
    }
}

struct RootWindow {
    ViewHarness harness{QSize(900, 700)};
    QQuickItem *root = nullptr;
    RootWindow() {
        // The language is loaded before the scene, so the QML finds its English texts when it is
        // created.
        AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
        root = harness.load(R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Widgets
import Veltrin.Navigation
Item {
    width: 900; height: 700
    ViewScope.isMobile: false
    Navigator { anchors.fill: parent; root: true; initialPage: Component { Item {} } }
})");
        harness.window()->show();
        // A constructor cannot use the fatal assertions, which return from the function. A window
        // that is never exposed is therefore recorded as a failure while the test carries on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(harness.window()));
    }
    // Starts at the window's content item rather than at `root`, so the search is not limited to
    // the loaded scene.
    QQuickItem *shown(const char *name) const { return findNamed(harness.window()->contentItem(), name); }
};

TEST(DisclaimerConsent, AnswersByItsButtons) {
    struct Case {
        const char *button;
        bool accepted;
    };
    for (const Case &c : {Case{"agreeButton", true}, Case{"exitButton", false}}) {
        RootWindow scene;
        // The task is held, not awaited, while the page opens. Awaiting it here would wait for an
        // answer that only the press below can give.
        QCoro::Task<bool> asking = requestDisclaimerConsent(scene.harness.window());
        ASSERT_TRUE(waitUntil([&] { return scene.shown(c.button) && scene.shown("consentBar"); })) << c.button;
        // Let the page's fade in finish before pressing.
        QTest::qWait(300);
        click(scene.harness.window(), scene.shown(c.button));
        EXPECT_EQ(await(std::move(asking)), c.accepted) << c.button;
        EXPECT_TRUE(scene.harness.takeWarnings().isEmpty());
    }
}

// The consent text as it is drawn with the platform's interface font: the
// curly quotes around "I agree" are set in the Latin family of the words
// beside them, not in a CJK fallback (which draws them full-width).
TEST(DisclaimerConsent, LatinQuotesAreSetInTheLatinFamily) {
    RootWindow scene;
    QCoro::Task<bool> asking = requestDisclaimerConsent(scene.harness.window());
    ASSERT_TRUE(waitUntil([&] { return scene.shown("disclaimerIntroText") && scene.shown("exitButton"); }));
    QTest::qWait(300);
    QQuickItem *intro = scene.shown("disclaimerIntroText");
    const QString text = intro->property("text").toString();
    ASSERT_TRUE(text.contains(u'\u201C') && text.contains(u'\u201D')) << text.toStdString();
    QStringList cjk;
    for (const HanVariant variant :
         {HanVariant::simplified, HanVariant::traditional, HanVariant::japanese, HanVariant::korean})
        cjk += cjkFamilies(variant);
    // The item's font names the families asked for, not the ones used. Laying the same text out
    // again yields glyph runs that carry the font picked for each stretch, fallbacks included.
    // Line breaks on the page play no part in this.
    QTextLayout layout(text, intro->property("font").value<QFont>());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun &run : layout.glyphRuns())
        families.append(run.rawFont().familyName());
    // Without any glyph run the loop below would check nothing and pass.
    ASSERT_FALSE(families.isEmpty());
    for (const QString &family : families)
        EXPECT_FALSE(cjk.contains(family)) << families.join(", ").toStdString();

    // The picture is compared only when the scene is not drawn by the software renderer; the
    // family check above holds for both.
    if (!scene.harness.softwareRendering()) {
        QQuickItem *tile = scene.shown("disclaimerIntro");
        const qreal ratio = scene.harness.window()->devicePixelRatio();
        const QRectF area = tile->mapRectToScene(QRectF(0, 0, tile->width(), tile->height()));
        const QImage frame = scene.harness.grab();
        // The tile's area is in logical units and the grabbed frame in device pixels. At a ratio
        // of 1.5, a tile at (20, 40) of 200 by 100 is cut out at (30, 60) with 300 by 150.
        const QRect pixels(QPointF(area.topLeft() * ratio).toPoint(), QSizeF(area.size() * ratio).toSize());
        EXPECT_TRUE(matchesGoldenIn(testPath(ORBELITH_APP_GOLDEN), frame.copy(pixels), "disclaimer-intro", 8));
    }
    click(scene.harness.window(), scene.shown("exitButton"));
    EXPECT_FALSE(await(std::move(asking)));
    EXPECT_TRUE(scene.harness.takeWarnings().isEmpty());
}

TEST(ViewDialogs, TheMessageDialogOnTheRootNavigatorGivesTheAnswer) {
    RootWindow scene;
    ViewDialogPresenter presenter(scene.harness.window(), nullptr);
    QCoro::Task<bool> asking = presenter.showMessage("Delete it?", "Profiles", "Delete", QStringLiteral("Keep"));
    ASSERT_TRUE(waitUntil([&] { return scene.shown("confirmButton") && scene.shown("cancelButton"); }));
    QTest::qWait(300);
    EXPECT_EQ(scene.shown("cancelButton")->property("text").toString(), "Keep");
    click(scene.harness.window(), scene.shown("confirmButton"));
    EXPECT_TRUE(await(std::move(asking)));
    // The alert below uses the same button name, so the old dialog must be gone or the next wait
    // would find its button.
    ASSERT_TRUE(waitUntil([&] { return !scene.shown("confirmButton"); }));

    // An alert has only the confirm button.
    QCoro::Task<void> alert = presenter.showAlert("Done", std::nullopt, true);
    ASSERT_TRUE(waitUntil([&] { return scene.shown("confirmButton") != nullptr; }));
    EXPECT_FALSE(scene.shown("cancelButton"));
    QTest::qWait(300);
    click(scene.harness.window(), scene.shown("confirmButton"));
    await(std::move(alert));
    ASSERT_TRUE(waitUntil([&] { return !scene.shown("confirmButton"); }));

    // A link that is not on the web asks nothing and opens nothing.
    presenter.openUrl("file:///etc/passwd");
    presenter.openUrl("javascript:alert(1)");
    // Absence cannot be polled for, so a question that was going to appear is given a moment to do
    // so.
    QTest::qWait(100);
    EXPECT_FALSE(scene.shown("confirmButton"));
    EXPECT_TRUE(scene.harness.takeWarnings().isEmpty());
}

// Waits until the route under `item` stands still (its entrance done).
bool settled(QQuickItem *item) {
    return waitUntil([item] {
        navigation::Route *route = navigation::Navigator::routeOf(item);
        // An item without a route, or a route without an animation, counts as not settled, so such
        // an item runs into the timeout and gives false.
        return route && route->animation() && !route->animation()->isRunning();
    });
}

void type(RootWindow &scene, const char *field, const QString &text) {
    QQuickItem *input = scene.shown(field);
    ASSERT_TRUE(input);
    // Some fields wrap their editor and offer it as `input`; the focus must go to that inner item
    // for the keys to arrive. A field without the property is used directly. Characters outside
    // Latin-1 become a null character in the loop below, so `text` has to stay within that set.
    if (QQuickItem *inner = input->property("input").value<QQuickItem *>())
        input = inner;
    input->forceActiveFocus();
    for (const QChar c : text)
        QTest::keyClick(scene.harness.window(), c.toLatin1());
}

TEST(ViewDialogs, EntryDialogsGiveTheTextAsTypedOrNothing) {
    RootWindow scene;
    ViewDialogPresenter presenter(scene.harness.window(), nullptr);

    // An address: refused until it is a web URL, then given exactly as typed.
    QCoro::Task<std::optional<QString>> url = presenter.showUrlInput("Import", QString());
    ASSERT_TRUE(waitUntil([&] { return scene.shown("inputField") != nullptr; }))
        << scene.harness.takeWarnings().join("\n").toStdString();
    ASSERT_TRUE(settled(scene.shown("inputField")));
    type(scene, "inputField", "  ");
    click(scene.harness.window(), scene.shown("dialogSubmit"));
    // Submitting pops at once when valid; a field of spaces is no address.
    EXPECT_FALSE(url.isReady());
    EXPECT_EQ(scene.shown("inputField")->property("invalid").toBool(), true);
    // Drops the two spaces, which would otherwise stand before the address and break the exact
    // comparison. The capitals in the scheme and host show that the text is not normalised.
    scene.shown("inputField")->setProperty("text", QString());
    type(scene, "inputField", "FTP://Files.example.com/A.yaml");
    click(scene.harness.window(), scene.shown("dialogSubmit"));
    ASSERT_TRUE(waitUntil([&] { return url.isReady(); }));
    EXPECT_EQ(await(std::move(url)), std::optional<QString>("FTP://Files.example.com/A.yaml"));
    ASSERT_TRUE(waitUntil([&] { return !scene.shown("inputField"); }));

    // The secret key is hidden while typed; "Cancel" gives nothing.
    QCoro::Task<std::optional<QString>> key = presenter.showAgeSecretKeyInput();
    ASSERT_TRUE(waitUntil([&] { return scene.shown("secretField") != nullptr; }));
    ASSERT_TRUE(settled(scene.shown("secretField")));
    // The echo mode belongs to the inner editor, not to the field around it.
    QQuickItem *secret = scene.shown("secretField")->property("input").value<QQuickItem *>();
    ASSERT_TRUE(secret);
    EXPECT_EQ(secret->property("echoMode").toInt(), 2); // TextInput.Password
    click(scene.harness.window(), scene.shown("dialogCancel"));
    ASSERT_TRUE(waitUntil([&] { return key.isReady(); }));
    EXPECT_EQ(await(std::move(key)), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !scene.shown("secretField"); }));
    EXPECT_TRUE(scene.harness.takeWarnings().isEmpty());
}

TEST(ViewDialogs, TheFailureDetailsSheetGroupsByMessageAndItsTextsCopy) {
    RootWindow scene;
    ViewDialogPresenter presenter(scene.harness.window(), nullptr);
    // Eight times 37 characters gives 296, far more than a row can show on one line.
    const QString longLabel = QString("A subscription with a very long name ").repeated(8);
    presenter.showFailureList(
        {{"Work", "timed out"}, {"Home", "HTTP 404"}, {"Spare", "timed out"}, {longLabel, "HTTP 404"}});
    ASSERT_TRUE(waitUntil([&] { return scene.shown("failureList") != nullptr; }));
    QQuickItem *list = scene.shown("failureList");
    ASSERT_TRUE(settled(list));

    QList<QQuickItem *> groups;
    // Does not look inside a group once it is found, and unlike findNamed it also takes hidden
    // items. It is a std::function because the lambda has to call itself.
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *at) {
        for (QQuickItem *child : at->childItems()) {
            if (child->objectName() == "failureGroup")
                groups.append(child);
            else
                collect(child);
        }
    };
    collect(list);
    // Four failures with two distinct messages give two groups, in the order the messages first
    // occur: "timed out" with Work and Spare, then "HTTP 404" with Home and the long label.
    ASSERT_EQ(groups.size(), 2);
    auto texts = [](QQuickItem *group, const char *name) {
        QStringList found;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
            for (QQuickItem *child : at->childItems()) {
                // A label row keeps its text in `title`, a message in `text`. Parents are visited
                // before children and siblings in order, so the list follows the item tree.
                if (child->objectName() == name)
                    found.append(child->property(QByteArray(name) == "failureLabel" ? "title" : "text").toString());
                walk(child);
            }
        };
        walk(group);
        return found;
    };
    EXPECT_EQ(texts(groups[0], "failureLabel"), QStringList({"Work", "Spare"}));
    EXPECT_EQ(texts(groups[0], "failureMessage"), QStringList({"timed out"}));
    EXPECT_EQ(texts(groups[1], "failureLabel"), QStringList({"Home", longLabel}));
    // A label its line cuts shows whole on hover (after the tip's delay,
    // and it stays); a short one does not.
    QList<QQuickItem *> rows;
    std::function<void(QQuickItem *)> rowsOf = [&](QQuickItem *at) {
        for (QQuickItem *child : at->childItems()) {
            if (child->objectName() == "failureLabel")
                rows.append(child);
            rowsOf(child);
        }
    };
    rowsOf(groups[1]);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows[0]->property("cut").toBool());
    ASSERT_TRUE(rows[1]->property("cut").toBool());
    // The tip is sought among the row's QObject children, because it is still hidden and the
    // search by visible items would skip it.
    QQuickItem *tip = rows[1]->findChild<QQuickItem *>("labelTip");
    ASSERT_TRUE(tip);
    QTest::mouseMove(scene.harness.window(), rows[1]->mapToScene(QPointF(40, rows[1]->height() / 2)).toPoint());
    // Full opacity is part of the condition, as the tip may already count as visible while it
    // fades in.
    EXPECT_TRUE(waitUntil([&] { return tip->isVisible() && tip->opacity() == 1; }));
    EXPECT_EQ(tip->property("text").toString(), longLabel);

    // A message is selectable text: selected and copied, it is on the
    // clipboard.
    QQuickItem *message = findNamed(groups[1], "failureMessage");
    ASSERT_TRUE(message);
    QGuiApplication::clipboard()->clear();
    // The press comes before the selection: it gives the text the focus that the copy keys need,
    // and a press afterwards could drop what was selected.
    click(scene.harness.window(), message);
    QMetaObject::invokeMethod(message, "selectAll");
    QTest::keySequence(scene.harness.window(), QKeySequence::Copy);
    EXPECT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->text() == "HTTP 404"; }));
    EXPECT_TRUE(scene.harness.takeWarnings().isEmpty());
}

} // namespace
} // namespace veltrin::test
