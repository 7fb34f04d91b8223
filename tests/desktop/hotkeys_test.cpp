/*
 * Tests hotkeys from their labels and validity checks up to the manager that registers them. The
 * manager gets its inputs, the registration call and the event source as functions, so the fixture
 * can play both the program's state and the native library. An update turns the allowed bindings
 * into specs, registers them as one list and stores the failures by action. Events are passed by
 * hand to handleHotKeyEvent, which maps an id back to its action.
 */
#include "veltrin/desktop/hotkeys.h"

#include "tests/support/async.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

namespace veltrin {
namespace {

using test::await;
using KM = KeyboardModifier;

TEST(ShortcutLabelsTest, KeyLabelsFollowTheTables) {
    // The digits run from 1 with 0 last, so 0x7001E is "1" and 0x70027 is "0". Different codes may
    // share a label, as both Enter keys do, and a code without one is shown in hex, such as
    // 0x70064.
    const std::pair<qint64, const char *> cases[] = {
        {0x70004, "A"},
        {0x7001D, "Z"},
        {0x7001E, "1"},
        {0x70026, "9"},
        {0x70027, "0"},
        {0x7003A, "F1"},
        {0x70045, "F12"},
        {0x70068, "F13"},
        {0x70073, "F24"},
        {0x70059, "Num 1"},
        {0x70061, "Num 9"},
        {0x70062, "Num 0"},
        {0x70064, "0x70064"},
        {0x70028, "Enter"},
        {0x70058, "Enter"},
        {0x70029, "Esc"},
        {0x7004B, "PgUp"},
        {0x70052, "↑"},
        {0x70031, "\\"},
        {0x70035, "`"},
        {0x70055, "Num *"},
        {0xC00CD, "Play/Pause"},
        {0xC00B6, "Previous Track"},
        {0x70081, "Volume Down"},
        {0x12, "0x12"},
    };
    for (const auto &[code, label] : cases)
        EXPECT_EQ(shortcutLabels().key(code), QString::fromUtf8(label)) << std::hex << code;
}

TEST(ShortcutLabelsTest, ModifiersComeInTheFixedOrder) {
    // The order in which modifiers are given does not matter; shift, control, meta still comes out
    // as Ctrl, Shift, Win.
    EXPECT_EQ(shortcutLabels().text({KM::shift, KM::control, KM::meta}, 0x70004), "Ctrl+Shift+Win+A");
    EXPECT_EQ(shortcutLabels().text({KM::control, KM::shift}, 0x7003E), "Ctrl+Shift+F5");
    EXPECT_EQ(shortcutLabels().modifierParts({KM::meta, KM::shift, KM::alt, KM::control, KM::capsLock, KM::fn}),
              (QStringList{"Fn", "Caps Lock", "Ctrl", "Alt", "Shift", "Win"}));
    EXPECT_EQ(shortcutLabels().parts({}, 0x7002C), QStringList{"Space"});
}

TEST(HotKeyChecksTest, RecordedCombinations) {
    EXPECT_TRUE(isValidHotKey({KM::control}, 0x70004));
    // Fn may be part of a combination but does not count as its modifier: with meta it is valid,
    // with only Caps Lock beside it not.
    EXPECT_TRUE(isValidHotKey({KM::meta, KM::fn}, 0x70004));
    EXPECT_FALSE(isValidHotKey({KM::fn, KM::capsLock}, 0x70004));
    EXPECT_FALSE(isValidHotKey({KM::control}, std::nullopt));
    EXPECT_FALSE(isValidHotKey({}, 0x70004));

    for (quint32 key : {0x700E0u, 0x700E4u, 0x700E1u, 0x700E3u, 0x700E6u, 0x70039u, 0x12u})
        EXPECT_TRUE(isModifierKey(key)) << std::hex << key;
    EXPECT_FALSE(isModifierKey(0x70004));

    const SingleActivator ctrlW = controlSingleActivator(Qt::Key_W);
    EXPECT_TRUE(ctrlW.matches(Qt::Key_W, Qt::ControlModifier));
    // The keypad flag is ignored when matching, while an extra Shift makes the shortcut a
    // different one.
    EXPECT_TRUE(ctrlW.matches(Qt::Key_W, Qt::ControlModifier | Qt::KeypadModifier));
    EXPECT_FALSE(ctrlW.matches(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(ctrlW.matches(Qt::Key_W, Qt::NoModifier));
    EXPECT_FALSE(ctrlW.matches(Qt::Key_Q, Qt::ControlModifier));
}

TEST(HotKeyChecksTest, SpecsNeedAKeyAndAModifier) {
    EXPECT_FALSE(toHotKeySpec(HotKeyAction({.action = HotAction::view, .key = 0x70004})));
    EXPECT_FALSE(toHotKeySpec(HotKeyAction({.action = HotAction::view, .modifiers = {KM::control}})));
    const auto spec =
        toHotKeySpec(HotKeyAction({.action = HotAction::tun, .key = 0x70017, .modifiers = {KM::shift, KM::alt}}));
    ASSERT_TRUE(spec);
    // The id stands for the action and is what failures and key events carry back. The tests below
    // rely on 1 for view and 6 for globalMode.
    EXPECT_EQ(spec->id, 4u);
    EXPECT_EQ(spec->key, 0x70017u);
    // Modifiers keep the order of the binding here, unlike in the labels.
    EXPECT_EQ(spec->modifiers, (QList<HotKeyModifier>{HotKeyModifier::shift, HotKeyModifier::alt}));
}

class HotKeyManagerTest : public ::testing::Test {
protected:
    // The functions read the fixture's fields on each call, so a test changes a field and the next
    // update sees it. They capture this, so a manager must not outlive the fixture.
    HotKeyManager::Inputs inputs() {
        HotKeyManager::Inputs in;
        in.bindings = [this] { return bindings; };
        in.recording = [this] { return recording; };
        in.globalModeAllowed = [this] { return globalAllowed; };
        in.systemProxyAllowed = [] { return true; };
        in.runCommand = [this](HotAction a) { ran << a; };
        in.storeFailures = [this](const HotKeyFailures &f) {
            failures = f;
            // Counted separately, because storing an equal value and not storing at all would
            // otherwise look the same.
            ++stores;
        };
        return in;
    }
    HotKeyManager::Register recorder() {
        // Contains no co_await, so the call is recorded and answered without waiting. The answer
        // is whatever nativeFailures holds at that moment.
        return [this](QList<HotKeySpec> specs) -> QCoro::Task<QList<HotKeyFailure>> {
            registered << specs;
            co_return nativeFailures;
        };
    }
    static HotKeyManager::EventSource noEvents() {
        // Throws as if the native library were not ready; the manager has to log this and still
        // register its hotkeys.
        return []() -> std::shared_ptr<NativeStream<quint32>> { throw std::logic_error("not initialised"); };
    }

    // One usable binding, one without a modifier that must be skipped, and one that depends on
    // globalAllowed.
    QList<HotKeyAction> bindings{
        HotKeyAction({.action = HotAction::view, .key = 0x70004, .modifiers = {KM::control}}),
        HotKeyAction({.action = HotAction::mode, .key = 0x70005}),
        HotKeyAction({.action = HotAction::globalMode, .key = 0x70006, .modifiers = {KM::alt}}),
    };
    bool recording = false;
    bool globalAllowed = true;
    QList<QList<HotKeySpec>> registered;
    QList<HotKeyFailure> nativeFailures;
    QList<HotAction> ran;
    HotKeyFailures failures;
    int stores = 0;
};

TEST_F(HotKeyManagerTest, RegistersAllowedBindingsAndReportsFailures) {
    // Id 6 belongs to globalMode and is reported under that action. Id 42 matches no action and
    // must vanish from the stored failures.
    nativeFailures = {{6, QStringLiteral("taken by another program")}, {42, QStringLiteral("ignored")}};
    test::LogCapture logs;
    HotKeyManager manager(inputs(), false, recorder(), noEvents());
    manager.start();
    ASSERT_TRUE(test::spinUntil([&] { return stores == 1; }));
    ASSERT_EQ(registered.size(), 1);
    ASSERT_EQ(registered[0].size(), 2); // the binding without a modifier is left out
    EXPECT_EQ(registered[0][0].id, 1u);
    EXPECT_EQ(registered[0][1].id, 6u);
    EXPECT_EQ(failures, (HotKeyFailures{{HotAction::globalMode, "taken by another program"}}));
    EXPECT_TRUE(logs.contains("hotkey globalMode not registered: taken by another program", LogLevel::warning));
    EXPECT_TRUE(logs.contains("hotkey events unavailable: not initialised", LogLevel::warning));

    // A profile that forbids global mode drops that hotkey at once, and
    // pressing it does nothing.
    globalAllowed = false;
    nativeFailures.clear();
    await(manager.scheduleUpdate());
    ASSERT_EQ(registered.size(), 2);
    ASSERT_EQ(registered[1].size(), 1);
    manager.handleHotKeyEvent(6);
    manager.handleHotKeyEvent(1);
    // Of the three events only id 1 runs something: 6 is forbidden by now and 12 has no binding.
    manager.handleHotKeyEvent(12);
    EXPECT_EQ(ran, QList<HotAction>{HotAction::view});
}

TEST_F(HotKeyManagerTest, RecordingReleasesEveryHotkeyAndKeepsTheFailures) {
    nativeFailures = {{1, QStringLiteral("taken")}};
    HotKeyManager manager(inputs(), false, recorder(), noEvents());
    await(manager.scheduleUpdate());
    recording = true;
    nativeFailures.clear();
    await(manager.scheduleUpdate());
    // An empty list is still sent, because that is what releases the hotkeys registered earlier
    // and lets the user press them while recording.
    EXPECT_TRUE(registered.last().isEmpty());
    // The update during recording stores nothing. Otherwise its empty result would wipe the
    // failure of view, although nothing was really tried.
    EXPECT_EQ(stores, 1);
    EXPECT_EQ(failures.value(HotAction::view), "taken");
    recording = false;
    await(manager.scheduleUpdate());
    // With recording over, both usable bindings are registered again, and this real attempt
    // replaces the old failure with an empty result.
    EXPECT_EQ(registered.last().size(), 2);
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(HotKeyManagerTest, WithoutTheNativeLibraryEveryRequestedActionFails) {
    // The real library calls, before the library is initialised.
    test::LogCapture logs;
    // Without the last two arguments the manager uses its own registration and event source.
    HotKeyManager manager(inputs(), false);
    manager.start();
    ASSERT_TRUE(test::spinUntil([&] { return stores == 1; }));
    // The failed update is charged to both requested actions. The binding for mode has no
    // modifier, was not requested and so is not listed.
    EXPECT_EQ(failures.keys(), (QList<HotAction>{HotAction::view, HotAction::globalMode}));
    EXPECT_FALSE(failures.value(HotAction::view).isEmpty());
    EXPECT_TRUE(logs.contains("hotkey events unavailable: ", LogLevel::warning));
    EXPECT_TRUE(logs.contains("update hotkeys failed: ", LogLevel::warning));
}

TEST_F(HotKeyManagerTest, SafeModeRegistersNothing) {
    HotKeyManager manager(inputs(), true, recorder(), noEvents());
    manager.start();
    await(manager.scheduleUpdate());
    // The registration function is not called at all, unlike during recording, where it receives
    // an empty list.
    EXPECT_TRUE(registered.isEmpty());
}

} // namespace
} // namespace veltrin
