#pragma once

// The helper's HTTP protocol (version 8): the request guard every request
// passes, the four routes (GET /ping, POST /start, POST /stop, GET /logs)
// and the mapping of every refusal onto exactly one error reply. Each
// request stands alone; the only shared state is the core slot and the log
// ring of the CoreHost.
#include "helper/src/service/hub/managed_core.h"
#include "helper/src/service/hub/reply.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orbelith::helper {

inline constexpr std::uint64_t kMaxBodyBytes = 4096;

struct RequestView {
    std::string method; // as sent, e.g. "GET"
    std::string target; // origin form: path and optional query
    // Header names in lower case, in the order received.
    std::vector<std::pair<std::string, std::string>> headers;
    bool chunked = false;
};

// The whole body (its declared length is at most kMaxBodyBytes), or
// nothing when reading failed; `timedOut` when it did not arrive within
// the connection's time limit.
struct BodyRead {
    std::optional<std::string> body;
    bool timedOut = false;
};
using BodyReader = std::function<BodyRead()>;

// The reply for one request. `bodyRead` tells whether the body was read.
HttpReply helperRoutes(const RequestView &request, const BodyReader &readBody, CoreHost &host,
                       const std::string &serviceName);

// The host test of the guard: one whole URI authority whose host part is
// 127.0.0.1, localhost or the service name (ASCII case ignored).
bool isAllowedHost(const std::string &value, const std::string &serviceName);

} // namespace orbelith::helper
