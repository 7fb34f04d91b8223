// The HTTP protocol against a helper server on loopback: the guard, the
// routes, every refusal reply, the reply bodies and their key orders.
#include "tests/helper/helper_fixture.h"

namespace orbelith::helper::test {
namespace {

using ProtocolTest = HelperServerTest;

// The digest is taken from the core file itself, so the test holds whatever bytes the fixture put
// there. The reply carries the bare helper path as plain text, while the refusals below it carry
// JSON.
TEST_F(ProtocolTest, PingAnswersTheHelperPathForTheRightDigest) {
    const auto reply = get("/ping?coreSha256=" + sha256OfPath(corePath));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, helperPath);
    EXPECT_EQ(reply->header("x-orbelith-helper-protocol"), "8");
    EXPECT_EQ(reply->header("content-type"), "text/plain; charset=utf-8");
    // One slash after the route name still reaches the route. A further segment does not: /ping/x
    // is answered with 404 in UnknownPathsAndWrongMethods.
    EXPECT_EQ(get("/ping/?coreSha256=" + sha256OfPath(corePath))->status, 200);
}

// A digest that is present but wrong gives 409, whereas a query of the wrong form gives 400 (see
// InvalidPingQueries). An empty value counts as a wrong digest, not as a bad query.
TEST_F(ProtocolTest, PingRefusesAnyOtherDigest) {
    std::string upper = sha256OfPath(corePath);
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The upper-case copy spells the same hash, so its refusal shows that digests are compared as
    // exact text and not as hex values.
    for (const std::string &digest : {std::string("0000"), upper, std::string()}) {
        const auto reply = get("/ping?coreSha256=" + digest);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 409);
        EXPECT_EQ(reply->body, R"({"code":"coreSha256Mismatch","message":"Core SHA256 mismatch"})");
        EXPECT_EQ(reply->header("x-orbelith-helper-protocol"), "8");
        EXPECT_EQ(reply->header("content-type"), "application/json");
    }
    // Each of the three refusals leaves its own line, so repeated messages are not merged. The
    // lines are joined by newlines with none after the last.
    EXPECT_EQ(logs(), "Helper ping rejected a Core SHA256 mismatch\nHelper ping rejected a Core SHA256 mismatch\n"
                      "Helper ping rejected a Core SHA256 mismatch");
}

TEST_F(ProtocolTest, PingWithoutTheCoreFileAnswersTheSystemError) {
    // The digest has to be computed before the unlink, because sha256OfPath opens the file. Sent
    // afterwards, it is still the right digest, so only the missing file can cause the refusal.
    const std::string digest = sha256OfPath(corePath);
    ::unlink(corePath.c_str());
    const auto reply = get("/ping?coreSha256=" + digest);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 409);
    // The body is the system's error text and not JSON. The status is 409 as for a mismatch, so a
    // client has to look at the content to tell the two apart.
    EXPECT_EQ(reply->body, "No such file or directory (os error 2)");
    EXPECT_EQ(reply->header("x-orbelith-helper-protocol"), "8");
    EXPECT_EQ(logs(), "Helper ping failed: No such file or directory (os error 2)");
}

TEST_F(ProtocolTest, InvalidPingQueries) {
    // The query must hold coreSha256 exactly once and nothing else. A repeated key is refused even
    // when both values agree, and %ff is refused because the byte 0xFF never occurs in UTF-8.
    for (const std::string target : {"/ping", "/ping?", "/ping?coreSha256=a&coreSha256=a", "/ping?coreSha256=a&x=1",
                                     "/ping?other=1", "/ping?coreSha256=%ff"}) {
        const auto reply = get(target);
        ASSERT_TRUE(reply) << target;
        EXPECT_EQ(reply->status, 400) << target;
        EXPECT_EQ(reply->body, R"({"code":"invalidRequest","message":"invalid ping query"})") << target;
        EXPECT_EQ(reply->header("x-orbelith-helper-protocol"), "8") << target;
    }
}

