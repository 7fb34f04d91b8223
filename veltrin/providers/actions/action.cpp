/*
 * Gives Action its defaulted destructor in one source file.
 */
#include "veltrin/providers/actions/action.h"

namespace veltrin {

Action::~Action() = default;

} // namespace veltrin
