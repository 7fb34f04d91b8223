#pragma once

// Splitting one CPU-bound job (decoding a long list, say) over the threads
// that are free right now.

#include <functional>

namespace veltrin {

// Calls work(slice) once for every slice in [0, slices), on the calling
// thread and on up to maxThreads - 1 threads of the global pool that are
// idle at the moment of the call; returns when every slice is done. Never
// waits for a busy pool: when no pool thread is free the calling thread does
// all the slices. The slices are taken in order, one at a time, so give
// more slices than threads for an even load. work must not throw.
void forEachSlice(int slices, int maxThreads, const std::function<void(int)> &work);

// The threads a CPU-bound job may use here (at least 1).
int cpuThreads();

} // namespace veltrin
