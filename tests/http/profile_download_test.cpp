#include "http_fixture.h"
#include "tests/support/log_capture.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/http/profile_download.h"
#include "veltrin/http/request.h"

#include <QDir>
#include <QFile>

namespace veltrin::test {
namespace {

using http::ProfileUpdateOptions;

class ProfileDownloadTest : public HttpFixture {
protected:
    void SetUp() override {
        HttpFixture::SetUp();
        request = std::make_unique<http::Request>();
        request->setUserAgentSource([] { return QStringLiteral("Orbelith/v1.0.0 core/test Platform/linux"); });
        request->setStateReader([this] { return inputs; });
    }

    Profile subscription(const QUrl &url, QString label = {}) {
        return Profile::normal(label, url.toString()).copyWith({.id = 42, .type = ProfileType::url});
    }

    ProfileUpdateOptions options() {
        ProfileUpdateOptions o;
        o.request = request.get();
        o.validate = [this](QString path, QString) -> QCoro::Task<QString> {
            validated.append(path);
            co_return validatorAnswer;
        };
        o.deviceHeaders.set(QStringLiteral("x-hwid"), QStringLiteral("abc123"));
        o.deviceHeaders.set(QStringLiteral("x-device-os"), QStringLiteral("Linux"));
        return o;
    }

    QByteArray profileFile() { return readFile(appPath().getProfilePath(42)); }
    QStringList leftovers() { return QDir(appPath().profilesPath()).entryList({QStringLiteral("*.tmp")}, QDir::Files); }

