#pragma once

// The editor's key table: 30 entries tried in order, each an action with
// the key combinations that run it (Control on every platform, an exact set
// of Control, Shift, Alt and Meta, key repeats accepted, the keypad state
// ignored) and whether it changes the text (then a read-only editor swallows
// it without effect).
#include <Qt>
#include <functional>
#include <optional>
#include <vector>

namespace quillet {

class QuilletController;

struct ShortcutActivator {
    int key = 0;
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;

    bool accepts(int pressedKey, Qt::KeyboardModifiers modifiers) const;
};

// Accepts what any of its activators accepts.
struct AnyShortcutActivator {
    std::vector<ShortcutActivator> activators;
    bool accepts(int pressedKey, Qt::KeyboardModifiers modifiers) const;
};

struct ShortcutEntry {
    bool edits = false;
    std::optional<AnyShortcutActivator> keys;
    std::function<void()> run;
};

// What the table runs outside the controller.
struct ShortcutHooks {
    // Opens the find panel, with the replace row when asked.
    std::function<void(bool replace)> showFind;
    bool readOnly = false;
};

std::vector<ShortcutEntry> shortcutActions(QuilletController &controller, const ShortcutHooks &hooks);

// The first entry that accepts the key, or null.
const ShortcutEntry *matchShortcut(const std::vector<ShortcutEntry> &table, int key, Qt::KeyboardModifiers modifiers);

} // namespace quillet
