#pragma once

// System-wide hotkeys through X11 key grabs on the root window. Keys are USB
// HID usage codes (page 7), modifiers the indices of HotKeyModifier. Without
// an X display every non-empty registration fails with a clear text.
#include <cstdint>
#include <string>
#include <vector>

namespace nimbrel {

struct HotKeyRequest {
    std::uint32_t id = 0;
    std::uint32_t key = 0;
    std::vector<int> modifiers;
};

struct HotKeyRefusal {
    std::uint32_t id = 0;
    std::string message;
};

// Replaces the registered set; gives one refusal per request that could not
// be grabbed. Raises CallError when hotkeys are unavailable.
std::vector<HotKeyRefusal> setHotKeys(const std::vector<HotKeyRequest> &requests);

// Sends the ids of pressed hotkeys to `port` from now on (an error message
// instead when hotkeys are unavailable).
void subscribeHotKeyEvents(std::int64_t port);

// The X keysym for a HID usage code, 0 when the key has none.
std::uint32_t keysymForUsage(std::uint32_t usage);

void shutdownHotKeys();

} // namespace nimbrel
