/*
 * Settles which container a façade call acts on: the caller's own wins over the installed one.
 */
#include "veltrin/bind/calls.h"

#include "veltrin/bind/cell_registry.h"

namespace veltrin::bind {

StateContainer &callTarget(StateContainer *in) {
    StateContainer *target = in ? in : installedContainer();
    if (!target)
        throw CallsUnavailable();
    return *target;
}

} // namespace veltrin::bind