TEST_F(ProtocolTest, GuardRefusesBrowserOriginsAndForeignHosts) {
    const std::string forbidden =
        R"({"code":"invalidRequest","message":"browser origins and non-local hosts are not allowed"})";
    // The targets show that the guard runs before everything else: /none would give 404 and the
    // ping with digest x would give 409, yet both give 403. An Origin header is refused for being
    // there, even when empty. Host has to match as written, so a trailing dot, a percent escape or
    // a second port is foreign.
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> refused = {
        {"/ping?coreSha256=x", {{"Origin", "http://example.com"}}},
        {"/ping?coreSha256=x", {{"Origin", ""}}},
        {"/none", {{"Origin", "null"}}},
        {"/logs", {{"Host", "127.0.0.2"}}},
        {"/logs", {{"Host", "[::1]"}}},
        {"/logs", {{"Host", "[::1]:80"}}},
        {"/logs", {{"Host", "localhost."}}},
        {"/logs", {{"Host", "localhost/x"}}},
        {"/logs", {{"Host", ""}}},
        {"/logs", {{"Host", "localhost:80:90"}}},
        {"/logs", {{"Host", "local%68ost"}}},
        {"/logs", {{"Host", "user@"}}},
        {"/logs", {{"Host", "evil.example"}}},
    };
    // Every entry above has exactly one header, which is what makes headers[0] valid in the
    // messages below.
    for (const auto &[target, headers] : refused) {
        const auto reply = get(target, headers);
        ASSERT_TRUE(reply) << target << " " << headers[0].second;
        EXPECT_EQ(reply->status, 403) << headers[0].second;
        EXPECT_EQ(reply->body, forbidden);
        EXPECT_EQ(reply->header("connection"), "close");
        // The reader looks for the close only when the reply has a connection header, so this
        // depends on the header checked just before it.
        EXPECT_TRUE(reply->closedAfter);
    }
    for (const std::string host : {"localhost", "LOCALHOST:8080", "127.0.0.1", "127.0.0.1:1", "user:pw@localhost:2",
                                   "OrbelithHelperService", "<none>"}) {
        const auto reply = get("/logs", {{"Host", host}});
        ASSERT_TRUE(reply) << host;
        EXPECT_EQ(reply->status, 200) << host;
    }
    // The hex escape ends after 80 because l is not a hex digit, so the host holds one byte
    // outside ASCII. That makes the header itself unreadable, which gives 400 and not the guard's
    // 403.
    const auto invalid = get("/logs", {{"Host", "loc\x80lhost"}});
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->status, 400);
    EXPECT_EQ(invalid->body, R"({"code":"invalidRequest","message":"invalid request header"})");
}

TEST_F(ProtocolTest, UnknownPathsAndWrongMethods) {
    const std::string notFound = R"({"code":"notFound","message":"Helper endpoint not found"})";
    // Extra segments after a known route make the whole path unknown; they are not ignored.
    for (const std::string target : {"/ping/x", "/", "/none", "/logs/a/b"}) {
        const auto reply = get(target);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 404) << target;
        EXPECT_EQ(reply->body, notFound);
    }
    const std::string wrongMethod =
        R"({"code":"invalidRequest","message":"Helper endpoint does not accept this method"})";
    // These paths exist, so the answer is 405 and not 404: the path is matched first and the
    // method second.
    for (const auto &[method, target] : std::vector<std::pair<std::string, std::string>>{
             {"POST", "/ping"}, {"GET", "/start"}, {"GET", "/stop"}, {"PUT", "/logs"}, {"DELETE", "/logs"}}) {
        const auto reply = httpExchange(port, rawRequest(method, target));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 405) << method << " " << target;
        EXPECT_EQ(reply->body, wrongMethod);
    }
    HttpConnection connection(port);
    connection.send(rawRequest("HEAD", "/logs"));
    // True makes the reader ignore Content-Length. A HEAD reply may announce a length with no
    // bytes behind it, and waiting for those would last until the receive timeout.
    const auto head = connection.read(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 405);
    EXPECT_EQ(head->body, "");
    // The connection stays usable: no body followed the head.
    connection.send(rawRequest("GET", "/logs"));
    EXPECT_EQ(connection.read()->status, 200);
}

