/*
 * Exercises the tray plugin from both ends: the client that encodes a description and sends it
 * over the "tray" method channel, and the host that decodes it into a Qt menu and icon. Most tests
 * put a RecordingNative in the host's place, check which calls go out, and feed selections back
 * through invokeFromNative. The host tests send a show message to a real TrayHost and look at its
 * actions and icon. The client behind tray() is one shared object that remembers what it last
 * showed, so the fixture hides it before each test.
 */
#include "plugins/tray/host/tray_host.h"
#include "plugins/tray/tray.h"

#include "tests/support/async.h"
#include "tests/support/channel/recording_native.h"
#include "tests/support/test_paths.h"

#include <QAction>
#include <QActionGroup>
#include <gtest/gtest.h>

namespace veltrin {
namespace {

using test::await;
using test::RecordingNative;
using Kind = TrayWireItem::Kind;

// Holds each item kind, and checkboxes with and without a callback. The closures write through
// `taps`, so that list must outlive the last selection made from this spec. Ids follow menu order
// from 1024: Show is 1024, the separator 1026, TUN 1028.
TraySpec sampleSpec(QStringList *taps, bool checked = false) {
    TraySpec spec;
    spec.icon.asset = QStringLiteral("images/icon.png");
    spec.toolTip = QStringLiteral("Orbelith");
    spec.menu = {
        TrayMenuAction{QStringLiteral("Show"), QStringLiteral("Ctrl+Alt+S"), true, [=] { *taps << "show"; }},
        TrayMenuAction{QStringLiteral("Quit"), QString(), true, [=] { *taps << "quit"; }},
        TrayMenuSeparator{},
        TrayMenuCheckbox{QStringLiteral("System proxy"), checked, QStringLiteral("F5"), true,
                         [=] { *taps << "proxy"; }},
        TrayMenuCheckbox{QStringLiteral("TUN"), true, std::nullopt, true, nullptr},
    };
    return spec;
}

class TrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Gives the hide below a receiver in case an earlier test left the tray shown. It goes
        // away at the end of SetUp, so a test installs its own recorder or host.
        RecordingNative reset(QStringLiteral("tray"));
        await(tray().hide());
        subscription = tray().listen([this](TrayEvent e) { events << e; });
    }
    // Plays the host's part in a selection: the id goes back over the channel as an int, and the
    // call has been handled when this returns.
    void select(int id) {
        await(MethodChannel::named(QStringLiteral("tray"))
                  .invokeFromNative(QStringLiteral("onMenuItemSelected"), QVariantMap{{"id", id}}));
    }

    QList<TrayEvent> events;
    // Declared after `events`, so it is released first: members are destroyed in reverse order,
    // and the listener appends to that list.
    std::shared_ptr<void> subscription;
    QStringList taps;
};

TEST_F(TrayTest, CodecRoundTripsEveryItemKind) {
    const EncodedTray encoded = TrayCodec::encode(sampleSpec(&taps, true));
    EXPECT_EQ(encoded.items.keys(), (QList<int>{1024, 1025, 1026, 1027, 1028}));
    const QList<TrayWireItem> decoded = decodeTrayMenu(encoded.menu);
    // Quit's empty shortcut comes back as nullopt, the same as TUN's missing one. The separator's
    // wire form has only an id and a type, so its other fields decode to defaults.
    const QList<TrayWireItem> expected{
        {1024, Kind::action, "Show", QStringLiteral("Ctrl+Alt+S"), true, false},
        {1025, Kind::action, "Quit", std::nullopt, true, false},
        {1026, Kind::separator, {}, std::nullopt, true, false},
        {1027, Kind::checkbox, "System proxy", QStringLiteral("F5"), true, true},
        {1028, Kind::checkbox, "TUN", std::nullopt, true, true},
    };
    EXPECT_EQ(decoded, expected);
    // An empty detail leaves its key out; the comparison text keeps the
    // wire order and leaves the resolved path and the title out.
    EXPECT_FALSE(encoded.menu.at(1).toMap().contains("detail"));
    // The spec sets only the icon's asset, so the size of 16 and the leading position here are
    // defaults.
    EXPECT_TRUE(encoded.json.startsWith(
        R"({"icon":{"asset":"images/icon.png","isTemplate":false,"size":16,"position":"leading"},"toolTip":"Orbelith","menu":[{"id":1024,"type":"action","label":"Show","detail":"Ctrl+Alt+S","enabled":true})"))
        << encoded.json.toStdString();
    EXPECT_TRUE(encoded.json.contains(R"({"id":1026,"type":"separator"})"));
    EXPECT_TRUE(encoded.json.contains(R"("enabled":true,"checked":true})"));
}

