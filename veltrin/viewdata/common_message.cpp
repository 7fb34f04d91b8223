/*
 * Builds a posted message with a new id and a display time worked out from its level and from
 * whether it offers a button.
 */
#include "veltrin/viewdata/common_message.h"

#include "veltrin/common/snowflake.h"
#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(MessageActionState, VELTRIN_MESSAGE_ACTION_STATE_FIELDS)
VELTRIN_RECORD_IMPL(CommonMessage, VELTRIN_COMMON_MESSAGE_FIELDS)

Duration CommonMessage::durationFor(MessageLevel level, bool hasAction) {
    using std::chrono::seconds;
    // Stays in force for a level value that none of the cases names.
    Duration d = seconds(3);
    switch (level) {
    case MessageLevel::info:
    case MessageLevel::success:
        d = seconds(3);
        break;
    case MessageLevel::warning:
        d = seconds(5);
        break;
    case MessageLevel::error:
        d = seconds(6);
        break;
    }
    // A minimum, not an addition: a warning with a button rises from 5 s to 6 s, an error stays at
    // 6 s.
    if (hasAction && d < seconds(6))
        d = seconds(6);
    return d;
}

CommonMessage CommonMessage::create(const QString &text, MessageLevel level,
                                    const std::optional<MessageActionState> &actionState) {
    return CommonMessage({.id = uuidV4(),
                          .text = text,
                          .level = level,
                          .duration = durationFor(level, actionState.has_value()),
                          .actionState = actionState});
}

} // namespace veltrin
