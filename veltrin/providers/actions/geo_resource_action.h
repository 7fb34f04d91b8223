#pragma once

// Geodata files.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class GeoResourceAction : public Action {};

inline const auto geoResourceActionProvider = actionCell<GeoResourceAction>(QStringLiteral("geoResourceAction"));

} // namespace veltrin