TEST_F(TrayTest, DecodingSkipsBadItemsAndBoundsTexts) {
    // A text id and an unknown type are each dropped without failing the rest, which makes id 2
    // the first item kept.
    QVariantList menu{QVariantMap{{"id", "x"}, {"type", "action"}}, QVariantMap{{"id", 1}, {"type", "radio"}},
                      QVariantMap{{"id", 2}, {"type", "action"}, {"label", QString(1000, 'a')}}};
    // Together with the action this makes 401 valid items, enough for the limit to decide the
    // size.
    for (int i = 0; i < 400; ++i)
        menu.append(QVariantMap{{"id", 10 + i}, {"type", "separator"}});
    const auto items = decodeTrayMenu(menu);
    ASSERT_EQ(items.size(), kMaxTrayMenuItems);
    EXPECT_EQ(items.first().id, 2);
    EXPECT_EQ(items.first().label.size(), kMaxTrayLabelLength);
    // A value that is no list gives an empty menu.
    EXPECT_TRUE(decodeTrayMenu(QVariant("menu")).isEmpty());
}

TEST_F(TrayTest, TheSameDescriptionIsSentOnceAndItsNewCallbacksAnswer) {
    RecordingNative native(QStringLiteral("tray"));
    // An answer of false would count as a refusal and make the second show go out again.
    native.answers["show"] = true;
    await(tray().show(sampleSpec(&taps)));
    QStringList secondTaps;
    // Callbacks are not part of the compared text, so nothing is sent, yet these closures must
    // replace the first ones: selecting 1024 fills secondTaps and leaves taps empty.
    await(tray().show(sampleSpec(&secondTaps)));
    EXPECT_EQ(native.methods(), QStringList{"show"});
    const QVariantMap sent = native.argumentsOf(0);
    EXPECT_EQ(sent.value("title"), QString());
    EXPECT_EQ(sent.value("icon").toMap().value("position"), "leading");
    EXPECT_TRUE(sent.value("icon").toMap().value("path").toString().endsWith("/data/assets/images/icon.png"));

    select(1024);
    EXPECT_TRUE(taps.isEmpty());
    EXPECT_EQ(secondTaps, QStringList{"show"});
    EXPECT_EQ(events, QList<TrayEvent>{TrayEvent::menuItemSelected});

    // A changed check mark is a new description.
    await(tray().show(sampleSpec(&taps, true)));
    EXPECT_EQ(native.methods(), (QStringList{"show", "show"}));
}

TEST_F(TrayTest, SelectionsRunCallbacksAndPublish) {
    RecordingNative native(QStringLiteral("tray"));
    native.answers["show"] = true;
    await(tray().show(sampleSpec(&taps)));
    select(1027); // checkbox with a callback
    select(1028); // checkbox without one: still published
    select(1026); // separator: ignored
    select(4000); // unknown: ignored
    // This id names a real item but is text, and it is ignored rather than converted; otherwise
    // "show" would appear among the taps.
    await(MethodChannel::named("tray").invokeFromNative("onMenuItemSelected", QVariantMap{{"id", "1024"}}));
    await(MethodChannel::named("tray").invokeFromNative("onIconActivated"));
    await(MethodChannel::named("tray").invokeFromNative("onMenuRequested"));
    EXPECT_EQ(taps, QStringList{"proxy"});
    EXPECT_EQ(events, (QList<TrayEvent>{TrayEvent::menuItemSelected, TrayEvent::menuItemSelected,
                                        TrayEvent::iconActivated, TrayEvent::menuRequested}));
}

TEST_F(TrayTest, HideAndOpenMenuSendNothingWhenNotShownAndRefusalsResend) {
    RecordingNative native(QStringLiteral("tray"));
    await(tray().hide());
    await(tray().openMenu());
    EXPECT_TRUE(native.calls.isEmpty());

    // A refusal does not throw, but the description is not remembered as shown, so the same spec
    // is sent a second time.
    native.answers["show"] = false;
    await(tray().show(sampleSpec(&taps)));
    native.answers["show"] = true;
    await(tray().show(sampleSpec(&taps)));
    await(tray().openMenu());
    await(tray().hide());
    // The hide made the client forget the description, so even an accepted one goes out again.
    await(tray().show(sampleSpec(&taps)));
    EXPECT_EQ(native.methods(), (QStringList{"show", "show", "openMenu", "hide", "show"}));
}

TEST_F(TrayTest, AFailedShowFailsItsCallerAndTheQueueGoesOn) {
    RecordingNative native(QStringLiteral("tray"));
    native.failing << "show";
    // Keeps the show pending while hide is called, so the hide has to wait its turn behind it.
    native.delays["show"] = 20;
    auto failing = tray().show(sampleSpec(&taps));
    auto hidden = tray().hide();
    EXPECT_THROW(await(std::move(failing)), PlatformException);
    await(std::move(hidden));
    // By the hide's turn the show has failed and nothing is shown, so the hide sends no call of
    // its own.
    EXPECT_FALSE(tray().isShown());
    EXPECT_EQ(native.methods(), QStringList{"show"});
}

