#pragma once

// Records read straight from a parsed simdjson document (the DOM tape),
// without building a JSON tree first: the hot, read-only answers (a core
// connection list holds thousands of connections). Include only in .cpp
// files (and benchmarks); it brings in simdjson.
//
// The quick readers give exactly what the strict readers give. They take the
// ordinary forms only and decline everything else by throwing Unsupported:
// the caller then reads the same value the strict way (through a JSON
// tree), which decides between a record and the strict reader's exact
// error. The document is already known to be well formed JSON.

#include "veltrin/common/json_fwd.h"
#include "veltrin/payloads/connection.h"

#include <QList>
#include <simdjson.h>

namespace veltrin::quick_records {

// The quick path declines; read the value with the strict reader instead.
struct Unsupported {};

// The connections of a getConnections result, as trackerInfosOf reads them
// from a JSON tree: the object items of its "connections" list. Long lists
// are converted by several threads of the global pool, the caller's among
// them; the document must stay untouched meanwhile.
QList<TrackerInfo> trackerInfosOf(simdjson::dom::element result);

// The whole value as a JSON tree. A repeated key keeps its first place and
// its last value, as in the strict reader.
Json toJson(simdjson::dom::element element);

} // namespace veltrin::quick_records
