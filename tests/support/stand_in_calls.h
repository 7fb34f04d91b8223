#pragma once

// The stand-in core's record of calls: one JSON object a line,
// {"method", "arguments"}, appended as each call arrives.
#include "veltrin/common/json_fwd.h"

#include <QList>
#include <QString>

namespace veltrin::test {

// Every call in the log at `logPath`, in order; only those of `method` when
// one is given. A line still being written (the stand-in runs beside the
// test) is skipped.
QList<Json> standInCalls(const QString &logPath, const QString &method = {});

} // namespace veltrin::test