TEST_F(TrayTest, TheNativeMenuRunsTheChosenItemsCallback) {
    QVariantMap shown;
    {
        // Captures a real show message from the client. The block ends before the host is made, so
        // that the recorder has left the channel, while the client keeps the callbacks for these
        // ids.
        RecordingNative native(QStringLiteral("tray"));
        native.answers["show"] = true;
        await(tray().show(sampleSpec(&taps, true)));
        shown = native.argumentsOf(0);
    }
    TrayHost host;
    // Sent on the channel directly, since tray().show would drop an unchanged description.
    await(MethodChannel::named("tray").invokeMethod("show", shown));
    const QList<QAction *> actions = host.menu()->actions();
    ASSERT_EQ(actions.size(), 5);
    // Qt draws the text after the tab in the menu's shortcut column.
    EXPECT_EQ(actions[0]->text(), "Show\tCtrl+Alt+S");
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_TRUE(actions[3]->isCheckable());
    EXPECT_TRUE(actions[3]->isChecked());
    EXPECT_EQ(host.icon()->toolTip(), "Orbelith");

    actions[0]->trigger();
    actions[3]->trigger();
    // Both selections have gone through the channel and run their callbacks by the time trigger()
    // returns; nothing here waits.
    EXPECT_EQ(taps, (QStringList{"show", "proxy"}));
    EXPECT_EQ(events, (QList<TrayEvent>{TrayEvent::menuItemSelected, TrayEvent::menuItemSelected}));
}

// The application's own pictures as the tray host loads them: the icon of
// each tray state and the application icon draw something at tray size,
// and no two states look alike.
TEST_F(TrayTest, TheIconAssetsDrawAtTraySize) {
    TrayHost host;
    QList<QImage> drawn;
    const QString assets = test::testPath(ORBELITH_BIN_DIR "/data/assets/images") + u'/';
    for (const QString name :
         {"tray/status_1.svg", "tray/status_2.svg", "tray/status_3.svg", "tray/status_4.svg", "orbelith.svg"}) {
        const QVariantMap shown{{"icon", QVariantMap{{"path", assets + name}}}, {"toolTip", name}, {"menu", {}}};
        await(MethodChannel::named("tray").invokeMethod("show", shown));
        const QImage image = host.icon()->icon().pixmap(QSize(16, 16)).toImage();
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 200 ? 1 : 0;
        // In a 16 by 16 image more than 85 of the 256 pixels must be nearly opaque, so a blank or
        // very faint picture fails.
        EXPECT_GT(opaque, image.width() * image.height() / 3) << name.toStdString();
        for (const QImage &other : drawn)
            EXPECT_NE(image, other) << name.toStdString();
        drawn.append(image);
    }
}

// Exclusive choices: checkboxes of one group travel with it and become one
// exclusive action group of radio items; a rebuild keeps no old group.
TEST_F(TrayTest, GroupedCheckboxesBecomeOneExclusiveRadioGroup) {
    TraySpec spec;
    spec.menu = {
        TrayMenuCheckbox{.label = QStringLiteral("Rule"), .checked = true, .group = QStringLiteral("mode")},
        TrayMenuCheckbox{.label = QStringLiteral("Global"), .group = QStringLiteral("mode")},
        TrayMenuCheckbox{.label = QStringLiteral("TUN")},
    };
    const EncodedTray encoded = TrayCodec::encode(spec);
    EXPECT_TRUE(encoded.json.contains(R"("checked":true,"group":"mode"})")) << encoded.json.toStdString();
    const QList<TrayWireItem> decoded = decodeTrayMenu(encoded.menu);
    ASSERT_EQ(decoded.size(), 3);
    EXPECT_EQ(decoded[0].group, QStringLiteral("mode"));
    EXPECT_EQ(decoded[2].group, std::nullopt);

    TrayHost host;
    QVariantMap shown{{"icon", QVariantMap{}}, {"toolTip", "Orbelith"}, {"menu", encoded.menu}};
    // The second round rebuilds the menu over the first. A group left behind would still be a
    // child of the menu and make the count below 2.
    for (int round = 0; round < 2; ++round) {
        await(MethodChannel::named("tray").invokeMethod("show", shown));
        const QList<QAction *> actions = host.menu()->actions();
        ASSERT_EQ(actions.size(), 3);
        QActionGroup *modes = actions[0]->actionGroup();
        ASSERT_NE(modes, nullptr);
        EXPECT_EQ(actions[1]->actionGroup(), modes);
        EXPECT_EQ(modes->exclusionPolicy(), QActionGroup::ExclusionPolicy::Exclusive);
        EXPECT_EQ(actions[2]->actionGroup(), nullptr);
        EXPECT_TRUE(actions[2]->isCheckable());
        EXPECT_EQ(host.menu()->findChildren<QActionGroup *>().size(), 1);
    }
    // Choosing the other mode checks it alone.
    host.menu()->actions()[1]->trigger();
    // The exclusive group itself unchecks Rule; no new show message is needed for that.
    EXPECT_TRUE(host.menu()->actions()[1]->isChecked());
    EXPECT_FALSE(host.menu()->actions()[0]->isChecked());
}

} // namespace
} // namespace veltrin
