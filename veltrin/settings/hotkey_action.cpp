/*
 * Implements the HotKeyAction record with its JSON conversion, and supplies one shared empty list
 * as the default bindings.
 */
#include "veltrin/settings/hotkey_action.h"

#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(HotKeyAction, VELTRIN_HOT_KEY_ACTION_FIELDS)
VELTRIN_RECORD_JSON_IMPL(HotKeyAction)

const QList<HotKeyAction> &defaultHotKeyActions() {
    static const QList<HotKeyAction> none;
    return none;
}

} // namespace veltrin
