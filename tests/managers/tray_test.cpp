/*
 * Checks the tray in both directions: state turned into a "show" call on the native tray channel,
 * and native callbacks turned into commands. AppTray builds the description, and the recorded
 * arguments are decoded back into plain menu texts to compare. TrayManager decides when a rebuild
 * is due, which one test counts with a slow fake rebuild in place of the real one. Updates asked
 * through the system action reach an AppTray only after it has been installed into the shared
 * desktop hooks, and those hooks are replaced after each test.
 */
#include "managers_fixture.h"
#include "recording_desktop.h"

#include "plugins/tray/tray.h"
#include "tests/support/channel/recording_native.h"
#include "tests/support/qt_print.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/managers/app_tray.h"
#include "veltrin/managers/tray_manager.h"
#include "veltrin/state/interface_cells.h"

#include <QFileInfo>
#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace veltrin::test {
namespace {

// The defaults describe a running core in rule mode with TUN and system proxy off, so a case names
// only what differs. Designated initialisers must follow the order of these fields, for example
// onlyTun before mode.
struct TrayFlags {
    bool isStart = true;
    bool suspended = false;
    bool safeMode = false;
    bool globalModeAllowed = true;
    bool onlyTun = false;
    bool tunEnable = false;
    bool systemProxy = false;
    Mode mode = Mode::rule;
    TrayHotKeys hotKeys = {};
};

// Fields that no case varies are fixed here, so a difference between two descriptions comes from
// the flags alone.
TrayState trayStateOf(const TrayFlags &f) {
    return TrayState({.mode = f.mode,
                      .port = 7890,
                      .autoLaunch = false,
                      .systemProxy = f.systemProxy,
                      .tunEnable = f.tunEnable,
                      .isStart = f.isStart,
                      .suspended = f.suspended,
                      .showTrayTitle = false,
                      .monochromeTrayIcon = false,
                      .safeMode = f.safeMode,
                      .menuBarMode = false,
                      .hotKeys = f.hotKeys,
                      .globalModeAllowed = f.globalModeAllowed,
                      .onlyTun = f.onlyTun});
}

// The menu as the native half reads it, one text per entry: "-" for a
// separator, "[ ]" / "[x]" before a checkbox, "( )" / "(x)" before one of an
// exclusive group (a radio item), the hotkey after a tab.
QStringList menuTexts(const QVariantMap &shown) {
    QStringList out;
    for (const TrayWireItem &item : decodeTrayMenu(shown.value("menu"))) {
        if (item.kind == TrayWireItem::Kind::separator) {
            out.append(QStringLiteral("-"));
            continue;
        }
        QString text;
        // The group test comes first because a radio item is a checkbox too and would otherwise
        // get square brackets. An unchecked Stop entry with a hotkey becomes "[ ] Stop", a tab and
        // "Ctrl+Alt+S"; a plain entry such as Show gets no prefix.
        if (item.kind == TrayWireItem::Kind::checkbox && item.group)
            text = item.checked ? "(x) " : "( ) ";
        else if (item.kind == TrayWireItem::Kind::checkbox)
            text = item.checked ? "[x] " : "[ ] ";
        text += item.label;
        if (item.detail)
            text += QLatin1Char('\t') + *item.detail;
        out.append(text);
    }
    return out;
}

// Takes the first entry whose label matches exactly, without the prefix or hotkey that menuTexts
// adds, and gives -1 when there is none. The id belongs to the description passed in.
int idOf(const QVariantMap &shown, const QString &label) {
    for (const TrayWireItem &item : decodeTrayMenu(shown.value("menu")))
        if (item.label == label)
            return item.id;
    return -1;
}

// Enters through the channel as a click in the native menu would. The wait covers the callback's
// reply; callers still poll for the effect of the command.
void selectTrayItem(int id) {
    await(MethodChannel::named(QStringLiteral("tray"))
              .invokeFromNative(QStringLiteral("onMenuItemSelected"), QVariantMap{{"id", id}}));
}

class TrayTest : public ManagersTest {
protected:
    void SetUp() override {
        ManagersTest::SetUp();
        native.answers["show"] = true;
        native.answers["hide"] = true;
        SystemAction::setDesktop(recordingSystemDesktop(steps));
        // The plugin sends only changed descriptions: start from a hidden tray.
        await(tray().hide());
        // Drops the hide just sent, so the tests see only the calls they cause.
        native.calls.clear();
    }
    void TearDown() override {
        ManagersTest::TearDown();
        // The desktop hooks outlive the fixture, and a test may have left some that refer to its
        // local variables. A fresh recorder takes their place.
        SystemAction::setDesktop(recordingSystemDesktop(std::make_shared<DesktopSteps>()));
    }

    // The arguments of the newest "show" sent.
    QVariantMap lastShown() const {
        // Searches from the newest call backwards. An empty map means that nothing was shown,
        // which callers check before reading the menu.
        for (auto it = native.calls.crbegin(); it != native.calls.crend(); ++it)
            if (it->method == QStringLiteral("show"))
                return it->arguments.toMap();
        return {};
    }

