#pragma once

// The reader of a started core's standard error: every line goes into the
// log ring. It never stops reading before the end of the stream: closing
// the read end early would make the core's next write to its standard
// error fail with SIGPIPE and kill it. So a line that is not UTF-8 is
// dropped alone, and an overlong line is cut to kMaxLineBytes.
#include "helper/src/service/hub/log_ring.h"

#include <cstddef>

namespace orbelith::helper {

inline constexpr std::size_t kStderrBufferBytes = 8192;
inline constexpr std::size_t kMaxLineBytes = 16 * 1024;

// Reads `fd` line by line into `ring` until the end of the stream or a read
// failure, then closes `fd`.
void pumpCoreStderr(int fd, LogRing &ring);

} // namespace orbelith::helper
