/*
 * Turns one parsed HTTP request into one reply. helperRoutes runs guard first, then splits the
 * target into path and query, and matches the path's single segment against the four routes. Each
 * route checks its method before its input. Start and stop pass through readJsonBody, which judges
 * the headers before any body is read, and then through parseRecord, which hands the fields over
 * in a fixed order. The helpers report a failed check as a Refusal or an empty optional, and
 * refusalReply turns the reason into the reply. Exceptions from the CoreHost tasks are caught here
 * and become replies too.
 */
#include "helper/src/service/hub/routes.h"

#include "helper/src/failure.h"
#include "helper/src/identity.h"

#include <cstring>
#include <variant>

namespace orbelith::helper {

namespace {

// The reasons for turning a request down. guard and readJsonBody return one of these and leave the
// wording to refusalReply, so status, code and message for a reason are set in one place.
enum class Refusal {
    pathMismatch,
    forbidden,
    invalidQuery,
    badJson,
    tooLarge,
    lengthRequired,
    invalidHeader,
    wrongMethod,
    bodyTimeout,
    other,
};

// The switch has no default label, so compilers that check enum switches can warn when a new
// reason has no case. A reason that leaves the switch ends in the 500 at the bottom.
HttpReply refusalReply(Refusal refusal) {
    switch (refusal) {
    case Refusal::pathMismatch:
        return errorReply(404, "notFound", "Helper endpoint not found");
    case Refusal::forbidden: {
        HttpReply reply = errorReply(403, "invalidRequest", "browser origins and non-local hosts are not allowed");
        // serveConnection looks for this header in the reply and ends the connection when it is
        // present, so the client gets no second request on it.
        reply.headers.emplace_back("connection", "close");
        return reply;
    }
    case Refusal::invalidQuery: {
        HttpReply reply = errorReply(400, "invalidRequest", "invalid ping query");
        // A ping refused for its query still tells the client which protocol version the helper
        // speaks.
        reply.headers.emplace_back(kProtocolHeader, kProtocolVersion);
        return reply;
    }
    case Refusal::badJson:
        return errorReply(400, "invalidRequest", "invalid JSON request body");
    case Refusal::tooLarge: {
        // The number in this text is written out by hand and has to change together with
        // kMaxBodyBytes.
        HttpReply reply = errorReply(413, "invalidRequest", "request body exceeds 4096 bytes");
        reply.headers.emplace_back("connection", "close");
        return reply;
    }
    case Refusal::lengthRequired:
        return errorReply(411, "invalidRequest", "request body length is required");
    case Refusal::invalidHeader:
        return errorReply(400, "invalidRequest", "invalid request header");
    case Refusal::wrongMethod:
        return errorReply(405, "invalidRequest", "Helper endpoint does not accept this method");
    case Refusal::bodyTimeout: {
        HttpReply reply = errorReply(408, "invalidRequest", "request body did not arrive in time");
        reply.headers.emplace_back("connection", "close");
        return reply;
    }
    case Refusal::other:
        break;
    }
    return errorReply(500, "internalError", "unhandled Helper request rejection");
}

// The comparison is exact, so name must be given in lower case, the form RequestView promises. The
// pointers lead into request.headers and hold only while the request lives unchanged. Repeated
// headers keep the order in which they arrived.
std::vector<const std::string *> headerValues(const RequestView &request, const char *name) {
    std::vector<const std::string *> values;
    for (const auto &[key, value] : request.headers)
        if (key == name)
            values.push_back(&value);
    return values;
}

// Tab and 0x20 to 0x7E pass, as does an empty value. Other control characters, 0x7F and every byte
// from 0x80 up fail, so UTF-8 text beyond ASCII is turned down.
bool isVisibleAscii(const std::string &value) {
    for (unsigned char c : value)
        if (c != '\t' && (c < 0x20 || c > 0x7E))
            return false;
    return true;
}

bool isUnreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}
// strchr also finds the terminating zero of its string, so without the second test a NUL character
// would count as a delimiter.
bool isSubDelim(char c) { return std::strchr("!$&'()*+,;=", c) != nullptr && c != '\0'; }
bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Accepts the part of an authority before the '@', which may be empty. A '%' needs two hex digits
// after it: in "a%4" the sign is at 1, and 1 + 2 reaches the size 3, so the text is refused before
// text[3] is used as a digit.
bool isUserInfo(const std::string &text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() + 0 || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return false;
            // Skips the two digits just checked; the loop's own step passes the '%'.
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelim(c) && c != ':') {
            return false;
        }
    }
    return true;
}

