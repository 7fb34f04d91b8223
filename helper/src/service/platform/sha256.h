#pragma once

#include <string>

namespace orbelith::helper {

// SHA-256 of everything `fd` yields from its current offset, read in pieces
// of at most 4096 bytes, as 64 lowercase hexadecimal digits; raises
// HelperFailure with the system error of a failed read.
std::string sha256OfFile(int fd);

} // namespace orbelith::helper
