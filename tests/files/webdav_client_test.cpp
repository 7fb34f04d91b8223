// The WebDAV client against a loopback WebDAV server: the backup's round
// trip, addresses, Basic and Digest, redirects and credentials, partial
// answers, header values and time limits.
#include "tests/support/async.h"
#include "tests/support/http/full_listen_queue.h"
#include "tests/support/http/http_test_server.h"
#include "tests/support/http/test_dav_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_home.h"
#include "veltrin/common/enum_support.h"
#include "veltrin/database/database.h"
#include "veltrin/files/backup_archive.h"
#include "veltrin/files/webdav_client.h"
#include "veltrin/http/http_errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace veltrin;
using namespace veltrin::test;

namespace {

// client() builds a client for a given server, davStatusOf() turns a failure into a comparable
// number, and authOf() reads the credentials a server received. The servers record their requests,
// so most tests check what was sent as well as what came back.
class WebDavTest : public TempHomeTest {
protected:
    // The default user and password are the ones most servers here ask for. Tests of anonymous
    // access pass both empty.
    DAVClient client(const QUrl &uri, const QString &user = QStringLiteral("ann"),
                     const QString &password = QStringLiteral("s3cret"), DAVTimeouts timeouts = {}) {
        return DAVClient(DAVProps({.uri = uri.toString(), .user = user, .password = password}), {}, timeouts);
    }

    // Three outcomes stay apart: no value when nothing was thrown, -1 for a DAVException without a
    // status, otherwise the status itself. Exceptions of other types are not caught and fail the
    // test.
    static std::optional<int> davStatusOf(const std::function<void()> &f) {
        try {
            f();
        } catch (const http::DAVException &e) {
            return e.status().value_or(-1);
        }
        return std::nullopt;
    }

