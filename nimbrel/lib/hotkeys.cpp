/*
 * Keeps one process-wide service with an X11 connection, a table of grabbed keys and a list of
 * subscriber ports, the last two guarded by a mutex. The connection and its event thread start
 * with the first call that needs them. Setting hotkeys drops the old grabs, makes the new ones and
 * collects the refusals. The thread looks up each key press in the table and posts the hotkey's id
 * to the ports, forgetting those that no longer accept messages. Shutdown joins the thread before
 * it disconnects.
 */
#include "nimbrel/lib/hotkeys.h"

#include "nimbrel/lib/runtime.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace nimbrel {

namespace {

// The values are the indices sent by the application, so their order must not change.
enum Modifier { alt = 0, capsLock = 1, control = 2, fn = 3, meta = 4, shift = 5 };

// Modifiers that must not decide whether a hotkey fires: Num Lock always,
// Caps Lock unless the hotkey asks for it.
constexpr std::uint16_t kNumLock = XCB_MOD_MASK_2;
// Everything else in an event's state, such as Num Lock or a held mouse button, is masked out
// before the lookup in pressed().
constexpr std::uint16_t kRelevant =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Map key for a hotkey: the modifiers are those requested, without the Num Lock and Caps Lock
// variants grabbed beside them.
struct Grab {
    xcb_keycode_t keycode;
    std::uint16_t modifiers;
    bool operator<(const Grab &o) const { return keycode != o.keycode ? keycode < o.keycode : modifiers < o.modifiers; }
};

// Methods ending in Locked expect mutex_ to be held. XCB connections may be shared between
// threads, so run() reads events without the lock while set() sends requests.
class HotKeyService {
public:
    std::vector<HotKeyRefusal> set(const std::vector<HotKeyRequest> &requests) {
        std::lock_guard lock(mutex_);
        // Clearing a set that was never registered must succeed even without a display, so no
        // connection is tried.
        if (requests.empty() && !connection_) {
            return {};
        }
        openLocked();
        if (!connection_)
            throw CallError(unavailable_);
        // Must come before the new grabs: entries left in the table would make an unchanged hotkey
        // look like a duplicate of itself.
        ungrabAllLocked();
        std::vector<HotKeyRefusal> refusals;
        // Fetched anew on each call, so the keys are resolved against the current keyboard layout.
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection_);
        for (const auto &request : requests) {
            if (auto why = grabLocked(symbols, request))
                refusals.push_back({request.id, *why});
        }
        xcb_key_symbols_free(symbols);
        // Sends the ungrab requests that a partly failed grabLocked() may have left in the output
        // buffer.
        xcb_flush(connection_);
        return refusals;
    }

    void subscribe(std::int64_t port) {
        std::lock_guard lock(mutex_);
        openLocked();
        if (!connection_) {
            // The port gets this one message and is not stored, so it has to subscribe again to
            // receive events later.
            postToPort(port, wire::textReply(wire::Outcome::error, unavailable_));
            return;
        }
        subscribers_.push_back(port);
    }

    void shutdown() {
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            // The thread polls without a timeout, so this write is what wakes it; a negative
            // descriptor means it was never started.
            if (wakeFd_ >= 0) {
                std::uint64_t one = 1;
                [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof(one));
            }
            thread = std::move(thread_);
        }
        // Joined with the mutex released, because run() and pressed() take it and would otherwise
        // deadlock with this wait.
        if (thread.joinable())
            thread.join();
        std::lock_guard lock(mutex_);
        if (connection_) {
            ungrabAllLocked();
            xcb_disconnect(connection_);
            connection_ = nullptr;
        }
    }

