#pragma once

// A complete reply of the helper's protocol: status, headers and body.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orbelith::helper {

using Json = nlohmann::ordered_json;

inline constexpr const char *kProtocolHeader = "x-orbelith-helper-protocol";
inline constexpr const char *kProtocolVersion = "8";

struct HttpReply {
    unsigned status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    const std::string *header(const std::string &name) const;
};

// Compact JSON, non-ASCII written as UTF-8, keys in insertion order.
HttpReply jsonReply(unsigned status, const Json &body);
// The error record {code, message[, details{osError}]}.
HttpReply errorReply(unsigned status, const std::string &code, const std::string &message,
                     std::optional<int> osError = std::nullopt);
// The ping's text reply, with the protocol header.
HttpReply pingTextReply(unsigned status, std::string body);

} // namespace orbelith::helper