// Tests for digits only. An empty text passes, so "localhost:" is a valid host with an empty port,
// and there is no upper bound on the number. readJsonBody uses it for lengths as well and tests
// for empty and overlong values itself.
bool isPort(const std::string &text) { return text.find_first_not_of("0123456789") == std::string::npos; }

} // namespace

bool isAllowedHost(const std::string &value, const std::string &serviceName) {
    // These characters would end the authority in a URI, so a value holding one is more than an
    // authority.
    if (value.empty() || value.find_first_of("/?#") != std::string::npos)
        return false;
    // Splits at the last '@'. isUserInfo does not accept an '@', so a value with two of them
    // fails. "user@localhost:80" leaves "localhost:80" for the host and port steps below.
    const auto at = value.rfind('@');
    std::string rest = value;
    if (at != std::string::npos) {
        if (!isUserInfo(value.substr(0, at)))
            return false;
        rest = value.substr(at + 1);
    }
    // An escaped host is refused rather than decoded, so the comparison at the end works on the
    // text as sent.
    if (rest.empty() || rest.find('%') != std::string::npos)
        return false;
    std::string host;
    // A bracketed literal may hold colons, so the port can only be looked for after the ']'.
    // "[::1]:80" gives the host "[::1]", brackets included. It parses, but passes the final
    // comparison only if the service name is that same text.
    if (rest[0] == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos)
            return false;
        host = rest.substr(0, close + 1);
        const std::string after = rest.substr(close + 1);
        if (host.find('[', 1) != std::string::npos)
            return false;
        if (!after.empty() && (after[0] != ':' || !isPort(after.substr(1))))
            return false;
        // Runs over the inside of the brackets only: index 0 and the last index are the brackets
        // themselves.
        for (std::size_t i = 1; i + 1 < host.size(); ++i) {
            const char c = host[i];
            if (!isUnreserved(c) && !isSubDelim(c) && c != ':')
                return false;
        }
    } else {
        // The first colon starts the port. A second one lands in the port text and fails isPort,
        // as in "a:1:2". Without a colon, substr takes the whole rest.
        const auto colon = rest.find(':');
        host = rest.substr(0, colon);
        if (colon != std::string::npos && !isPort(rest.substr(colon + 1)))
            return false;
        for (char c : host)
            if (!isUnreserved(c) && !isSubDelim(c))
                return false;
    }
    return equalsIgnoringAsciiCase(host, "127.0.0.1") || equalsIgnoringAsciiCase(host, "localhost") ||
           equalsIgnoringAsciiCase(host, serviceName);
}

