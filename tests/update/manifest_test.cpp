/*
 * Checks signed update manifests in three stages: building the exact text that gets signed,
 * verifying a document against accepted keys, and fetching one over HTTPS to compare it with the
 * running version. The first test calls updateManifestMessage directly; the others use
 * UpdateFixture, whose key signs the documents and whose server answers for the example hosts.
 * Verification also fills the fixture's trust object with the manifest's checksums, so the lookups
 * there must come after the await.
 */
#include "update_fixture.h"

#include "veltrin/http/http_errors.h"

namespace veltrin::test {
namespace {

const QString kShaA = QString(64, QLatin1Char('a'));
const QString kShaB = QStringLiteral("0123456789ABCDEF").repeated(4);

QString rejectionOf(QCoro::Task<Json> &&task) {
    const std::optional<UpdateManifestException> failure = failureOf<UpdateManifestException>(std::move(task));
    return failure ? failure->text() : QStringLiteral("<none>");
}

TEST(UpdateManifestMessage, SortsNamesLowersChecksumsAndRefusesMalformedPieces) {
    // The pairs come out of order and with an upper-case checksum, so the expected text shows both
    // steps: a header line, the version line, then one "name checksum" line per asset.
    const QByteArray message = updateManifestMessage(
        QStringLiteral("v1.2.3"), {{QStringLiteral("b.deb"), kShaB}, {QStringLiteral("a.deb"), kShaA}});
    EXPECT_EQ(message, "orbelith-update-manifest-v1\nv1.2.3\na.deb " + kShaA.toUtf8() + "\nb.deb " +
                           kShaB.toLower().toUtf8() + "\n");
    EXPECT_EQ(message, updateManifestMessage(QStringLiteral("v1.2.3"),
                                             {{QStringLiteral("a.deb"), kShaA}, {QStringLiteral("b.deb"), kShaB}}));
    // Code-unit order, no locale rules: upper case before lower case.
    EXPECT_TRUE(updateManifestMessage(QStringLiteral("v1.2.3-pre.4"),
                                      {{QStringLiteral("b"), kShaA}, {QStringLiteral("Z"), kShaA}})
                    .endsWith("Z " + kShaA.toUtf8() + "\nb " + kShaA.toUtf8() + "\n"));

    struct Case {
        QString version;
        QList<std::pair<QString, QString>> assets;
        QString message;
        QString value;
    };
    // Each row breaks one rule. Spaces and newlines separate the parts of the signed text, so a
    // name like "a b" or a version ending in a newline would blur those borders. A repeated name
    // is refused even though its two checksums differ.
    const QList<Case> cases = {
        {"1.2.3", {}, "malformed version", "1.2.3"},
        {"v1.2.3\n", {}, "malformed version", "v1.2.3\n"},
        {"v1.2.3-rc.1", {}, "malformed version", "v1.2.3-rc.1"},
        {"v1.2.3", {{"a b", kShaA}}, "malformed asset name", "a b"},
        {"v1.2.3", {{"a/b", kShaA}}, "malformed asset name", "a/b"},
        {"v1.2.3", {{"a", kShaA.left(63)}}, "malformed sha256", kShaA.left(63)},
        {"v1.2.3", {{"a", kShaA}, {"a", kShaB}}, "duplicate asset", "a"},
    };
    for (const Case &c : cases) {
        try {
            updateManifestMessage(c.version, c.assets);
            ADD_FAILURE() << "accepted " << c.version.toStdString();
        } catch (const UpdateManifestFormatError &error) {
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(error.value(), c.value);
        }
    }
}

using UpdateManifestTest = UpdateFixture;

TEST_F(UpdateManifestTest, VerificationAcceptsOnlyWellFormedManifestsSignedByAnAcceptedKey) {
    // b.deb comes first with an upper-case checksum, so the record can be told apart from the
    // signed text, which is sorted and lowered.
    const QList<ManifestAsset> assets = {{"b.deb", kShaB, "https://updates.example/b.deb"},
                                         {"a.deb", kShaA, "https://updates.example/a.deb"}};
    const Json good = signedManifest(key, "v1.4.0", assets);

    const Json record = await(verifyUpdateManifest(good, false, verification()));
    EXPECT_EQ(record["version"], "v1.4.0");
    EXPECT_FALSE(record.contains("minVersion"));
    // As written, in manifest order, the checksum's case kept.
    EXPECT_EQ(record["assets"][0],
              (Json{{"name", "b.deb"}, {"url", "https://updates.example/b.deb"}, {"sha256", kShaB.toStdString()}}));
    EXPECT_TRUE(trust.vouchesFor(kShaB.toLower()));
    EXPECT_TRUE(trust.vouchesFor(kShaA));

    // Overwrites one top-level field in a copy while the old signature stays. A changed version no
    // longer fits that signature either, so the expected texts also fix the order of checks:
    // "1.4.0" gives "malformed version 1.4.0", not "bad signature".
    auto with = [&](const char *name, const Json &value) {
        Json changed = good;
        changed[name] = value;
        return changed;
    };
    Json notObjectAsset = good;
    notObjectAsset["assets"].push_back(5);
    Json numberSha = good;
    numberSha["assets"][0]["sha256"] = 12;
    Json duplicate = good;
    duplicate["assets"][1]["name"] = "b.deb";
    TestSigningKey otherKey;
    const QByteArray message =
        updateManifestMessage(QStringLiteral("v1.4.0"), {{QStringLiteral("b.deb"), kShaB}, {"a.deb", kShaA}});
    // The 64-byte signature over the same text as in good. Cut to 63 bytes or extended to 65 it
    // still encodes as valid base64, so those two rows test its length, not its encoding.
    const QByteArray signature = key.sign(message);

    struct Case {
        Json document;
        QString rejection;
    };
    // The pre-release row and the otherKey row are signed anew, so the channel or the key is the
    // only obstacle. "v1.4.1" is well formed but differs from the signed version, so it gets as
    // far as the signature check.
    const QList<Case> cases = {
        {Json::array(), "not a JSON object"},
        {with("version", nullptr), "malformed version null"},
        {with("version", "1.4.0"), "malformed version 1.4.0"},
        {with("version", 7), "malformed version 7"},
        {signedManifest(key, "v1.5.0-pre.1", assets), "v1.5.0-pre.1 is for the other channel"},
        {with("assets", Json::object()), "no asset list"},
        {notObjectAsset, "malformed asset "},
        {numberSha, "malformed asset "},
        {duplicate, "duplicate asset b.deb"},
        {with("version", "v1.4.1"), "bad signature"},
        {with("signature", nullptr), "bad signature"},
        {with("signature", "not base64!"), "bad signature"},
        {with("signature", signature.left(63).toBase64().toStdString()), "bad signature"},
        {with("signature", (signature + 'x').toBase64().toStdString()), "bad signature"},
        {signedManifest(otherKey, "v1.4.0", assets), "bad signature"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rejectionOf(verifyUpdateManifest(c.document, false, verification())), c.rejection)
            << c.document.dump();

    // The same manifest under keys of which one is malformed and one fits.
    ManifestVerification several{{QStringLiteral("AAAA"), otherKey.publicKeyBase64(), key.publicKeyBase64()}, &trust};
    // The fitting key comes last, so neither the malformed key nor the mismatch before it may end
    // the search.
    EXPECT_NO_THROW(await(verifyUpdateManifest(good, false, several)));
    // A build without keys accepts nothing.
    EXPECT_EQ(rejectionOf(verifyUpdateManifest(good, false, ManifestVerification{{}, &trust})), "bad signature");
}

TEST_F(UpdateManifestTest, MinimumVersionIsReadLeniencyAndDecidesTheRequiredFlag) {
    struct Case {
        Json minVersion;
        std::optional<std::string> read;
        bool required; // running 1.2.3
    };
    // A minimum equal to the running 1.2.3 requires nothing, while 1.2.4 and 1.3.0-pre.2 lie above
    // it and do. An unreadable minimum such as "1.2" or 7 is left out of the record, and the
    // update is still offered.
    const QList<Case> cases = {
        {"1.2.3", "1.2.3", false},
        {"v1.2.3", "1.2.3", false},
        {"  v1.2.3 ", "1.2.3", false},
        {"1.2", std::nullopt, false},
        {"v1.2.3-rc.1", std::nullopt, false},
        {7, std::nullopt, false},
        {"1.2.4", "1.2.4", true},
        {"v1.3.0-pre.2", "1.3.0-pre.2", true},
    };
    for (const Case &c : cases) {
        server->route("/m.json", [&](const TestRequest &) {
            // signedManifest merges minVersion in after signing, and the signed text holds just
            // the version and the assets, so each value here comes with a valid signature.
            return TestReply::text(200,
                                   QByteArray::fromStdString(
                                       signedManifest(key, "v1.4.0", {}, Json{{"minVersion", c.minVersion}}).dump()));
        });
        const Json record =
            await(fetchManifestUpdate(*client, QUrl("https://updates.example/m.json"), "1.2.3", false, verification()));
        EXPECT_EQ(record.contains("minVersion"), c.read.has_value()) << c.minVersion.dump();
        if (c.read) {
            EXPECT_EQ(record["minVersion"], *c.read);
        }
        EXPECT_EQ(record["_required"], c.required) << c.minVersion.dump();
        EXPECT_EQ(record["tag_name"], "v1.4.0");
        EXPECT_EQ(record["_isManifest"], true);
    }
}

TEST_F(UpdateManifestTest, FetchFollowsHttpsRedirectsWithinLimitsAndAnswersOnlyNewerVersions) {
    const QByteArray manifest = QByteArray::fromStdString(signedManifest(key, "v0.5.13", {}).dump());
    server->route("/m.json", [&](const TestRequest &) { return TestReply::text(200, manifest); });
    // The default running version is one patch below the manifest's 0.5.13, so a fetch that gets
    // through yields a record instead of null.
    auto fetch = [&](const QString &path, const QString &running = QStringLiteral("0.5.12"),
                     ManifestFetchLimits limits = {}) {
        return fetchManifestUpdate(*client, QUrl("https://updates.example" + path), running, false, verification(),
                                   limits);
    };
    EXPECT_EQ(await(fetch("/m.json"))["tag_name"], "v0.5.13");
    EXPECT_TRUE(await(fetch("/m.json", "0.5.13")).is_null());

    // Five redirects (relative and to another host) are followed, a sixth is not.
    for (int i = 1; i <= 6; ++i)
        server->route("/r" + QByteArray::number(i), [i](const TestRequest &) {
            return TestReply::redirect(302, i == 1 ? "https://elsewhere.example/r2" : "/r" + QByteArray::number(i + 1));
        });
    // Replaces the step to /r7 that the loop gave /r6, which ends the chain at the manifest. From
    // /r2 the hops are r3, r4, r5, r6 and m.json, five in all; starting at /r1 adds the hop to
    // elsewhere.example and makes six.
    server->route("/r6", [](const TestRequest &) { return TestReply::redirect(302, "/m.json"); });
    EXPECT_EQ(await(fetch("/r2"))["tag_name"], "v0.5.13");
    EXPECT_EQ(rejectionOf(fetch("/r1")), "too many redirects");

    server->route("/to-http",
                  [](const TestRequest &) { return TestReply::redirect(301, "http://updates.example/m.json"); });
    EXPECT_EQ(rejectionOf(fetch("/to-http")), "not https: http://updates.example/m.json");
    server->route("/no-location", [](const TestRequest &) { return TestReply::text(302, "moved"); });
    EXPECT_EQ(rejectionOf(fetch("/no-location")), "HTTP 302");
    EXPECT_EQ(rejectionOf(fetch("/missing")), "HTTP 404");
    // The byte 0xFF never occurs in UTF-8, so this otherwise well-formed object does not count as
    // JSON.
    server->route("/latin1", [](const TestRequest &) { return TestReply::text(200, "{\"a\": \"\xff\"}"); });
    EXPECT_EQ(rejectionOf(fetch("/latin1")), "not JSON");

    // 256 KiB of answer is read; one byte more is refused.
    QByteArray exact = manifest;
    // Trailing spaces are legal JSON whitespace, so the padding brings the body to exactly 262144
    // bytes without changing its content.
    exact.append(QByteArray(262144 - manifest.size(), ' '));
    server->route("/exact", [&](const TestRequest &) { return TestReply::text(200, exact); });
    EXPECT_EQ(await(fetch("/exact"))["tag_name"], "v0.5.13");
    server->route("/over", [&](const TestRequest &) {
        TestReply reply = TestReply::text(200, exact + ' ');
        reply.announcedLength = -2; // no length: refused while streaming
        return reply;
    });
    EXPECT_EQ(rejectionOf(fetch("/over")), "too large");

    // One deadline covers the whole fetch.
    server->route("/slow", [&](const TestRequest &) {
        TestReply reply = TestReply::text(200, manifest);
        // Ten times the 200 ms deadline passed below, so the timeout ends this fetch before the
        // answer's head arrives.
        reply.headDelayMs = 2000;
        return reply;
    });
    EXPECT_EQ(rejectionOf(fetch("/slow", "0.5.12", ManifestFetchLimits{.deadline = std::chrono::milliseconds(200)})),
              "timed out");
}

} // namespace
} // namespace veltrin::test