// The declared length is judged before the content: none gives 411, more than 4096 gives 413, and
// up to 4096 is read and parsed.
TEST_F(ProtocolTest, BodyLengthRules) {
    // Chunked: no declared length.
    const auto chunked =
        httpExchange(port, rawRequest("POST", "/stop", {{"Transfer-Encoding", "chunked"}}, "5\r\nhello\r\n0\r\n\r\n"));
    ASSERT_TRUE(chunked);
    // The chunked body is complete and well formed, and rawRequest adds no Content-Length beside a
    // Transfer-Encoding header. The refusal is therefore about the missing length alone.
    EXPECT_EQ(chunked->status, 411);
    EXPECT_EQ(chunked->body, R"({"code":"invalidRequest","message":"request body length is required"})");

    // One byte over the limit: refused before the body is read, connection closed.
    HttpConnection tooLarge(port);
    // Only the head is sent. A server that waited for the 4097 bytes would not answer here, so a
    // 413 shows that the declared number is enough.
    tooLarge.send(rawRequest("POST", "/start", {{"Content-Length", "4097"}}));
    const auto large = tooLarge.read();
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 413);
    EXPECT_EQ(large->body, R"({"code":"invalidRequest","message":"request body exceeds 4096 bytes"})");
    EXPECT_EQ(large->header("connection"), "close");
    EXPECT_TRUE(large->closedAfter);

    // Repeated declared lengths that agree are one length.
    const std::string small = stopBody('b');
    // rawRequest adds no length of its own when the caller gives one, so exactly two equal headers
    // go out.
    const auto twice = httpExchange(port, rawRequest("POST", "/stop",
                                                     {{"Content-Length", std::to_string(small.size())},
                                                      {"Content-Length", std::to_string(small.size())}},
                                                     small));
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->status, 200);

    // Exactly the limit is read.
    std::string body = stopBody('b');
    // JSON allows blanks after the value, so padding changes the size and not the meaning. A body
    // of 48 bytes, for example, gets 4048 spaces.
    body += std::string(4096 - body.size(), ' ');
    const auto exact = post("/stop", body);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->status, 200);
    // The reply is compared as text, which fixes the key order too. Stopping a session that is not
    // running is a normal 200 answer with a reason, not an error.
    EXPECT_EQ(exact->body, R"({"sessionId":")" + session('b') + R"(","stopped":false,"reason":"notRunning"})");
}

// The limit is set before the base SetUp so that it is in place for whatever is started there. At
// 300 ms it ends long before the 10 seconds the client is willing to wait.
class ShortExchangeTest : public HelperServerTest {
protected:
    void SetUp() override {
        exchangeTimeout = std::chrono::milliseconds(300);
        HelperServerTest::SetUp();
    }
};

TEST_F(ShortExchangeTest, ABodyThatNeverArrivesTimesOut) {
    HttpConnection connection(port);
    // The head promises 100 bytes and 12 arrive, so the server is left waiting for 88 more until
    // its limit passes. It must then close, since the rest could still come and be taken for a new
    // request.
    connection.send("POST /stop HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n{\"sessionId\"");
    const auto reply = connection.read();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 408);
    EXPECT_EQ(reply->body, R"({"code":"invalidRequest","message":"request body did not arrive in time"})");
    EXPECT_EQ(reply->header("connection"), "close");
    EXPECT_TRUE(reply->closedAfter);
}

TEST_F(ProtocolTest, BodyMediaTypeAndShape) {
    // Another media type is not given a 4xx of its own: it ends in the general 500 reply.
    EXPECT_EQ(post("/stop", stopBody('b'), {{"Content-Type", "text/plain"}})->body,
              R"({"code":"internalError","message":"unhandled Helper request rejection"})");
    EXPECT_EQ(post("/stop", stopBody('b'), {{"Content-Type", "text/plain"}})->status, 500);
    EXPECT_EQ(post("/stop", stopBody('b'), {{"Content-Type", "application/json; charset=utf-8"}})->status, 200);
    EXPECT_EQ(post("/stop", stopBody('b'), {{"Content-Type", "Application/JSON"}})->status, 200);
    // A JSON array is accepted in place of an object, with the values in field order. Stop has one
    // field, so one element fits; start has two, which is why arrays of one and three elements
    // fail below.
    EXPECT_EQ(post("/stop", "[\"" + session('b') + "\"]")->status, 200);

    const std::string bad = R"({"code":"invalidRequest","message":"invalid JSON request body"})";
    // Fields must be present, be strings, occur once and have known names, and nothing may follow
    // the value. Addresses such as "a" would fail the later value check as well, so getting the
    // JSON message shows that the shape is judged first.
    for (const std::string &body :
         std::vector<std::string>{"{}", std::string("[]"), std::string("not json"), startBody('b') + " x",
                                  R"({"address":"a","sessionId":"b","extra":"c"})", R"({"address":"a","sessionId":1})",
                                  R"({"address":"a","address":"a","sessionId":"b"})", R"(["a"])", R"(["a","b","c"])",
                                  R"({"address":{"x":"y"},"sessionId":"b"})", R"("text")"}) {
        const auto reply = post("/start", body);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 400) << body;
        EXPECT_EQ(reply->body, bad) << body;
    }
}

