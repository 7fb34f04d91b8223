// The custom-profile issue pieces in a real window over a state container:
// the banner (none without an issue, one issue without a bullet, several
// as bulleted lines, the language followed), the pinned banner that stays
// at the top of a scrolling list, the info button and the "Can't save"
// alert that each show their message, and a filter on one monospaced line.
#include "state_view_fixture.h"
#include "veltrin/kit/motion.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/profiles/custom_issue.h"

#include <QQmlProperty>
#include <QTest>
#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

// The root item carries what the tests exchange with the scene: they write issues, which feeds
// both banners and the button, and read closed, which turns true once the alert opened by
// blocked() reports that it has finished. The 60 rows of 32 make 1920 of content in a list 240
// high, which leaves ample room to scroll.
const QByteArray kIssues = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Forms
Item {
    id: scene
    width: 360; height: 480
    ViewScope.isMobile: false
    property var issues: null
    property bool closed: false
    Navigator { anchors.fill: parent; root: true; pageColor: Theme.page
        initialPage: Component { Item {
            id: page
            objectName: "page"
            function blocked(text) {
                CustomIssueAlerts.showSaveBlocked(page, text).finished.connect(() => scene.closed = true);
            }
            Column {
                x: 16; y: 16; width: 328; spacing: 8
                CustomIssuesBanner { width: parent.width; issues: scene.issues }
                CustomIssueButton { issues: scene.issues }
                FilterRegexText { width: 120; text: "^(HK|Hong Kong).*`.*(US|United States)$" }
            }
            ListView {
                objectName: "list"
                y: 240; width: 360; height: 240
                model: 60
                headerPositioning: ListView.OverlayHeader
                header: SliverCustomIssuesBanner { width: 360; issues: scene.issues }
                delegate: Text { required property int index; height: 32; text: "row " + index }
            }
        } }
    }
}
)";

