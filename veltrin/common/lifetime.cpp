/*
 * Gives LifetimeEnded its fixed text, a literal that needs no allocation.
 */
#include "veltrin/common/lifetime.h"

namespace veltrin {

const char *LifetimeEnded::what() const noexcept { return "the owner of this work has ended"; }

} // namespace veltrin
