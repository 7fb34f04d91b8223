// Global hotkeys through X11 key grabs (the test run provides an X server;
// without one, registration must fail clearly).
#include "nimbrel_fixture.h"

#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

using namespace veltrin;
using namespace veltrin::test;

namespace {

// The usage page, 7, sits in the upper 16 bits and the key's usage in the lower, so F is 0x70009.
constexpr quint32 kKeyF = (7u << 16) | 0x09;  // HID usage of F
constexpr quint32 kKeyG = (7u << 16) | 0x0a;  // HID usage of G
constexpr quint32 kKeyF5 = (7u << 16) | 0x3e; // HID usage of F5

// An empty DISPLAY counts as none. Only the variable is looked at; no connection is tried.
bool hasDisplay() {
    const char *d = std::getenv("DISPLAY");
    return d && *d;
}

// Clears the hotkeys after each test when there is a display, so that a grab left by one test
// cannot disturb the next.
class HotKeyTest : public ::testing::Test {
protected:
    void SetUp() override { ensureNimbrelInitialized(); }
    void TearDown() override {
        if (hasDisplay())
            await(setHotKeys({}));
    }
};

} // namespace

TEST_F(HotKeyTest, EmptyListUnregistersEverything) { EXPECT_TRUE(await(setHotKeys({})).isEmpty()); }

TEST_F(HotKeyTest, WithoutADisplayRegistrationFailsClearly) {
    if (hasDisplay())
        GTEST_SKIP() << "an X display is present";
    // With no display the whole call throws, unlike a single key that cannot be had, which comes
    // back in the list of failures.
    QString text = messageOf([] { await(setHotKeys({HotKeySpec{0, kKeyF, {HotKeyModifier::control}}})); });
    EXPECT_TRUE(text.contains("X11 display")) << text.toStdString();
}

TEST_F(HotKeyTest, RegistersHotkeysAndReportsOnlyTheOnesThatCannotBe) {
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    // Another program holds Ctrl+Alt+G.
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    // xcb_connect gives a connection object even when it fails, so the error has to be asked for.
    ASSERT_FALSE(xcb_connection_has_error(other));
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(other);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, 'g');
    ASSERT_NE(codes, nullptr);
    auto cookie = xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, codes[0],
                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // Waiting for the check makes sure the X server holds this grab before the library asks for
    // the same keys.
    ASSERT_EQ(xcb_request_check(other, cookie), nullptr);
    std::free(codes);
    xcb_key_symbols_free(symbols);

    // 1 and 3 can be registered. 2 meets the other program's grab, 4 asks for fn, 5 has a key with
    // 0 instead of 7 in its upper half, 6 has no modifier and 7 repeats 3.
    QList<HotKeySpec> specs = {
        {1, kKeyF, {HotKeyModifier::control, HotKeyModifier::alt}},
        {2, kKeyG, {HotKeyModifier::control, HotKeyModifier::alt}},
        {3, kKeyF5, {HotKeyModifier::shift}},
        {4, kKeyF5, {HotKeyModifier::fn}},
        {5, 0xdead, {HotKeyModifier::shift}},
        {6, kKeyF, {}},
        {7, kKeyF5, {HotKeyModifier::shift}}, // the same combination as 3
    };
    auto failures = await(setHotKeys(specs));
    QList<quint32> failed;
    for (const auto &f : failures)
        failed.append(f.id);
    // Failures keep the order of the request, so failures[0] is hotkey 2 and failures[4] is hotkey
    // 7. They do not undo the ones that worked, as the grab of F below shows.
    EXPECT_EQ(failed, (QList<quint32>{2, 4, 5, 6, 7}));
    EXPECT_EQ(failures[0].message, "the key combination is already taken by another program");
    EXPECT_EQ(failures[4].message, "the key combination is already used by hotkey 3");

    // Our own grab of Ctrl+Alt+F now holds: the other program cannot take it.
    xcb_key_symbols_t *s2 = xcb_key_symbols_alloc(other);
    xcb_keycode_t *f = xcb_key_symbols_get_keycode(s2, 'f');
    auto taken = xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, f[0], XCB_GRAB_MODE_ASYNC,
                                      XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t *error = xcb_request_check(other, taken);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->error_code, XCB_ACCESS);
    std::free(error);

    // After an empty list, it is free again.
    EXPECT_TRUE(await(setHotKeys({})).isEmpty());
    // There is no wait in between: the keys must be released by the time setHotKeys is done.
    auto again = xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, f[0], XCB_GRAB_MODE_ASYNC,
                                      XCB_GRAB_MODE_ASYNC);
    EXPECT_EQ(xcb_request_check(other, again), nullptr);
    std::free(f);
    xcb_key_symbols_free(s2);
    xcb_disconnect(other);
}

TEST_F(HotKeyTest, PressStreamOpensOrFailsClearly) {
    auto stream = hotKeyEvents();
    QString error;
    stream->listen([](quint32) {},
                   [&](std::exception_ptr e) {
                       try {
                           std::rethrow_exception(e);
                       } catch (const NimbrelException &ex) {
                           error = ex.message();
                       }
                   });
    // Success is the lack of an error once pending events have run; without a display the error
    // comes through the stream, so it is waited for.
    if (hasDisplay()) {
        drainEvents();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_FALSE(stream->isDone());
    } else {
        EXPECT_TRUE(spinUntil([&] { return !error.isEmpty(); }));
        EXPECT_TRUE(error.contains("X11 display"));
    }
    stream->cancel();
}

// The library's own argument reader: a count of requests past what the
// payload holds fails the call at once, whatever the count.
TEST_F(HotKeyTest, ARequestCountPastThePayloadFailsTheCall) {
    // The bytes are posted as they stand, without a HotKeySpec list being encoded, so a count can
    // disagree with what follows it.
    auto wire = NimbrelLibWire::fromExternalLibrary(NimbrelLib::instance().libraryPath());
    for (const char *args : {"40420f00", "01000000 01000000 02000000 40420f00", "00e1f505"}) {
        const QByteArray raw = hex(args);
        const NimbrelBytes bytes(raw.begin(), raw.end());
        QFuture<QByteArray> reply = postAsyncCall(*wire, nimbrel::api::FunctionId::setHotKeys, bytes);
        // result() would block on a reply that is not there yet; giving up the wait turns that
        // into a failed test.
        ASSERT_TRUE(spinUntil([&] { return reply.isFinished(); }));
        const QByteArray answer = reply.result();
        ASSERT_FALSE(answer.isEmpty());
        // The first byte of an answer is its outcome; the text of a failure is printed from byte 5
        // on.
        EXPECT_EQ(quint8(answer[0]), quint8(nimbrel::wire::Outcome::failure)) << args;
        EXPECT_TRUE(answer.contains("count")) << args << ": " << answer.mid(5).toStdString();
    }
}