    std::shared_ptr<DesktopSteps> steps = std::make_shared<DesktopSteps>();
    // Created with the fixture and so before SetUp runs, which lets it answer the first hide.
    RecordingNative native{QStringLiteral("tray")};
};

TEST_F(TrayTest, TheDescriptionFollowsTheState) {
    makeContainer();
    AppTray appTray(*container);
    const TrayHotKeys startKey{
        {HotAction::start, HotKeyAction({.action = HotAction::start,
                                         .key = 0x70016,
                                         .modifiers = {KeyboardModifier::control, KeyboardModifier::alt}})}};
    // The block carries its own separators. A case without mode entries, or with another mode
    // selected, spells out its menu instead.
    const QStringList modes = {"-", "(x) Rule", "( ) Global", "( ) Direct", "-"};
    const QStringList ending = {"Restart", "Exit"};
    // The rows pin down which entries depend on which flag. The TUN and proxy switches appear only
    // while started, and onlyTun removes both. Disallowing global mode removes the whole mode
    // block, not just the Global entry. A suspended core still offers Stop, and the hotkey set for
    // start is shown beside Stop as well.
    const struct {
        const char *name;
        TrayFlags flags;
        // The number in the icon's file name: 1 for stopped or suspended, 2 for running, 3 for
        // running with TUN, 4 for safe mode. Suspended gives 1 although isStart is still true.
        int icon;
        QString toolTip;
        QStringList menu;
    } cases[] = {
        {"running with TUN",
         {.tunEnable = true, .systemProxy = true, .hotKeys = startKey},
         3,
         "Orbelith",
         QStringList{"Show", "[ ] Stop\tCtrl+Alt+S"} + modes + QStringList{"[x] TUN", "[x] System proxy", "-"} +
             ending},
        {"running",
         {.systemProxy = true},
         2,
         "Orbelith",
         QStringList{"Show", "[ ] Stop"} + modes + QStringList{"[ ] TUN", "[x] System proxy", "-"} + ending},
        {"stopped", {.isStart = false}, 1, "Orbelith", QStringList{"Show", "[ ] Start"} + modes + ending},
        {"suspended",
         {.suspended = true},
         1,
         "Orbelith",
         QStringList{"Show", "[ ] Stop"} + modes + QStringList{"[ ] TUN", "[ ] System proxy", "-"} + ending},
        {"safe mode",
         {.isStart = false, .safeMode = true},
         4,
         "Orbelith (Safe mode)",
         QStringList{"Show", "[ ] Start"} + modes + ending},
        {"no global mode",
         {.globalModeAllowed = false},
         2,
         "Orbelith",
         QStringList{"Show", "[ ] Stop", "-", "[ ] TUN", "[ ] System proxy", "-"} + ending},
        {"only TUN",
         {.onlyTun = true, .mode = Mode::direct},
         2,
         "Orbelith",
         QStringList{"Show", "[ ] Stop", "-", "( ) Rule", "( ) Global", "(x) Direct", "-"} + ending},
    };
    for (const auto &c : cases) {
        // Without this, lastShown could return the description of the row before.
        native.calls.clear();
        await(appTray.update(*container, std::nullopt, trayStateOf(c.flags)));
        const QVariantMap shown = lastShown();
        // Since an unchanged description is not sent, a row equal to the one before it would stop
        // here.
        ASSERT_FALSE(shown.isEmpty()) << c.name;
        const QString iconPath = shown.value("icon").toMap().value("path").toString();
        EXPECT_TRUE(iconPath.endsWith(QStringLiteral("/data/assets/images/tray/status_%1.svg").arg(c.icon))) << c.name;
        // The name alone could be right while the image is missing from the data directory, so the
        // file is looked up too.
        EXPECT_TRUE(QFileInfo::exists(iconPath)) << c.name << " " << iconPath.toStdString();
        EXPECT_EQ(shown.value("toolTip").toString(), c.toolTip) << c.name;
        EXPECT_EQ(menuTexts(shown), c.menu) << c.name;
    }

    // Shut down: hidden, and never shown again.
    appTray.installInto(SystemAction::desktop());
    native.calls.clear();
    await(SystemAction::desktop().shutdownTray());
    // This state differs from the last row, so it would normally be sent; the single "hide" shows
    // that the shutdown holds it back.
    await(appTray.update(*container, std::nullopt, trayStateOf({.isStart = false})));
    EXPECT_EQ(native.methods(), QStringList{"hide"});
}

TEST_F(TrayTest, ChoosingAnEntryRunsItsCommand) {
    makeContainer();
    AppTray appTray(*container);
    appTray.installInto(SystemAction::desktop());
    RecordingNative window(QStringLiteral("window"));
    // Goes through the system action, so it also proves that installInto connected the hook.
    await(container->controller(systemActionProvider)->updateTray());
    const QVariantMap shown = lastShown();
    ASSERT_FALSE(shown.isEmpty());

    // Both ids in this test are taken from the one description recorded above.
    selectTrayItem(idOf(shown, "Global"));
    ASSERT_TRUE(spinUntil([&] { return container->read(patchClashConfigProvider).mode() == Mode::global; }));
    selectTrayItem(idOf(shown, "Show"));
    ASSERT_TRUE(spinUntil([&] { return window.methods().contains(QStringLiteral("show")); }));
}

TEST_F(TrayTest, ManagerFoldsRequestsDuringARebuildIntoOneMore) {
    makeContainer();
    int rebuilds = 0;
    bool failNext = false;
    SystemDesktop desktop = recordingSystemDesktop(steps);
    desktop.updateTray = [&](StateContainer &, std::optional<Traffic>, TrayState) -> QCoro::Task<void> {
        ++rebuilds;
        // The flag is taken and cleared as the rebuild starts, so one rebuild fails and the
        // follow-up succeeds.
        const bool fail = std::exchange(failNext, false);
        // Keeps the rebuild running for 100 ms, the time in which further requests have to arrive.
        auto pendingSleepFor = QCoro::sleepFor(100ms);
        co_await pendingSleepFor;
        if (fail)
            throw std::runtime_error("tray gone");
    };
    SystemAction::setDesktop(desktop);
    TrayManager manager(*container);
    drainEvents();
    // Building the manager does not ask for a rebuild by itself, so the counts below start from
    // zero.
    EXPECT_EQ(rebuilds, 0);
    // The port is part of the tray's state, so each new value is a request. Draining after each
    // one lets the manager see them one by one and not as a single change.
    auto setPort = [&](qint64 port) {
        container->controller(patchClashConfigProvider)->update([port](PatchClashConfig p) {
            return p.copyWith({.mixedPort = port});
        });
        drainEvents();
    };
    // The count rises when a rebuild starts, so the running flag is needed to know that it has
    // ended.
    auto settled = [&](int count) { return spinUntil([&] { return rebuilds == count && !manager.updateRunning(); }); };

    setPort(7891);
    ASSERT_TRUE(manager.updateRunning());
    // 7891 started the first rebuild; these three arrive while it runs and share the second, so
    // the total is 2 and not 4.
    setPort(7892);
    setPort(7893);
    setPort(7894);
    ASSERT_TRUE(settled(2));
    // Longer than the 100 ms of a rebuild, so an extra one would have been counted by now.
    spinUntil([] { return false; }, 150ms);
    EXPECT_EQ(rebuilds, 2);

    // A failing rebuild is logged; a request made during it still runs.
    failNext = true;
    // 7895 starts rebuild 3, which throws at its end; 7896 arrives meanwhile and gets rebuild 4.
    setPort(7895);
    setPort(7896);
    ASSERT_TRUE(settled(4));
    EXPECT_TRUE(logs->contains(QStringLiteral("Tray operation failed: tray gone"), LogLevel::error));

    // The first language load is no change; a new language is.
    container->controller(loadedLocaleProvider)->setValue(QLocale(QStringLiteral("en")));
    drainEvents();
    EXPECT_FALSE(manager.updateRunning());
    container->controller(loadedLocaleProvider)->setValue(QLocale(QStringLiteral("ja")));
    drainEvents();
    ASSERT_TRUE(settled(5));
}

TEST_F(TrayTest, ANewLanguageRedrawsTheMenuAndTrayClicksShowTheWindow) {
    makeContainer();
    AppTray appTray(*container);
    appTray.installInto(SystemAction::desktop());
    TrayManager manager(*container);
    RecordingNative window(QStringLiteral("window"));
    // The first language set counts as the initial load, so English goes in before the change to
    // Japanese that is tested.
    container->controller(loadedLocaleProvider)->setValue(QLocale(QStringLiteral("en")));
    await(container->controller(systemActionProvider)->updateTray());
    ASSERT_EQ(menuTexts(lastShown()).value(0), QStringLiteral("Show"));

    const QString japaneseShow = AppLocalizations::load(l10n::AppLocale("ja"))->show();
    container->controller(loadedLocaleProvider)->setValue(QLocale(QStringLiteral("ja")));
    // The result is kept and asserted only after English is loaded again, because a failing ASSERT
    // leaves the test at once and would skip that step.
    const bool redrawn = spinUntil([&] { return menuTexts(lastShown()).value(0) == japaneseShow; });
    AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
    ASSERT_TRUE(redrawn);
    // If the Japanese text were the same as the English one, the wait above would have succeeded
    // without any redraw.
    EXPECT_NE(japaneseShow, QStringLiteral("Show"));

    await(MethodChannel::named(QStringLiteral("tray")).invokeFromNative(QStringLiteral("onIconActivated")));
    ASSERT_TRUE(spinUntil([&] { return window.methods().contains(QStringLiteral("show")); }));
    // Clears the earlier calls, so the openMenu found below answers this request.
    native.calls.clear();
    await(MethodChannel::named(QStringLiteral("tray")).invokeFromNative(QStringLiteral("onMenuRequested")));
    ASSERT_TRUE(spinUntil([&] { return native.methods().contains(QStringLiteral("openMenu")); }));
}

} // namespace
} // namespace veltrin::test
