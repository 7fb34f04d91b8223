#pragma once

// User messages: one posted message and the button it may offer.

#include "veltrin/enum/enums.h"
#include "veltrin/records/record.h"
#include "veltrin/viewdata/callback.h"

namespace veltrin {

// The button runs `action` after the message has been dismissed. Two
// actions are equal only as the same callback, or as the same method bound
// to the same receiver (Callback::bound).
#define VELTRIN_MESSAGE_ACTION_STATE_FIELDS(F, R)                                                                      \
    R(QString, actionText)                                                                                             \
    R(Callback<void()>, action)

class MessageActionState {
    VELTRIN_RECORD(MessageActionState, VELTRIN_MESSAGE_ACTION_STATE_FIELDS)
};

#define VELTRIN_COMMON_MESSAGE_FIELDS(F, R)                                                                            \
    R(QString, id)                                                                                                     \
    R(QString, text)                                                                                                   \
    F(MessageLevel, level, MessageLevel::info)                                                                         \
    R(Duration, duration)                                                                                              \
    F(std::optional<MessageActionState>, actionState, std::nullopt)

// A message that replaces an equal visible one is a copy with that one's id.
class CommonMessage {
    VELTRIN_RECORD(CommonMessage, VELTRIN_COMMON_MESSAGE_FIELDS)
public:
    // A new message with a fresh random UUID and the level's duration.
    static CommonMessage create(const QString &text, MessageLevel level = MessageLevel::info,
                                const std::optional<MessageActionState> &actionState = std::nullopt);

    // 3 s for info and success, 5 s for warning, 6 s for error; at least
    // 6 s when the message offers a button.
    static Duration durationFor(MessageLevel level, bool hasAction);

    // The status-message layer merges by text and level, not by equality.
    bool sameContent(const CommonMessage &other) const { return text() == other.text() && level() == other.level(); }
};

} // namespace veltrin