    http::ProxyRuleInputs inputs;
    std::unique_ptr<http::Request> request;
    QStringList validated;
    QString validatorAnswer;
};

TEST_F(ProfileDownloadTest, GoesThroughTheLoopbackProxyOnlyWhenTheRuleSaysSo) {
    TestHttpServer server;
    server.route("/sub", [](const TestRequest &) {
        return TestReply::text(200, "proxies: []\n",
                               {{"subscription-userinfo", "upload=1; download=2; total=10; expire=0"},
                                {"profile-update-interval", "12"},
                                {"content-disposition", "attachment; filename*=UTF-8''My%20Sub.yaml"}});
    });
    TestHttpProxy proxy;
    const QUrl url = server.url("/sub", QStringLiteral("localhost"));

    inputs = {.started = true, .mixedPort = proxy.port()};
    const Profile viaProxy = test::await(http::updateProfile(subscription(url), options()));
    ASSERT_EQ(proxy.requestLines().size(), 1);
    EXPECT_TRUE(proxy.requestLines()[0].startsWith(QStringLiteral("GET http://localhost:")));
    EXPECT_EQ(profileFile(), "proxies: []\n");
    EXPECT_EQ(viaProxy.label(), QStringLiteral("My Sub.yaml"));
    EXPECT_EQ(viaProxy.subscriptionInfo()->total(), 10);
    EXPECT_EQ(viaProxy.autoUpdateDuration(), std::chrono::hours(12));
    EXPECT_TRUE(viaProxy.lastUpdateDate().has_value());

    inputs = {.started = false, .mixedPort = proxy.port()};
    test::await(http::updateProfile(subscription(url), options()));
    EXPECT_EQ(proxy.requestLines().size(), 1); // direct this time
    EXPECT_EQ(server.requestsTo("/sub").size(), 2);
    const TestRequest seen = server.requestsTo("/sub").last();
    EXPECT_EQ(seen.header("user-agent").value_or(""), "Orbelith/v1.0.0 core/test Platform/linux");
    EXPECT_EQ(seen.header("x-hwid").value_or(""), "abc123");
}

TEST_F(ProfileDownloadTest, ProxyCredentialsReachTheProxy) {
    TestHttpServer server;
    server.route("/sub", [](const TestRequest &) { return TestReply::text(200, "rules: []\n"); });
    TestHttpProxy proxy;
    proxy.requireCredentials(QStringLiteral("user:secret"));
    inputs = {.started = true, .mixedPort = proxy.port(), .credentials = {QStringLiteral("user:secret")}};
    test::await(http::updateProfile(subscription(server.url("/sub", QStringLiteral("localhost"))), options()));
    EXPECT_EQ(profileFile(), "rules: []\n");
    EXPECT_TRUE(proxy.proxyAuthorizations().contains("Basic " + QByteArray("user:secret").toBase64()));
}

TEST_F(ProfileDownloadTest, DeviceHeadersStayHomeWhenSwitchedOff) {
    TestHttpServer server;
    server.route("/sub", [](const TestRequest &) { return TestReply::text(200, "a: 1\n"); });
    test::await(
        http::updateProfile(subscription(server.url("/sub")).copyWith({.sendDeviceHeaders = false}), options()));
    const TestRequest seen = server.requestsTo("/sub").value(0);
    EXPECT_FALSE(seen.header("x-hwid"));
    EXPECT_FALSE(seen.header("x-device-os"));
}

TEST_F(ProfileDownloadTest, HardFailureMovesTheProfileToTheFallbackHost) {
    TestHttpServer gone, fallback;
    gone.route("/sub", [](const TestRequest &) { return TestReply::text(404, "gone"); });
    fallback.route("/sub", [](const TestRequest &) { return TestReply::text(200, "served: yes\n"); });
    LogCapture logs;
    Profile profile = subscription(gone.url("/sub?token=t1"), QStringLiteral("Mine"))
                          .copyWith({.providerHeaders = OrderedMap<QString>(
                                         {{QStringLiteral("orbelith-newdomain"),
                                           QStringLiteral("127.0.0.1:") + QString::number(fallback.port())}})});
    const Profile moved = test::await(http::updateProfile(profile, options()));
    EXPECT_EQ(QUrl(moved.url()).port(), fallback.port());
    EXPECT_EQ(fallback.requestsTo("/sub").value(0).target, "/sub?token=t1");
    EXPECT_EQ(moved.label(), QStringLiteral("Mine"));
    EXPECT_EQ(profileFile(), "served: yes\n");
    EXPECT_TRUE(logs.contains("subscription host failed (hard): HttpClientException [bad response]: 404"));
    EXPECT_TRUE(logs.contains("subscription served by 127.0.0.1, profile moved there"));
    for (const QString &line : logs.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("t1"))) << line.toStdString();
}

TEST_F(ProfileDownloadTest, SoftFailureKeepsTheUrl) {
    TestHttpServer slow, fallback;
    slow.route("/sub", [](const TestRequest &) {
        TestReply reply = TestReply::text(200, "late");
        reply.headDelayMs = 2000;
        return reply;
    });
    fallback.route("/sub", [](const TestRequest &) { return TestReply::text(200, "fast: yes\n"); });
    const QUrl url = slow.url("/sub");
    Profile profile = subscription(url).copyWith(
        {.providerHeaders = OrderedMap<QString>({{QStringLiteral("orbelith-newdomain"),
                                                  QStringLiteral("127.0.0.1:") + QString::number(fallback.port())}})});
    ProfileUpdateOptions o = options();
    o.firstTimeout = std::chrono::milliseconds(300);
    const Profile kept = test::await(http::updateProfile(profile, o));
    EXPECT_EQ(kept.url(), url.toString());
    EXPECT_EQ(profileFile(), "fast: yes\n");
}

TEST_F(ProfileDownloadTest, RefusedValidationKeepsTheOldFileAndLeavesNoTemporaryFile) {
    TestHttpServer server;
    server.route("/sub", [](const TestRequest &) { return TestReply::text(200, "new: 1\n"); });
    QDir().mkpath(appPath().profilesPath());
    QFile old(appPath().getProfilePath(42));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old: 1\n");
    old.close();
    validatorAnswer = QStringLiteral("yaml: line 1: bad");
    try {
        test::await(http::updateProfile(subscription(server.url("/sub")), options()));
        ADD_FAILURE() << "validation did not refuse";
    } catch (const MessageException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("yaml: line 1: bad"));
    }
    EXPECT_EQ(profileFile(), "old: 1\n");
    EXPECT_TRUE(leftovers().isEmpty());
    ASSERT_EQ(validated.size(), 1);
    EXPECT_TRUE(validated[0].startsWith(appPath().getProfilePath(42) + QLatin1Char('.')));
}

TEST_F(ProfileDownloadTest, SupersededUpdateIsNeverRetriedElsewhere) {
    TestHttpServer server, fallback;
    server.route("/sub", [](const TestRequest &) { return TestReply::text(200, "new: 1\n"); });
    Profile profile = subscription(server.url("/sub"))
                          .copyWith({.providerHeaders = OrderedMap<QString>(
                                         {{QStringLiteral("orbelith-newdomain"),
                                           QStringLiteral("127.0.0.1:") + QString::number(fallback.port())}})});
    ProfileUpdateOptions o = options();
    o.isCurrent = [] { return false; };
    EXPECT_THROW(test::await(http::updateProfile(profile, o)), http::ProfileUpdateSupersededException);
    EXPECT_TRUE(fallback.requests().isEmpty());
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_FALSE(QFile::exists(appPath().getProfilePath(42)));
}

TEST_F(ProfileDownloadTest, UnlabelledGzipBodyIsStoredInflated) {
    TestHttpServer server;
    server.route("/sub", [](const TestRequest &) { return TestReply::text(200, gzipOf("mode: rule\n")); });
    test::await(http::updateProfile(subscription(server.url("/sub")), options()));
    EXPECT_EQ(profileFile(), "mode: rule\n");
}

} // namespace
} // namespace veltrin::test