    // A request without the header gives an empty array, so comparing with QByteArray() checks
    // that no credentials were sent.
    static QByteArray authOf(const TestRequest &r) { return r.header("authorization").value_or(QByteArray()); }
};

TEST_F(WebDavTest, BackupRoundTripsThroughTheServer) {
    TestDavServer dav;
    dav.requireAuth(TestDavServer::Auth::basic, QStringLiteral("ann"), QStringLiteral("s3cret"));
    const QString snapshot = root() + QStringLiteral("/snapshot.sqlite");
    {
        Database db(snapshot);
        // One trivial query is enough here. The snapshot gets no application tables, which is why
        // the reading step is replaced further down.
        await(db.run([](DbConnection &c) { return c.execute(QStringLiteral("SELECT 1")); }));
        await(db.close());
    }
    writeFile(QStringLiteral("home/profiles/7.yaml"), QByteArray(300000, 'p'));
    const QString archive = root() + QStringLiteral("/backup.zip");
    const Json map = {{"version", 1}, {"appSetting", {{"locale", "ja"}}}};
    writeBackupArchive(archive, map, snapshot, {BackupEntries::profile(7)}, root() + QStringLiteral("/home"));

    DAVClient c = client(dav.rootUrl());
    EXPECT_TRUE(await(c.ping()));
    await(c.upload(archive));
    EXPECT_TRUE(dav.folderExists());
    EXPECT_EQ(dav.files().value("backup.zip"), readFile(archive));
    // Several requests can go to this path, so the most recent one is taken; right after the
    // upload that is the PUT.
    const TestRequest put = dav.http().requestsTo("/dav/Orbelith/backup.zip").last();
    EXPECT_EQ(put.header("content-type"), "application/octet-stream");
    // The length announced is the size of the archive on disk.
    EXPECT_EQ(put.header("content-length"), QByteArray::number(QFileInfo(archive).size()));

    // A second upload finds the folder (405) and replaces the file.
    await(c.upload(archive));
    // Each upload asks for the folder once, without remembering that it already exists, so two
    // uploads make two requests.
    EXPECT_EQ(dav.http().requestsTo("/dav/Orbelith/").size(), 2);

    // The test does not create work/new itself, so the download has to make the missing parent
    // directories.
    const QString downloaded = root() + QStringLiteral("/work/new/download.zip");
    await(c.download(downloaded));
    EXPECT_EQ(readFile(downloaded), readFile(archive));
    // "identity" asks the server not to compress the answer, so the bytes received are the bytes
    // of the archive.
    EXPECT_EQ(dav.http().requestsTo("/dav/Orbelith/backup.zip").last().header("accept-encoding"), "identity");
    // The default step would look for the application's tables, which this snapshot lacks. The
    // replacement runs a query to show that the unpacked database opens, then reports tables
    // without any rows.
    BackupRestoreSteps steps;
    steps.readTables = [](Database &db) -> QCoro::Task<MigrationData> {
        QCoro::Task<qint64> t = db.run([](DbConnection &c) { return c.execute(QStringLiteral("SELECT 1")); });
        co_await t;
        co_return MigrationData({.includesTables = true});
    };
    const MigrationData data = await(readBackupArchive(downloaded, root() + QStringLiteral("/work/staging"), steps));
    EXPECT_EQ(*data.configMap(), map);
    EXPECT_TRUE(data.includesTables());
    EXPECT_EQ(readFile(root() + QStringLiteral("/work/staging/profiles/7.yaml")), QByteArray(300000, 'p'));
}

TEST_F(WebDavTest, AFileNameThatWouldLeaveTheFolderIsRefusedBeforeAnythingIsSent) {
    TestDavServer dav;
    const QString archive = root() + QStringLiteral("/backup.zip");
    writeFile(QStringLiteral("backup.zip"), QByteArray("zip"));
    // The empty name and the dot names would address a folder, the others contain a separator; the
    // backslash is refused like the slash.
    for (const char *name : {"", ".", "..", "../escape.zip", "a/b.zip", "a\\b.zip"}) {
        SCOPED_TRACE(name);
        DAVClient c(DAVProps({.uri = dav.rootUrl().toString(),
                              .user = QStringLiteral("ann"),
                              .password = QStringLiteral("s3cret"),
                              .fileName = QString::fromLatin1(name)}));
        // The constructor accepts the name. The refusal comes from the call, for upload and
        // download alike.
        EXPECT_THROW(await(c.upload(archive)), http::DAVException);
        EXPECT_THROW(await(c.download(root() + QStringLiteral("/down.zip"))), http::DAVException);
    }
    // Checked once after the loop: twelve refused calls, and not one request reached the server.
    EXPECT_TRUE(dav.http().requests().isEmpty());
    // Any other name is one segment, percent-encoded.
    TestDavServer spacedDav("/dav", "Orbelith", "my%20backup.zip");
    DAVClient spaced(DAVProps({.uri = spacedDav.rootUrl().toString(),
                               .user = QStringLiteral("ann"),
                               .password = QStringLiteral("s3cret"),
                               .fileName = QStringLiteral("my backup.zip")}));
    // The blank becomes %20, so the name stays one path segment. The server files the upload under
    // the encoded form, as it appeared in the request.
    await(spaced.upload(archive));
    EXPECT_EQ(spacedDav.files().value("my%20backup.zip"), QByteArray("zip"));
}

TEST_F(WebDavTest, AddressesFollowTheBasePathAndDropTheRest) {
    // The blanks around the address, the user information, the query and the fragment all
    // disappear; only scheme, host, port and path remain. The slash that ends the base path is not
    // doubled when a path is joined to it.
    DAVTransport t(QStringLiteral("  http://u:p@127.0.0.1:8123/dav/?q=1#frag "), {}, {});
    EXPECT_EQ(t.resolve(DAVClient::folder, true).toString(), "http://127.0.0.1:8123/dav/Orbelith/");
    EXPECT_EQ(t.resolve(QStringLiteral("/Orbelith/backup.zip"), false).toString(),
              "http://127.0.0.1:8123/dav/Orbelith/backup.zip");
    // "/" stands for the base path itself and not for the root of the host.
    EXPECT_EQ(t.resolve(QStringLiteral("/"), true).toString(), "http://127.0.0.1:8123/dav/");
    EXPECT_EQ(
        DAVTransport(QStringLiteral("https://h.example"), {}, {}).resolve("/a b", false).toString(QUrl::FullyEncoded),
        "https://h.example/a%20b");
    // An address that cannot be parsed is refused in the constructor, before any call is made.
    EXPECT_THROW(DAVTransport(QStringLiteral("http://[::1"), {}, {}), ArgumentError);
}

TEST_F(WebDavTest, DigestAfterOneChallengeWithCountsAcrossCalls) {
    TestDavServer dav;
    dav.requireAuth(TestDavServer::Auth::digest, QStringLiteral("ann"), QStringLiteral("s3cret"));
    DAVClient c = client(dav.rootUrl());
    EXPECT_TRUE(await(c.ping()));
    const QList<TestRequest> first = dav.http().requests();
    // The first request offers Basic unasked; the server answers it with a Digest challenge, and
    // the second request answers that. One ping therefore makes two requests.
    ASSERT_EQ(first.size(), 2);
    EXPECT_TRUE(authOf(first[0]).startsWith("Basic "));
    const QByteArray digest = authOf(first[1]);
    EXPECT_TRUE(digest.startsWith("Digest username=\"ann\", realm=\"dav@test\", nonce=\"")) << digest.constData();
    EXPECT_TRUE(digest.contains("qop=auth, nc=00000001, cnonce=\"")) << digest.constData();
    EXPECT_TRUE(digest.contains("opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""));

    // The next call sends Digest at once, with the next count.
    EXPECT_TRUE(await(c.ping()));
    ASSERT_EQ(dav.http().requests().size(), 3);
    EXPECT_TRUE(authOf(dav.http().requests()[2]).contains("nc=00000002"));
    // The nonce of the first challenge is used again with a higher count, which saves the round
    // trip for a new challenge.
    EXPECT_TRUE(authOf(dav.http().requests()[2]).contains(dav.nonce.toLatin1()));

    // A wrong password: one retry, then 401.
    TestDavServer other;
    other.requireAuth(TestDavServer::Auth::digest, QStringLiteral("ann"), QStringLiteral("other"));
    DAVClient wrong = client(other.rootUrl());
    // options() is called on the transport because ping() turns failures into false and would hide
    // the status.
    EXPECT_EQ(davStatusOf([&] { await(wrong.transport().options()); }), 401);
    EXPECT_EQ(other.http().requests().size(), 2);

    // A Basic-only challenge fails at once.
    TestDavServer basic;
    basic.requireAuth(TestDavServer::Auth::basic, QStringLiteral("ann"), QStringLiteral("other"));
    DAVClient refused = client(basic.rootUrl());
    EXPECT_EQ(davStatusOf([&] { await(refused.transport().options()); }), 401);
    // Basic credentials already went out with the first request, so sending them again could not
    // change the answer.
    EXPECT_EQ(basic.http().requests().size(), 1);
}

TEST_F(WebDavTest, FirstUsableDigestAmongSeveralChallenges) {
    // Each answer's "www-authenticate" headers, and the nonce the retry
    // must answer (none: no retry).
    const struct {
        QList<QByteArray> challenges;
        QByteArray nonce;
    } cases[] = {
        {{R"(Digest realm="dav", nonce="n1", qop="auth")", R"(Basic realm="basic")"}, "n1"},
        {{R"(Digest realm="dav", nonce="n2", algorithm=MD5)", R"(Digest realm="dav", nonce="x", algorithm=SHA-256)"},
         "n2"},
        {{R"(Digest realm="sha", nonce="x", algorithm=SHA-256)", R"(Digest realm="dav", nonce="n3")"}, "n3"},
        {{R"(Basic realm="basic", Digest realm="dav", nonce="n4")"}, "n4"},
        {{R"(Basic realm="dav")", R"(Digest realm="dav", algorithm=SHA-256, nonce="x")"}, {}},
        // An empty nonce is none: the next challenge is taken.
        {{R"(Digest realm="dav", nonce="")", R"(Digest realm="dav", nonce="n5")"}, "n5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.challenges.first().toStdString());
        // Each case has its own server, so the request count starts at zero.
        TestHttpServer server;
        // Anything that carries Digest is accepted; everything else gets 401 with the challenges
        // of the case. Each list element becomes a header line of its own, while the "n4" case
        // puts two challenges into a single line.
        server.route("/dav/", [&](const TestRequest &r) {
            if (authOf(r).startsWith("Digest "))
                return TestReply::text(200, "");
            TestReply reply = TestReply::text(401, "");
            for (const QByteArray &challenge : c.challenges)
                reply.headers.append({"WWW-Authenticate", challenge});
            return reply;
        });
        DAVClient dav = client(server.url(QStringLiteral("/dav")));
        // No challenge of this case can be answered, so the first 401 is final and there is no
        // second request.
        if (c.nonce.isEmpty()) {
            EXPECT_EQ(davStatusOf([&] { await(dav.transport().options()); }), 401);
            EXPECT_EQ(server.requests().size(), 1);
            continue;
        }
        await(dav.transport().options());
        ASSERT_EQ(server.requests().size(), 2);
        const QByteArray retry = authOf(server.requests()[1]);
        // Only the start is compared, because a later part can hold a client nonce that differs
        // from run to run. Realm and nonce together show which challenge was picked.
        EXPECT_TRUE(retry.startsWith(R"(Digest username="ann", realm="dav", nonce=")" + c.nonce + '"'))
            << retry.constData();
    }
}

TEST_F(WebDavTest, DigestChallengesAndQuoting) {
    // The algorithm name is matched without regard to case but kept as spelled, so the answer
    // repeats "md5" as the server wrote it.
    const auto md5 = DigestChallenge::parse(QStringLiteral(R"(Digest realm="r", nonce="n", algorithm=md5)"));
    ASSERT_TRUE(md5);
    EXPECT_EQ(md5->algorithm, "md5");
    EXPECT_FALSE(md5->qop);
    const QString value =
        md5->authorize(QStringLiteral("GET"), 1, QStringLiteral("pw"), QUrl(QStringLiteral("http://h/a?b=1")),
                       QStringLiteral("an\"n"), QStringLiteral("0123456789abcdef"));
    EXPECT_TRUE(value.contains(QStringLiteral("algorithm=md5"))) << value.toStdString();
    // The URI in the answer is path and query, without scheme and host.
    EXPECT_TRUE(value.contains(QStringLiteral("uri=\"/a?b=1\"")));
    // The quote inside the user name is escaped; unescaped, it would end the quoted value early.
    EXPECT_TRUE(value.startsWith(QStringLiteral(R"(Digest username="an\"n", realm="r")"))) << value.toStdString();
    // The challenge offered no qop, so the count passed in is left out of the answer.
    EXPECT_FALSE(value.contains(QStringLiteral("nc=")));

    // Each of these four lacks one requirement: a supported algorithm, a nonce, a nonce that is
    // not empty, and the Digest scheme. A missing realm is no obstacle, as the next challenge
    // shows; it becomes an empty one.
    EXPECT_FALSE(DigestChallenge::parse(QStringLiteral(R"(Digest realm="r", nonce="n", algorithm=SHA-256)")));
    EXPECT_FALSE(DigestChallenge::parse(QStringLiteral(R"(Digest realm="r")")));
    EXPECT_FALSE(DigestChallenge::parse(QStringLiteral(R"(Digest realm="r", nonce="")")));
    EXPECT_FALSE(DigestChallenge::parse(QStringLiteral(R"(Basic realm="r")")));
    // "auth-int" alone is not used: the challenge is still accepted, but as if it had named no
    // qop.
    const auto intOnly = DigestChallenge::parse(QStringLiteral(R"(Digest nonce="n", qop="auth-int")"));
    ASSERT_TRUE(intOnly);
    EXPECT_FALSE(intOnly->qop);
    EXPECT_EQ(intOnly->realm, "");
    // Backslash escapes are undone on reading, and a value without quotes is taken as it stands.
    const auto escaped = DigestChallenge::parse(QStringLiteral(R"(Digest realm="a \"b\" c", nonce=xyz)"));
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->realm, "a \"b\" c");
    EXPECT_EQ(escaped->nonce, "xyz");

    // Challenges one after another in one value, a token68 among them, a
    // comma inside a quoted value.
    const QList<AuthChallenge> several = parseAuthChallenges(
        QStringLiteral(R"(Negotiate YII+/w==, Digest realm="a, b", nonce=n, qop="auth,auth-int", Basic realm=x)"));
    // Commas separate challenges as well as parameters, so the parser has to tell by what follows
    // whether a new scheme begins. The commas inside quotes belong to the values.
    ASSERT_EQ(several.size(), 3);
    EXPECT_EQ(several[0].scheme, "Negotiate");
    // The trailing "==" is part of the token and must not be read as a parameter with a name and a
    // value.
    EXPECT_EQ(several[0].token68, "YII+/w==");
    EXPECT_EQ(several[1].parameters,
              (QList<std::pair<QString, QString>>{{"realm", "a, b"}, {"nonce", "n"}, {"qop", "auth,auth-int"}}));
    EXPECT_EQ(several[2].scheme, "Basic");
    EXPECT_EQ(several[2].parameters, (QList<std::pair<QString, QString>>{{"realm", "x"}}));
}

TEST_F(WebDavTest, LineBreaksInHeaderValuesAreRefusedBeforeSending) {
    TestDavServer dav;
    dav.requireAuth(TestDavServer::Auth::digest, QStringLiteral("ann"), QStringLiteral("s3cret"));
    // Basic Base64-encodes the user; the first request goes out.
    DAVClient c = client(dav.rootUrl(), QStringLiteral("ann\r\nX-Evil: 1"));
    // Digest would carry the name itself: refused before the retry is sent.
    EXPECT_THROW(await(c.transport().options()), ArgumentError);
    // The one request is the Basic attempt; the retry was refused on the client's side.
    EXPECT_EQ(dav.http().requests().size(), 1);
}

TEST_F(WebDavTest, CredentialsStayWithTheirOrigin) {
    // Both servers run on the loopback address and differ in their port, which is enough to make
    // them different origins.
    TestHttpServer origin;
    TestHttpServer elsewhere;
    const QByteArray file = "/dav/Orbelith/backup.zip";
    // The download travels from the origin to the other server and back: 307 to /away, 302 to the
    // same file with "?back", then 200. The query tells the handler which visit it is seeing.
    origin.route(file, [&](const TestRequest &r) {
        if (r.target.endsWith("?back"))
            return TestReply::text(200, "whole");
        return TestReply::redirect(307, elsewhere.url(QStringLiteral("/away")).toEncoded());
    });
    elsewhere.route("/away", [&](const TestRequest &) {
        return TestReply::redirect(302, origin.url(QString::fromLatin1(file) + QStringLiteral("?back")).toEncoded());
    });
    DAVClient c = client(origin.url(QStringLiteral("/dav")));
    const QString target = root() + QStringLiteral("/got.zip");
    await(c.download(target));
    EXPECT_EQ(readFile(target), "whole");
    ASSERT_EQ(origin.requests().size(), 2);
    ASSERT_EQ(elsewhere.requests().size(), 1);
    EXPECT_TRUE(authOf(origin.requests()[0]).startsWith("Basic "));
    EXPECT_EQ(authOf(elsewhere.requests()[0]), QByteArray());
    // Back at its own origin the client sends its credentials again; the detour does not remove
    // them for the rest of the chain.
    EXPECT_TRUE(authOf(origin.requests()[1]).startsWith("Basic "));

    // Empty user and password: never any credentials.
    DAVClient anonymous = client(origin.url(QStringLiteral("/dav")), {}, {});
    await(anonymous.download(target));
    EXPECT_EQ(authOf(origin.requests().last()), QByteArray());
}

TEST_F(WebDavTest, FiveRedirectsAtMost) {
    TestHttpServer server;
    int hops = 0;
    // The address redirects to itself, so only the client's limit ends the chain.
    server.route("/dav/Orbelith/backup.zip", [&](const TestRequest &) {
        ++hops;
        return TestReply::redirect(308, "/dav/Orbelith/backup.zip");
    });
    DAVClient c = client(server.url(QStringLiteral("/dav/")));
    EXPECT_EQ(davStatusOf([&] { await(c.download(root() + QStringLiteral("/x.zip"))); }), 308);
    // The first request and five followed redirects make six. The sixth 308 is not followed and
    // becomes the status of the failure.
    EXPECT_EQ(hops, 6);
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/x.zip")));

    // A redirect to another scheme is not followed.
    TestHttpServer local;
    local.route("/dav/Orbelith/backup.zip",
                [](const TestRequest &) { return TestReply::redirect(302, "file:///etc/passwd"); });
    DAVClient d = client(local.url(QStringLiteral("/dav/")));
    // The refusal comes from the HTTP layer, so its type is HttpClientException and not
    // DAVException.
    EXPECT_THROW(await(d.download(root() + QStringLiteral("/y.zip"))), http::HttpClientException);
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/y.zip")));
}

TEST_F(WebDavTest, PartialAnswersCountOnlyWhenWhole) {
    const QByteArray hundred(100, 'z');
    // A 206 counts only if the range starts at 0, reaches the total, and the body has that many
    // bytes. "bytes 0-49/100" with 50 bytes is consistent but half the file; 60 bytes for
    // "0-99/100" fall short; without a range nothing shows that the body is whole. Case and extra
    // blanks in the range do not matter.
    const struct {
        QByteArray range;
        QByteArray body;
        bool accepted;
    } cases[] = {
        {"bytes 0-99/100", hundred, true},           {"BYTES  0-99/100 ", hundred, true},
        {"bytes 0-49/100", hundred.left(50), false}, {{}, hundred, false},
        {"bytes 0-99/100", hundred.left(60), false},
    };
    for (const auto &c : cases) {
        TestHttpServer server;
        server.route("/Orbelith/backup.zip", [&](const TestRequest &) {
            QList<std::pair<QByteArray, QByteArray>> headers;
            if (!c.range.isEmpty())
                headers.append({"Content-Range", c.range});
            TestReply reply = TestReply::text(206, c.body, headers);
            reply.reason = "Partial Content";
            return reply;
        });
        const QString target = root() + QStringLiteral("/partial.zip");
        // All cases share one target, so a file from an accepted case must go before a later one
        // checks that nothing was written.
        QFile::remove(target);
        DAVClient client206 = client(server.url(QStringLiteral("/")));
        if (c.accepted) {
            await(client206.download(target));
            EXPECT_EQ(readFile(target), hundred) << c.range.constData();
        } else {
            try {
                await(client206.download(target));
                ADD_FAILURE() << c.range.constData() << " accepted";
            } catch (const http::DAVException &e) {
                EXPECT_EQ(e.status(), 206);
                // The path in the message is the one below the base address, followed by the
                // status and the server's reason phrase.
                EXPECT_EQ(e.message(), "WebDAV GET /Orbelith/backup.zip failed: 206 Partial Content");
            }
            EXPECT_FALSE(QFileInfo::exists(target)) << c.range.constData();
        }
    }
}

TEST_F(WebDavTest, AnnouncedOversizeDownloadIsRefusedBeforeTheBody) {
    TestHttpServer server;
    server.route("/dav/Orbelith/backup.zip", [](const TestRequest &) {
        TestReply reply = TestReply::text(200, "PK");
        // The answer announces one byte more than allowed but carries only "PK", so the refusal
        // has to come from the announced length.
        reply.announcedLength = kMaxDavDownloadBytes + 1;
        return reply;
    });
    DAVClient c = client(server.url(QStringLiteral("/dav")));
    const QString target = root() + QStringLiteral("/big.zip");
    try {
        await(c.download(target));
        ADD_FAILURE() << "downloaded";
    } catch (const http::DAVException &e) {
        EXPECT_EQ(e.message(), "WebDAV GET /Orbelith/backup.zip failed: 200 backup larger than " +
                                   QString::number(kMaxDavDownloadBytes) + " bytes");
    }
    // The pattern also matches names that merely begin with "big.zip", so a partial file left
    // beside the target would be noticed.
    EXPECT_EQ(QDir(root()).entryList({QStringLiteral("big.zip*")}, QDir::Files), QStringList());
}

TEST_F(WebDavTest, FailuresOfPingAreLoggedAndFalse) {
    LogCapture log;
    // Nothing listens on this port, so the connection fails without any answer.
    DAVClient c = client(QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(closedLoopbackPort())));
    EXPECT_FALSE(await(c.ping()));
    EXPECT_TRUE(log.lines().join('\n').contains(QStringLiteral("dav ping error ")))
        << log.lines().join('\n').toStdString();

    // A refused redirect names its reason, not only the kind.
    TestHttpServer server;
    server.route("/dav/", [](const TestRequest &) { return TestReply::redirect(302, "file:///etc/passwd"); });
    DAVClient redirected = client(server.url(QStringLiteral("/dav")));
    EXPECT_FALSE(await(redirected.ping()));
    EXPECT_TRUE(log.lines().join('\n').contains(
        QStringLiteral("dav ping error HttpClientException [unknown]: Only http and https URLs are fetched, not "
                       "\"file\"")))
        << log.lines().join('\n').toStdString();
    // With neither a status nor a reason, the message falls back to "no response".
    EXPECT_EQ(http::DAVException(QStringLiteral("PUT"), QStringLiteral("/x"), std::nullopt, std::nullopt).message(),
              "WebDAV PUT /x failed: no response");
}

TEST_F(WebDavTest, UnreachableServerFailsAfterTheConnectTimeOut) {
    FullListenQueue unreachable;
    // The connect limit of 300 ms is far below the transfer limit of 3000 ms, so the kind and the
    // message show which of the two ran out.
    DAVClient c =
        client(QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(unreachable.port())), {}, {},
               DAVTimeouts{.transfer = std::chrono::milliseconds(3000), .connect = std::chrono::milliseconds(300)});
    try {
        await(c.transport().options());
        ADD_FAILURE() << "connected";
    } catch (const http::HttpClientException &e) {
        EXPECT_EQ(e.kind(), http::HttpClientException::Kind::connectionTimeout) << e.compactText().toStdString();
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Connection timed out"))) << e.message().toStdString();
    }
}

TEST_F(WebDavTest, SilentServerRunsIntoTheTimeLimit) {
    TestHttpServer server;
    server.route("/dav/", [](const TestRequest &) {
        TestReply reply = TestReply::text(200, "");
        // The head of the answer comes after 3000 ms, ten times the limit the client is given.
        reply.headDelayMs = 3000;
        return reply;
    });
    DAVClient c = client(server.url(QStringLiteral("/dav")), {}, {}, DAVTimeouts{std::chrono::milliseconds(300)});
    try {
        await(c.transport().options());
        ADD_FAILURE() << "no time-out";
    } catch (const http::HttpClientException &e) {
        // Either kind is accepted; the message decides, and it names the limit in seconds: 300 ms
        // is 0.3 s.
        EXPECT_TRUE(e.kind() == http::HttpClientException::Kind::receiveTimeout ||
                    e.kind() == http::HttpClientException::Kind::connectionTimeout)
            << e.compactText().toStdString();
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("No data moved within 0.3 s"))) << e.message().toStdString();
    }
}

} // namespace
