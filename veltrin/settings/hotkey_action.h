#pragma once

// One global hotkey binding: an action, the key code the recorder captured
// and the set of modifiers. The hotkey manager registers a binding only
// with a key and at least one modifier.

#include "veltrin/common/json_fwd.h"
#include "veltrin/enum/enums.h"
#include "veltrin/records/record.h"

namespace veltrin {

#define VELTRIN_HOT_KEY_ACTION_FIELDS(F, R)                                                                            \
    R(HotAction, action)                                                                                               \
    F(std::optional<qint64>, key, std::nullopt)                                                                        \
    F(OrderedSet<KeyboardModifier>, modifiers, {})

class HotKeyAction {
    VELTRIN_RECORD(HotKeyAction, VELTRIN_HOT_KEY_ACTION_FIELDS)
    VELTRIN_RECORD_JSON(HotKeyAction)
};

// The bindings of a new settings record: none until the user records one.
const QList<HotKeyAction> &defaultHotKeyActions();

} // namespace veltrin
