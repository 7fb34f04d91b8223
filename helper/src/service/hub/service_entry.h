#pragma once

#include <string>

namespace orbelith::helper {

// The service mode: runs the loopback server for `ownerSid` until SIGTERM
// or SIGINT. Gives 0 after a stop, 1 when the server could not be set up;
// like a service, it writes nothing about its failure (systemd sees the
// exit status).
int runHelperService(const std::string &ownerSid, const std::string &expectedCoreSha256);

// Set to "1" in the helper's environment at its start (tests only): accept
// the stand-in core whose digest a build with tests or benchmarks embeds.
inline constexpr const char *kAcceptStandInCoreEnv = "ORBELITH_HELPER_ACCEPT_STAND_IN_CORE";

// The digest the service accepts: the built-in one, except that the
// stand-in's is accepted only under kAcceptStandInCoreEnv. The stand-in
// does what its pipe peer asks, so an installed test build must not start
// it with root's rights; without the switch no core file matches.
std::string acceptedCoreSha256(const std::string &builtIn, bool builtInIsStandIn);

} // namespace orbelith::helper