// Each test calls open() first, then give() if it needs issues; until then the scene's issues stay
// null.
class CustomIssuesView : public StateViewFixture {
protected:
    void SetUp() override {
        StateViewFixture::SetUp();
        AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
        kit::Motion::instance()->setReduced(true);
    }
    // Reduced motion and the loaded language are shared by the whole process. The banner test ends
    // in French, so without the reload a suite run later could start in that language.
    void TearDown() override {
        kit::Motion::instance()->setReduced(false);
        AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
        StateViewFixture::TearDown();
    }
    // Stops at the first step that fails, so the window is not touched when the scene did not
    // load. The final wait is for the navigator's initial page, which holds the items the tests
    // look up.
    bool open() {
        if (!load(kIssues, QSize(360, 480)))
            return false;
        harness->window()->show();
        return QTest::qWaitForWindowExposed(harness->window()) && settles([&] { return named("page"); });
    }
    // Sets the list on the root item and runs pending events before returning, so callers can read
    // the banner text straight away.
    void give(const QList<CustomIssue> &issues) {
        view->setProperty("issues", QVariant::fromValue(issues));
        QCoreApplication::processEvents();
    }
    QQuickItem *named(const char *name) const { return itemNamed(name); }
    QString bannerText() const { return named("customIssuesBanner")->property("text").toString(); }
    // Clicks the middle of the item through real window coordinates. A null item fails the test
    // but only leaves this helper; the caller runs on.
    void click(QQuickItem *item) {
        ASSERT_NE(item, nullptr);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(harness->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
};

TEST_F(CustomIssuesView, TheBannersShowTheJoinedMessageOrNothing) {
    ASSERT_TRUE(open());
    give({});
    QQuickItem *banner = view->findChild<QQuickItem *>(QStringLiteral("customIssuesBanner"));
    QQuickItem *sliver = view->findChild<QQuickItem *>(QStringLiteral("sliverCustomIssuesBanner"));
    ASSERT_TRUE(banner && sliver);
    EXPECT_EQ(banner->property("text").toString(), QString());
    EXPECT_DOUBLE_EQ(banner->height(), 0);
    EXPECT_DOUBLE_EQ(sliver->height(), 0);

    give({MissingTargetIssue{QStringLiteral("Nowhere")}});
    EXPECT_EQ(bannerText(), QStringLiteral("Nowhere is an invalid policy"));
    // Heights are polled while the text above is read at once. The pinned banner must end up
    // taller than the plain one for the same message.
    EXPECT_TRUE(settles([&] { return banner->height() > 0 && sliver->height() > banner->height(); }));

    // Two issues give two bulleted lines in the order of the list, and the loop's names are joined
    // into one path.
    give({GroupLoopIssue{{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}}, EmptyNameIssue{}});
    EXPECT_EQ(bannerText(), QStringLiteral("• Proxy groups reference each other in a loop: A › B › C\n"
                                           "• The name is empty"));
    EXPECT_EQ(named("customIssueButton")->property("message").toString(), bannerText());

    // The texts follow the language.
    AppLocalizations::load(l10n::AppLocale(QStringLiteral("fr")));
    // No new issues are given here: the same list must be worded again after the language changes.
    // The check is that the English sentence has gone, so it does not depend on the French
    // wording.
    EXPECT_TRUE(settles([&] { return !bannerText().contains(QStringLiteral("The name is empty")); }));
    EXPECT_TRUE(bannerText().startsWith(QStringLiteral("• ")));

    // The pinned banner stays at the top of the list while the rows scroll.
    QQuickItem *list = named("list");
    list->setProperty("contentY", 600);
    QCoreApplication::processEvents();
    // Mapped into the list's own coordinates, the header must sit within half a pixel of the top
    // although the content has moved by 600.
    EXPECT_NEAR(sliver->mapToItem(list, QPointF(0, 0)).y(), 0, 0.5);
    EXPECT_EQ(controlsWithoutRoleOrName(), QStringList());
}

TEST_F(CustomIssuesView, TheInfoButtonAndTheSaveAlertShowTheirMessage) {
    ASSERT_TRUE(open());
    give({MissingDialerIssue{QStringLiteral("relay")}});
    click(named("customIssueButton"));
    ASSERT_TRUE(settles([&] { return named("message") != nullptr; }));
    EXPECT_EQ(textOf("message"), QStringLiteral("The dialer proxy relay does not exist"));
    click(named("confirm"));
    // The next alert also shows an item named "message", so the first one must be gone or the wait
    // below would be met by the old dialog.
    ASSERT_TRUE(settles([&] { return named("message") == nullptr; }));

    // A function declared in QML without parameter types takes QVariant arguments, hence the
    // wrapped string.
    QMetaObject::invokeMethod(named("page"), "blocked", Q_ARG(QVariant, QStringLiteral("The name is empty")));
    ASSERT_TRUE(settles([&] { return named("message") != nullptr; }));
    EXPECT_EQ(textOf("message"), QStringLiteral("The name is empty"));
    QQuickItem *dialog = named("message");
    // The title belongs to some ancestor of the message item, so this climbs until one has such a
    // property. Running out of parents leaves null, which the assertion catches before the title
    // is read.
    while (dialog && dialog->metaObject()->indexOfProperty("title") < 0)
        dialog = dialog->parentItem();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Can't save"));
    // Showing the alert must not count as finishing it; the flag may turn true only after the
    // confirm click.
    EXPECT_FALSE(view->property("closed").toBool());
    click(named("confirm"));
    EXPECT_TRUE(settles([&] { return view->property("closed").toBool(); }));
}

TEST_F(CustomIssuesView, AFilterStandsOnOneMonospacedLine) {
    ASSERT_TRUE(open());
    QQuickItem *text = named("filterRegexText");
    ASSERT_TRUE(text);
    // The pattern is too long for the width of 120, so one line together with truncated shows that
    // it is cut short and not wrapped.
    EXPECT_EQ(text->property("lineCount").toInt(), 1);
    EXPECT_TRUE(text->property("truncated").toBool());
    EXPECT_EQ(text->property("font").value<QFont>().family(), QStringLiteral("JetBrainsMono"));
}

} // namespace
} // namespace veltrin::test