namespace {

// Returns a reason to refuse, or nothing when the request may go on. Malformed header bytes are
// tested first, so they give 400 even where the same header would also lead to 403.
std::optional<Refusal> guard(const RequestView &request, const std::string &serviceName) {
    const auto origins = headerValues(request, "origin");
    const auto hosts = headerValues(request, "host");
    const std::string *origin = origins.empty() ? nullptr : origins.front();
    const std::string *host = hosts.empty() ? nullptr : hosts.front();
    if ((origin && !isVisibleAscii(*origin)) || (host && !isVisibleAscii(*host)))
        return Refusal::invalidHeader;
    // The mere presence of an Origin header refuses the request; its value plays no part, so
    // "null" is refused too.
    if (origin || (host && !isAllowedHost(*host, serviceName)))
        return Refusal::forbidden;
    return std::nullopt;
}

// "ping" for "/ping" and "/ping/"; empty for anything else.
std::string routeSegment(const std::string &path) {
    // A path of one character, such as "/", has no segment to return.
    if (path.size() < 2 || path[0] != '/')
        return {};
    std::string segment = path.substr(1);
    if (segment.back() == '/')
        segment.pop_back();
    // Only one trailing slash was removed, so "/ping//" still holds a slash here and is refused,
    // and "//" has become empty. Callers treat the empty result as an unknown path.
    if (segment.empty() || segment.find('/') != std::string::npos)
        return {};
    return segment;
}

// Decodes form encoding: "a%2Bb+c" becomes "a+b c". A '%' without two hex digits after it is kept
// as it stands instead of failing. The result may be any bytes, which is why pingDigest checks it
// for valid UTF-8.
std::string formDecode(const std::string &text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() + 0 && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
            // Both digits were checked, so stoi cannot throw and the value stays within 0 to 255.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Accepts a query whose only key is coreSha256, given once. An empty query gives nothing; the key
// without '=' gives an empty string, which counts as present. The digest's own form is not checked
// here.
std::optional<std::string> pingDigest(const std::string &query) {
    std::optional<std::string> digest;
    std::size_t start = 0;
    // With <= an empty query runs once and ends. After the last pair, start is size + 1, which
    // stops the loop before substr could be given a position past the end.
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        start = end + 1;
        // Empty pairs are allowed, so "coreSha256=ab&" still yields "ab".
        if (pair.empty())
            continue;
        const auto eq = pair.find('=');
        const std::string key = formDecode(pair.substr(0, eq));
        const std::string value = eq == std::string::npos ? std::string() : formDecode(pair.substr(eq + 1));
        // A digest that is already set means the key came twice; that fails instead of letting one
        // of the two values win.
        if (!isValidUtf8(key) || !isValidUtf8(value) || key != "coreSha256" || digest)
            return std::nullopt;
        digest = value;
    }
    return digest;
}

bool isTokenChar(char c) { return isUnreserved(c) || std::strchr("!#$%&'*+^`|", c) != nullptr; }

// The media type of a Content-Type value, lower-cased, when the value parses.
std::optional<std::string> mediaEssence(const std::string &value) {
    auto trim = [](std::string s) {
        const auto b = s.find_first_not_of(" \t");
        const auto e = s.find_last_not_of(" \t");
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    const auto semicolon = value.find(';');
    const std::string essence = trim(value.substr(0, semicolon));
    const auto slash = essence.find('/');
    // Both sides of the slash must be non-empty. A second slash fails in the loop below, because a
    // slash is not a token character.
    if (slash == std::string::npos || slash == 0 || slash + 1 == essence.size())
        return std::nullopt;
    for (std::size_t i = 0; i < essence.size(); ++i)
        if (i != slash && !isTokenChar(essence[i]))
            return std::nullopt;
    if (semicolon != std::string::npos) {
        std::string params = value.substr(semicolon + 1);
        std::size_t pos = 0;
        while (pos <= params.size()) {
            auto end = params.find(';', pos);
            // A quoted value may hold a semicolon.
            const auto quote = params.find('"', pos);
            // Applies only when the quote opens before the next semicolon. In ' a="x;y"; b=1' the
            // first semicolon is at 5 and the quote at 3, so the closing quote at 7 is found first
            // and the parameter ends at 8.
            if (quote != std::string::npos && (end == std::string::npos || quote < end)) {
                auto closing = quote + 1;
                // A backslash takes the next character with it, so an escaped quote does not end
                // the value. The step of two may pass the end, which the >= test below covers.
                while (closing < params.size() && params[closing] != '"')
                    closing += params[closing] == '\\' ? 2 : 1;
                if (closing >= params.size())
                    return std::nullopt;
                end = params.find(';', closing);
            }
            if (end == std::string::npos)
                end = params.size();
            const std::string param = trim(params.substr(pos, end - pos));
            pos = end + 1;
            if (param.empty())
                continue;
            const auto eq = param.find('=');
            if (eq == std::string::npos || eq == 0)
                return std::nullopt;
            for (std::size_t i = 0; i < eq; ++i)
                if (!isTokenChar(param[i]))
                    return std::nullopt;
            const std::string v = param.substr(eq + 1);
            if (v.empty())
                return std::nullopt;
            // An unquoted value must be a token; a quoted one may hold other characters.
            if (v[0] != '"')
                for (char c : v)
                    if (!isTokenChar(c))
                        return std::nullopt;
        }
    }
    std::string lower = essence;
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// A flat JSON value: an object of string members or an array of strings.
class FlatRecordSax : public nlohmann::json_sax<Json> {
public:
    bool isObject = false;
    // A list and not a map, so a repeated key stays visible and parseRecord can refuse it.
    std::vector<std::pair<std::string, std::string>> members;
    std::vector<std::string> items;

    // Returning false from a callback stops the parser, so a value that is not a string ends the
    // parse at once.
    bool null() override { return false; }
    bool boolean(bool) override { return false; }
    bool number_integer(number_integer_t) override { return false; }
    bool number_unsigned(number_unsigned_t) override { return false; }
    bool number_float(number_float_t, const string_t &) override { return false; }
    bool binary(binary_t &) override { return false; }
    bool string(string_t &value) override {
        // Depth 0 here means a bare string as the whole document, which is not a record.
        if (depth_ != 1)
            return false;
        // In an object, key() has already added the member with an empty value, so back() is the
        // member this string belongs to.
        if (isObject)
            members.back().second = value;
        else
            items.push_back(value);
        return true;
    }
    bool start_object(std::size_t) override {
        // Only the outermost container is accepted; an object or array inside it ends the parse.
        if (depth_++ != 0)
            return false;
        isObject = true;
        return true;
    }
    bool key(string_t &value) override {
        members.emplace_back(value, std::string());
        return true;
    }
    bool end_object() override { return --depth_ == 0; }
    bool start_array(std::size_t) override { return depth_++ == 0; }
    bool end_array() override { return --depth_ == 0; }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    // 0 outside the outermost container and 1 inside it.
    int depth_ = 0;
};

// The record's fields in order, from an object with exactly these keys or
// an array of that many strings.
std::optional<std::vector<std::string>> parseRecord(const std::string &body, const std::vector<const char *> &keys) {
    FlatRecordSax sax;
    bool ok = false;
    try {
        // The last argument asks for strict parsing: text after the JSON value makes the parse
        // fail.
        ok = Json::sax_parse(body, &sax, nlohmann::detail::input_format_t::json, true);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    if (!ok)
        return std::nullopt;
    if (!sax.isObject) {
        // An array is matched by position alone. For the keys address and sessionId, ["a","s"]
        // gives the same fields as {"sessionId":"s","address":"a"}.
        if (sax.items.size() != keys.size())
            return std::nullopt;
        return sax.items;
    }
    // Equal counts, plus the search below finding each key exactly once, together rule out unknown
    // members.
    if (sax.members.size() != keys.size())
        return std::nullopt;
    std::vector<std::string> fields;
    for (const char *key : keys) {
        std::optional<std::string> found;
        for (const auto &[k, v] : sax.members) {
            if (k == key) {
                if (found)
                    return std::nullopt;
                found = v;
            }
        }
        if (!found)
            return std::nullopt;
        fields.push_back(*found);
    }
    return fields;
}

// Declared length, type and body of a start or stop request.
std::variant<Refusal, std::string> readJsonBody(const RequestView &request, const BodyReader &readBody) {
    const auto lengths = headerValues(request, "content-length");
    if (lengths.empty() || request.chunked)
        return Refusal::lengthRequired;
    // At most 19 digits keeps stoull within 64 bits, whose largest value has 20. Repeated headers
    // must match as text, so "5" beside "05" is refused.
    for (const std::string *value : lengths)
        if (value->empty() || value->size() > 19 || !isPort(*value) || *value != *lengths.front())
            return Refusal::lengthRequired;
    // Decided on the declared length, before readBody is called: 4096 goes on, 4097 is refused.
    if (std::stoull(*lengths.front()) > kMaxBodyBytes)
        return Refusal::tooLarge;
    const auto types = headerValues(request, "content-type");
    // A missing Content-Type is accepted. When one is given, letter case and well-formed
    // parameters do not matter: "Application/JSON; charset=utf-8" passes.
    if (!types.empty()) {
        const auto essence = mediaEssence(*types.front());
        if (!essence || *essence != "application/json")
            return Refusal::other;
    }
    BodyRead read = readBody();
    if (!read.body)
        return read.timedOut ? Refusal::bodyTimeout : Refusal::other;
    return std::move(*read.body);
}

} // namespace

HttpReply helperRoutes(const RequestView &request, const BodyReader &readBody, CoreHost &host,
                       const std::string &serviceName) {
    // Comes before routing, so a guarded-off request gets the same answer whether or not its path
    // exists.
    if (const auto refusal = guard(request, serviceName))
        return refusalReply(*refusal);

    const auto question = request.target.find('?');
    const std::string path = request.target.substr(0, question);
    const std::string query = question == std::string::npos ? std::string() : request.target.substr(question + 1);
    const std::string segment = routeSegment(path);

    if (segment == "ping") {
        if (request.method != "GET")
            return refusalReply(Refusal::wrongMethod);
        const auto digest = pingDigest(query);
        if (!digest)
            return refusalReply(Refusal::invalidQuery);
        try {
            return host.verifyCoreForPing(*digest);
        } catch (const std::exception &e) {
            // A failed ping answers in plain text with 409, unlike start and stop, which answer
            // with a JSON error and 500.
            return pingTextReply(409, std::string("Helper ping task failed: ") + e.what());
        }
    }
    if (segment == "start" || segment == "stop") {
        if (request.method != "POST")
            return refusalReply(Refusal::wrongMethod);
        // The variant holds either the reason for refusal or the body text; the text is taken out
        // only after the refusal has been ruled out.
        auto body = readJsonBody(request, readBody);
        if (const auto *refusal = std::get_if<Refusal>(&body))
            return refusalReply(*refusal);
        const std::string &text = std::get<std::string>(body);
        if (segment == "start") {
            // The order of this list fixes the indexes used below: 0 is the address, 1 the session
            // id.
            const auto fields = parseRecord(text, {"address", "sessionId"});
            if (!fields)
                return refusalReply(Refusal::badJson);
            try {
                return host.startCoreTask((*fields)[0], (*fields)[1]);
            } catch (const std::exception &e) {
                return errorReply(500, "internalError", std::string("Core start task failed: ") + e.what());
            }
        }
        const auto fields = parseRecord(text, {"sessionId"});
        if (!fields)
            return refusalReply(Refusal::badJson);
        try {
            return host.stopCoreTask((*fields)[0]);
        } catch (const std::exception &e) {
            return errorReply(500, "internalError", std::string("Core stop task failed: ") + e.what());
        }
    }
    if (segment == "logs") {
        if (request.method != "GET")
            return refusalReply(Refusal::wrongMethod);
        HttpReply reply;
        reply.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
        reply.headers.emplace_back("Cache-Control", "no-store");
        const auto lines = host.ring().snapshot();
        // Newlines go between the lines and not after the last, so an empty log gives an empty
        // body with status 200.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i)
                reply.body += '\n';
            reply.body += lines[i];
        }
        return reply;
    }
    // Reached by unknown segments and by the empty result of routeSegment.
    return refusalReply(Refusal::pathMismatch);
}

} // namespace orbelith::helper