private:
    // On failure connection_ stays null and unavailable_ holds the reason; the next call tries
    // again.
    void openLocked() {
        if (connection_ || stopping_)
            return;
        const char *display = std::getenv("DISPLAY");
        if (!display || !*display) {
            const char *wayland = std::getenv("WAYLAND_DISPLAY");
            unavailable_ = wayland && *wayland ? "global hotkeys are not supported on Wayland without an X11 display"
                                               : "global hotkeys need an X11 display and none is available";
            return;
        }
        int screenIndex = 0;
        xcb_connection_t *c = xcb_connect(nullptr, &screenIndex);
        // xcb_connect() reports failure through an object in an error state, which still has to be
        // disconnected to free it.
        if (!c || xcb_connection_has_error(c)) {
            if (c)
                xcb_disconnect(c);
            unavailable_ = std::string("cannot connect to the X11 display ") + display;
            return;
        }
        const xcb_setup_t *setup = xcb_get_setup(c);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screenIndex && it.rem; ++i)
            xcb_screen_next(&it);
        if (!it.rem) {
            xcb_disconnect(c);
            unavailable_ = "the X11 display has no screen";
            return;
        }
        wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        connection_ = c;
        root_ = it.data->root;
        // Started last, since run() reads wakeFd_ and connection_ without the lock.
        thread_ = std::thread([this] { run(); });
    }

    // Grabs one hotkey in every combination of the ignored modifiers; gives
    // the reason when it cannot be registered.
    std::optional<std::string> grabLocked(xcb_key_symbols_t *symbols, const HotKeyRequest &request) {
        // A bare key grabbed on the root window would be taken away from every other program.
        if (request.modifiers.empty())
            return "a hotkey needs at least one modifier";
        std::uint16_t mods = 0;
        for (int m : request.modifiers) {
            switch (m) {
            case alt:
                mods |= XCB_MOD_MASK_1;
                break;
            case capsLock:
                mods |= XCB_MOD_MASK_LOCK;
                break;
            case control:
                mods |= XCB_MOD_MASK_CONTROL;
                break;
            case meta:
                mods |= XCB_MOD_MASK_4;
                break;
            case shift:
                mods |= XCB_MOD_MASK_SHIFT;
                break;
            case fn:
                return "the Fn modifier cannot be used for global hotkeys on X11";
            default:
                return "unknown modifier " + std::to_string(m);
            }
        }
        std::uint32_t keysym = keysymForUsage(request.key);
        if (keysym == 0)
            return "key " + std::to_string(request.key) + " has no X11 equivalent";
        // The list is allocated by the library and ends with XCB_NO_SYMBOL; when several keycodes
        // give the keysym, the first is used.
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
        if (!codes || codes[0] == XCB_NO_SYMBOL) {
            std::free(codes);
            return "key " + std::to_string(request.key) + " is not on the current keyboard layout";
        }
        xcb_keycode_t keycode = codes[0];
        std::free(codes);

        // X11 matches a grab's modifiers exactly, so each lock state needs its own grab. Control
        // (0x04) gives 0x04, 0x14, 0x06 and 0x16; Control with Caps Lock (0x06) gives only 0x06
        // and 0x16.
        std::vector<std::uint16_t> variants{mods, static_cast<std::uint16_t>(mods | kNumLock)};
        if (!(mods & XCB_MOD_MASK_LOCK)) {
            variants.push_back(mods | XCB_MOD_MASK_LOCK);
            variants.push_back(mods | XCB_MOD_MASK_LOCK | kNumLock);
        }
        // The X server lets a client replace its own grab without an error, so a duplicate within
        // the set has to be caught here.
        if (auto used = grabs_.find(Grab{keycode, mods}); used != grabs_.end())
            return "the key combination is already used by hotkey " + std::to_string(used->second.id);
        // All requests are sent before the first answer is awaited, which saves a round trip per
        // variant.
        std::vector<xcb_void_cookie_t> cookies;
        for (auto v : variants)
            cookies.push_back(
                xcb_grab_key_checked(connection_, 1, root_, v, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::optional<std::string> failure;
        std::vector<std::uint16_t> taken;
        for (std::size_t i = 0; i < cookies.size(); ++i) {
            xcb_generic_error_t *error = xcb_request_check(connection_, cookies[i]);
            if (!error) {
                taken.push_back(variants[i]);
                continue;
            }
            // Only the first reason is kept, but the loop goes on so that every error is freed and
            // `taken` is complete.
            if (!failure)
                failure = error->error_code == XCB_ACCESS
                              ? std::string("the key combination is already taken by another program")
                              : "X11 refused the key grab (error " + std::to_string(error->error_code) + ")";
            std::free(error);
        }
        // A hotkey granted for some variants only would work or not depending on the lock keys, so
        // it is given up as a whole.
        if (failure) {
            for (auto v : taken)
                xcb_ungrab_key(connection_, keycode, root_, v);
            return failure;
        }
        grabs_[Grab{keycode, mods}] = Grabbed{request.id, std::move(variants)};
        return std::nullopt;
    }

    void ungrabAllLocked() {
        for (const auto &[grab, grabbed] : grabs_)
            for (auto v : grabbed.variants)
                xcb_ungrab_key(connection_, grab.keycode, root_, v);
        grabs_.clear();
        // A round trip: once the call returns, the server has released the
        // keys, so another program may take them at once.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    void pressed(xcb_keycode_t keycode, std::uint16_t state) {
        std::lock_guard lock(mutex_);
        std::uint16_t mods = state & kRelevant;
        // The exact state is tried first, so a hotkey that asks for Caps Lock wins over the same
        // one without it. With Control, Caps Lock and Num Lock down, 0x16 is masked to 0x06; if
        // that is not registered, 0x04 is looked up.
        auto found = grabs_.find(Grab{keycode, mods});
        if (found == grabs_.end())
            found = grabs_.find(Grab{keycode, static_cast<std::uint16_t>(mods & ~XCB_MOD_MASK_LOCK)});
        if (found == grabs_.end())
            return;
        wire::Writer w;
        w.u8(static_cast<std::uint8_t>(wire::Outcome::success));
        w.u32(found->second.id);
        auto message = w.take();
        std::vector<std::int64_t> alive;
        for (auto port : subscribers_)
            if (postToPort(port, message))
                alive.push_back(port);
        subscribers_ = std::move(alive);
    }

    // The X server drops a client's grabs with its connection, so the table is emptied too.
    void connectionLost() {
        std::lock_guard lock(mutex_);
        auto message = wire::textReply(wire::Outcome::error, "the connection to the X11 display was lost");
        for (auto port : subscribers_)
            postToPort(port, message);
        subscribers_.clear();
        grabs_.clear();
    }

    void run() {
        int xfd = xcb_get_file_descriptor(connection_);
        for (;;) {
            pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {xfd, POLLIN, 0}};
            // An interrupted poll falls through harmlessly: the stop flag is checked and reading
            // events does not block.
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            {
                std::lock_guard lock(mutex_);
                if (stopping_)
                    return;
            }
            // Drained until empty, because XCB may have read several events into its own queue,
            // where poll() cannot see them.
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
                // The top bit only marks events sent by another client, so it is masked off.
                if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
                    auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
                    pressed(press->detail, press->state);
                }
                std::free(event);
            }
            // A null event means either an empty queue or a broken connection; this tells them
            // apart.
            if (xcb_connection_has_error(connection_)) {
                connectionLost();
                return;
            }
        }
    }

    std::mutex mutex_;
    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = 0;
    int wakeFd_ = -1;
    std::thread thread_;
    bool stopping_ = false;
    std::string unavailable_;
    // A registered hotkey: its id and the modifier variants grabbed for it.
    struct Grabbed {
        std::uint32_t id;
        std::vector<std::uint16_t> variants;
    };
    std::map<Grab, Grabbed> grabs_;
    std::vector<std::int64_t> subscribers_;
};

