#pragma once

// Where the helper and its core may lie. The service runs the helper, and
// the helper starts the core, with root's rights; any account that can
// write either file, or rename anything in a folder above them, could run
// its own code as root. Both files and every folder above them must
// therefore belong to root (or to the account the helper runs as, which
// gains nothing) and be writable by nobody else. A root-owned folder with
// the sticky bit (such as /tmp) also passes above the file's own folder: in
// it, only an entry's owner may rename or remove that entry. The file's own
// folder is never writable by others, sticky or not.
#include <optional>
#include <string>

namespace orbelith::helper {

// The first of `path` (open as `fd`) and the folders above it that another
// account could change; nothing when there is none.
std::optional<std::string> untrustedPlacement(int fd, const std::string &path);

// The message of a refused placement, naming `offender` and what to do.
std::string untrustedPlacementMessage(const std::string &offender);

// Opens the file at `path` and checks it; raises HelperFailure with the
// refusal (or with the system error of the open, below the path).
void requireTrustedPlacement(const std::string &path);

} // namespace orbelith::helper
