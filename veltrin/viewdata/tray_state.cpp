/*
 * Expands the TrayState record and filters hotkeys for the tray.
 */
#include "veltrin/viewdata/tray_state.h"

#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(TrayState, VELTRIN_TRAY_STATE_FIELDS)

TrayHotKeys trayHotKeysOf(const QList<HotKeyAction> &actions, const QList<HotAction> &failed) {
    TrayHotKeys out;
    for (const HotKeyAction &action : actions) {
        if (!action.key() || failed.contains(action.action()))
            continue;
        // One of these four modifiers is enough. A bare key, or one whose modifiers all lie
        // outside the four, leaves this false and is left out.
        bool modified = false;
        for (KeyboardModifier m : action.modifiers()) {
            if (m == KeyboardModifier::control || m == KeyboardModifier::alt || m == KeyboardModifier::shift ||
                m == KeyboardModifier::meta)
                modified = true;
        }
        if (modified)
            out.set(action.action(), action);
    }
    return out;
}

} // namespace veltrin
