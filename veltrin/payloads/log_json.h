#pragma once

// The JSON mapping of the data model's log line. The line itself is the
// logger's `Log` (veltrin/common/logger.h): the bottom layer needs it, and
// one definition serves the logger, the core's log events and the views.
//
// Keys: "LogLevel" (wire name, missing or null gives info, an unknown name
// fails), "Payload" (missing or null gives ""), "dateTime". Reading ignores
// the stored "dateTime" and stamps the moment of reading (logDateTimeNow()),
// so a line pushed by the core carries the time it was received.

#include "veltrin/common/json_fwd.h"
#include "veltrin/common/logger.h"

namespace veltrin {

Log logFromJson(const Json &json);
Json logToJson(const Log &log);

} // namespace veltrin