TEST_F(ProtocolTest, StartInputChecks) {
    std::string upperAddress =
        R"({"address":"\\\\.\\pipe\\VeltrinCore_)" + std::string(32, 'A') + R"(","sessionId":")" + session('b') + "\"}";
    EXPECT_EQ(post("/start", upperAddress)->body, R"({"code":"invalidRequest","message":"invalid Core address"})");
    // The address has 32 lower-case letters and passes, so the check reaches the session ID, whose
    // 31 letters are one too few. The raw string keeps the doubled backslashes that JSON needs.
    const std::string shortSession = R"({"address":"\\\\.\\pipe\\VeltrinCore_)" + std::string(32, 'a') +
                                     R"(","sessionId":")" + std::string(31, 'b') + "\"}";
    const auto reply = post("/start", shortSession);
    EXPECT_EQ(reply->status, 400);
    EXPECT_EQ(reply->body, R"({"code":"invalidRequest","message":"invalid Core session ID"})");
    // The value is a string, so the shape is right and the session ID check is what refuses it.
    EXPECT_EQ(post("/stop", R"({"sessionId":"B"})")->body,
              R"({"code":"invalidRequest","message":"invalid Core session ID"})");
}

TEST_F(ProtocolTest, LogsAreTheRingOldestFirst) {
    const auto empty = get("/logs");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 200);
    EXPECT_EQ(empty->body, "");
    EXPECT_EQ(empty->header("cache-control"), "no-store");
    EXPECT_EQ(empty->header("content-type"), "text/plain; charset=utf-8");
    for (int i = 1; i <= 150; ++i)
        host->ring().push("line " + std::to_string(i));
    std::string expected;
    for (int i = 51; i <= 150; ++i)
        expected += (i == 51 ? "" : "\n") + std::string("line ") + std::to_string(i);
    EXPECT_EQ(logs(), expected);
}

TEST_F(ProtocolTest, ManyRequestsOnOneConnection) {
    HttpConnection connection(port);
    for (int i = 0; i < 20; ++i) {
        // Each reply is read to its end before the next request is sent, so this covers reuse of a
        // connection and not several requests in flight.
        connection.send(rawRequest("GET", "/logs"));
        const auto reply = connection.read();
        ASSERT_TRUE(reply) << i;
        EXPECT_EQ(reply->status, 200);
    }
}

TEST_F(ProtocolTest, StopEndsIdleConnectionsAndLimitsTheWaitForBusyOnes) {
    HttpConnection idle(port);
    idle.send(rawRequest("GET", "/logs"));
    // Reading the reply to its end leaves this connection between two requests, which is the state
    // that stopping may end at once.
    ASSERT_TRUE(idle.read());
    // A request whose body never comes keeps its connection busy.
    HttpConnection busy(port);
    busy.send("POST /stop HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n");
    // The pause gives the server time to accept the connection and read the head. Without it the
    // stop could come before the request counts as begun.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stopServer();
    EXPECT_TRUE(idle.closedWithoutReply());
    // The whole ring is compared, so the stop adds this one line for the busy connection and
    // nothing for the idle one.
    EXPECT_EQ(host->ring().snapshot(), std::vector<std::string>{"Helper stopped waiting for unfinished requests"});
    // The port file has to go as well, or a client could still read the number of a port that
    // nobody serves.
    EXPECT_EQ(::access((runtimeDir + "/port").c_str(), F_OK), -1);
    EXPECT_FALSE(HttpConnection(port).connected()); // the listener is gone
}

TEST_F(ProtocolTest, MalformedHttpGetsBadRequest) {
    HttpConnection connection(port);
    // The empty line completes the head, so the server has all it needs to refuse the text and
    // does not wait for more.
    connection.send("NOT HTTP AT ALL\r\n\r\n");
    const auto reply = connection.read();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 400);
}

} // namespace
} // namespace orbelith::helper::test
