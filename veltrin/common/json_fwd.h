#pragma once

// The one JSON type of the application: an object keeps its keys in the
// order they were read or inserted (the configuration build and the record
// writers rely on that). Include "veltrin/common/json.h" to work with values.

#include <nlohmann/json_fwd.hpp>

namespace veltrin {

using Json = nlohmann::ordered_json;

} // namespace veltrin
