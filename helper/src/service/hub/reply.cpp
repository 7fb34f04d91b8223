/*
 * Builds the helper's HTTP replies: errorReply puts code, message and optional details into JSON
 * and passes it to jsonReply, while pingTextReply answers in plain text with the protocol header.
 */
#include "helper/src/service/hub/reply.h"

namespace orbelith::helper {

// Compares names with exact case and returns the first match; the pointer is good only while
// headers is unchanged.
const std::string *HttpReply::header(const std::string &name) const {
    for (const auto &[key, value] : headers)
        if (key == name)
            return &value;
    return nullptr;
}

HttpReply jsonReply(unsigned status, const Json &body) {
    HttpReply reply;
    reply.status = status;
    reply.headers.emplace_back("Content-Type", "application/json");
    // By default dump throws on invalid UTF-8; with replace, such bytes in a message become
    // U+FFFD.
    reply.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    return reply;
}

HttpReply errorReply(unsigned status, const std::string &code, const std::string &message, std::optional<int> osError) {
    Json body = Json::object();
    body["code"] = code;
    body["message"] = message;
    if (osError) {
        Json details = Json::object();
        details["osError"] = *osError;
        body["details"] = std::move(details);
    }
    return jsonReply(status, body);
}

HttpReply pingTextReply(unsigned status, std::string body) {
    HttpReply reply;
    reply.status = status;
    reply.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    reply.headers.emplace_back(kProtocolHeader, kProtocolVersion);
    reply.body = std::move(body);
    return reply;
}

} // namespace orbelith::helper
