#pragma once

// Records decoded straight from JSON text with simdjson's on-demand API,
// without building a JSON tree first: the hot, read-only answers (a core
// connection list holds thousands of connections). Include only in .cpp
// files (and benchmarks); it brings in simdjson.
//
// The quick readers give exactly what the strict readers give. They take the
// ordinary forms only and decline everything else by throwing Unsupported (or
// simdjson_error for malformed text): the caller then reads the same text
// the strict way, which decides between a record and the strict reader's
// exact error. Values nobody reads (unknown keys) are still fully walked, so
// malformed text is never accepted.

#include "veltrin/models/connection.h"
#include "veltrin/models/json.h"

#include <QList>
#include <simdjson.h>

namespace veltrin::ondemand_records {

// The quick path declines; read the text with the strict reader instead.
struct Unsupported {};

TrackerInfo trackerInfo(simdjson::ondemand::object object);

// The connections of a getConnections result, as trackerInfosOf reads them
// from a JSON tree: the object items of its "connections" list.
QList<TrackerInfo> trackerInfosOf(simdjson::ondemand::value result);

// The whole value as a JSON tree (small values: the frame's head members).
Json toJson(simdjson::ondemand::value value);

// Reads the value through without keeping it (checks it is well formed).
void walk(simdjson::ondemand::value value);

} // namespace veltrin::ondemand_records