HotKeyService &service() {
    // Never deleted, so the event thread cannot outlive the object at process exit.
    static HotKeyService *s = new HotKeyService;
    return *s;
}

} // namespace

// The upper 16 bits hold the usage page and the lower 16 the key: 0x00070004 is page 7, key 0x04,
// and gives XK_a. The ranges work because the keysyms in each are consecutive.
std::uint32_t keysymForUsage(std::uint32_t key) {
    if ((key >> 16) != 7)
        return 0;
    std::uint32_t u = key & 0xffff;
    if (u >= 0x04 && u <= 0x1d)
        return XK_a + (u - 0x04);
    if (u >= 0x1e && u <= 0x26)
        return XK_1 + (u - 0x1e);
    // HID places 0 after 9, while its keysym comes before XK_1, so it falls outside the range
    // above.
    if (u == 0x27)
        return XK_0;
    if (u >= 0x3a && u <= 0x45)
        return XK_F1 + (u - 0x3a);
    if (u >= 0x68 && u <= 0x73)
        return XK_F13 + (u - 0x68);
    if (u >= 0x59 && u <= 0x61)
        return XK_KP_1 + (u - 0x59);
    static const std::map<std::uint32_t, std::uint32_t> table = {
        {0x28, XK_Return},       {0x29, XK_Escape},      {0x2a, XK_BackSpace},   {0x2b, XK_Tab},
        {0x2c, XK_space},        {0x2d, XK_minus},       {0x2e, XK_equal},       {0x2f, XK_bracketleft},
        {0x30, XK_bracketright}, {0x31, XK_backslash},   {0x33, XK_semicolon},   {0x34, XK_apostrophe},
        {0x35, XK_grave},        {0x36, XK_comma},       {0x37, XK_period},      {0x38, XK_slash},
        {0x39, XK_Caps_Lock},    {0x46, XK_Print},       {0x47, XK_Scroll_Lock}, {0x48, XK_Pause},
        {0x49, XK_Insert},       {0x4a, XK_Home},        {0x4b, XK_Prior},       {0x4c, XK_Delete},
        {0x4d, XK_End},          {0x4e, XK_Next},        {0x4f, XK_Right},       {0x50, XK_Left},
        {0x51, XK_Down},         {0x52, XK_Up},          {0x53, XK_Num_Lock},    {0x54, XK_KP_Divide},
        {0x55, XK_KP_Multiply},  {0x56, XK_KP_Subtract}, {0x57, XK_KP_Add},      {0x58, XK_KP_Enter},
        {0x62, XK_KP_0},         {0x63, XK_KP_Decimal},  {0x65, XK_Menu},
    };
    auto found = table.find(u);
    // grabLocked() turns 0 into a refusal for that request.
    return found == table.end() ? 0 : found->second;
}

std::vector<HotKeyRefusal> setHotKeys(const std::vector<HotKeyRequest> &requests) { return service().set(requests); }

void subscribeHotKeyEvents(std::int64_t port) { service().subscribe(port); }

// Final: stopping_ is not reset, so the service opens no connection afterwards.
void shutdownHotKeys() { service().shutdown(); }

} // namespace nimbrel
