#pragma once

#include <string>

namespace orbelith::helper {

// The service mode: runs the loopback server for `ownerSid` until SIGTERM
// or SIGINT. Gives 0 after a stop, 1 when the server could not be set up;
// like a service, it writes nothing about its failure (systemd sees the
// exit status).
int runHelperService(const std::string &ownerSid, const std::string &expectedCoreSha256);

} // namespace orbelith::helper
