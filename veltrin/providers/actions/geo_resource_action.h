/*
 * Declares an action that adds no members to Action, and its provider.
 */
#pragma once

// Geodata files.

#include "veltrin/providers/actions/action.h"

namespace veltrin {

class GeoResourceAction : public Action {};

extern const NotifierCell<GeoResourceAction> geoResourceActionProvider;

} // namespace veltrin
