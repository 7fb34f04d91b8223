/*
 * Tests the downloader without a controller: how a tag names its slot, how a transfer lands on
 * disk and what is left after it. download() writes into a random .partial- directory inside the
 * version's slot, and keep() then moves the file up into the slot, where fileOf() finds it.
 * purge() and removeStaleUpdates() clear slots that are no longer wanted. Most tests end by
 * comparing the whole cache tree, because a leftover file counts as a failure just like a wrong
 * error.
 */
#include "update_fixture.h"

#include "veltrin/http/http_errors.h"
#include "veltrin/update/download.h"

#include <QFile>
#include <QRegularExpression>
#include <sys/stat.h>

namespace veltrin::test {
namespace {

// The round length lets the tables use 1000 as the stated size, with 999 and 1001 bytes as the
// nearest wrong lengths.
const QByteArray kBody = QByteArray("deb-bytes-").repeated(100); // 1,000 bytes

// lstat looks at a link itself and not at its target. The struct starts zeroed, so a path that
// does not exist gives 0, which matches none of the expected modes.
int modeOf(const QString &path) {
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return int(info.st_mode & 0777);
}

class UpdateDownloadTest : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        downloader = std::make_unique<UpdateDownloader>([this] { return cacheRoot; }, transport);
    }

    // The host is github.com so that the first address passes the host check; the test server
    // tells the cases apart by path alone. Without a size there is no stated length to hold the
    // transfer to.
    UpdateAsset asset(const QString &path, std::optional<qint64> size = std::nullopt) {
        UpdateAsset a;
        a.name = kDebName;
        a.url = QUrl("https://github.com" + path);
        a.checksumUrl = QUrl("https://github.com" + path + ".sha256");
        a.size = size;
        a.hosts = defaultUpdateHosts();
        return a;
    }

    std::optional<UpdateException> downloadFailure(const UpdateAsset &a) {
        return failureOf<UpdateException>(downloader->download(a, http::CancelToken(), nullptr, "1.4.0"));
    }

    std::unique_ptr<UpdateDownloader> downloader;
};

TEST(UpdateSlot, VersionTagsNameTheirSlotOthersGetAFreshRandomOne) {
    EXPECT_EQ(updateSlotOf("v0.5.13"), "0.5.13");
    EXPECT_EQ(updateSlotOf("v0.6.0-pre.1"), "0.6.0-pre.1");
    // This tag is no version, so the slot is 16 random hex digits, and a second call gives a
    // different one.
    const QString nightly = updateSlotOf("nightly");
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{16}$").match(nightly).hasMatch()) << nightly.toStdString();
    EXPECT_NE(nightly, updateSlotOf("nightly"));
    // A tag with path parts must not become a directory name, as ../ would lead out of the slot.
    EXPECT_NE(updateSlotOf("v0.5.13/../x"), "0.5.13/../x");
}

TEST_F(UpdateDownloadTest, DownloadFollowsAllowedRedirectsIntoAPrivateDirectoryAndKeepMovesItIntoTheSlot) {
    server->route("/rel/x.deb", [](const TestRequest &) {
        return TestReply::redirect(302, "https://objects.githubusercontent.com/blob");
    });
    server->route("/blob", [](const TestRequest &request) {
        TestReply reply = TestReply::text(200, kBody);
        // The bytes served are the bytes hashed: nothing may be encoded.
        if (request.header("accept-encoding").value_or("") != "identity")
            reply.body = "encoded";
        // 1000 bytes in pieces of 300 arrive as 300, 300, 300 and 100, so the body has to be put
        // together from several reads.
        reply.chunkSize = 300;
        reply.chunkDelayMs = 5;
        return reply;
    });
    QList<std::pair<qint64, std::optional<qint64>>> progress;
    const QString file = await(downloader->download(
        asset("/rel/x.deb", 1000), http::CancelToken(),
        [&](qint64 received, std::optional<qint64> total) {
            progress.append({received, total});
        },
        "1.4.0"));
    EXPECT_EQ(readFile(file), kBody);
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), (std::pair<qint64, std::optional<qint64>>{1000, 1000}));
    const QString partial = QFileInfo(file).absolutePath();
    EXPECT_TRUE(QFileInfo(partial).fileName().startsWith(".partial-"));
    // Directories are open to their owner only and the file is not executable. These modes are
    // stricter than a common umask gives, so they have to be set explicitly.
    EXPECT_EQ(modeOf(cacheRoot), 0700);
    EXPECT_EQ(modeOf(cacheRoot + "/1.4.0"), 0700);
    EXPECT_EQ(modeOf(partial), 0700);
    EXPECT_EQ(modeOf(file), 0600);

    // keep() moves the file instead of copying it, and the emptied partial directory goes too, as
    // the cache listing below shows.
    const QString kept = downloader->keep(file, asset("/rel/x.deb"), "1.4.0");
    EXPECT_EQ(kept, cacheRoot + "/1.4.0/" + kDebName);
    EXPECT_EQ(downloader->fileOf(asset("/rel/x.deb"), "1.4.0"), kept);
    EXPECT_EQ(cacheEntries(), (QStringList{"1.4.0", "1.4.0/" + kDebName}));
    EXPECT_EQ(await(sha256OfFile(kept)), sha256Of(kBody));
}

TEST_F(UpdateDownloadTest, EveryFailureLeavesNoFileOfTheRun) {
    server->route("/other-host",
                  [](const TestRequest &) { return TestReply::redirect(302, "https://elsewhere.example/x"); });
    server->route("/long", [](const TestRequest &) { return TestReply::text(200, kBody + "!"); });
    server->route("/long-unannounced", [](const TestRequest &) {
        TestReply reply = TestReply::text(200, kBody + "!");
        // No length is announced here, so the excess can only be noticed by counting the bytes as
        // they arrive.
        reply.announcedLength = -2;
        return reply;
    });
    server->route("/short", [](const TestRequest &) { return TestReply::text(200, kBody.left(999)); });
    server->route("/loop", [](const TestRequest &) { return TestReply::redirect(307, "/loop"); });
    server->route("/gone", [](const TestRequest &) { return TestReply::text(410, "gone"); });

    struct Case {
        UpdateAsset asset;
        UpdateException expected;
    };
    // The detail of tooLarge is the offending length, that of incomplete is received of expected.
    // A redirect to a host outside the asset's set is reported with the address it pointed to.
    const QList<Case> cases = {
        {asset("/other-host", 1000), UpdateException(UpdateErrorKind::untrustedHost, "https://elsewhere.example/x")},
        {asset("/long", 1000), UpdateException(UpdateErrorKind::tooLarge, "1001")},
        {asset("/long-unannounced", 1000), UpdateException(UpdateErrorKind::tooLarge, "1001")},
        {asset("/short", 1000), UpdateException(UpdateErrorKind::incomplete, "999 of 1000")},
        {asset("/loop"), UpdateException(UpdateErrorKind::network, "too many redirects")},
        {asset("/gone"), UpdateException(UpdateErrorKind::network, "HTTP 410")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(downloadFailure(c.asset), c.expected) << c.asset.url.toString().toStdString();
        // The slot directory disappears along with the partial one, since the failed run was the
        // only thing in it.
        EXPECT_EQ(cacheEntries(), QStringList{}) << c.asset.url.toString().toStdString();
    }
    // A server that stops answering runs into the waits' limits.
    server->route("/stalled", [](const TestRequest &) {
        TestReply reply = TestReply::text(200, kBody);
        reply.headDelayMs = 1000;
        return reply;
    });
    // Both limits are 100 ms while the server holds its answer back for 1000 ms, so the wait runs
    // out long before a response could come.
    UpdateDownloader impatient([this] { return cacheRoot; }, transport,
                               UpdateDownloadTimeouts{std::chrono::milliseconds(100), std::chrono::milliseconds(100)});
    EXPECT_EQ(failureOf<UpdateException>(impatient.download(asset("/stalled"), http::CancelToken(), nullptr, "1.4.0")),
              UpdateException(UpdateErrorKind::network, "No answer within 0.1 s"));
    EXPECT_EQ(cacheEntries(), QStringList{});
    EXPECT_TRUE(server->requestsTo("/x").isEmpty()); // the other host was never asked
    // The first request and five followed redirects make six; the sixth redirect ends the run with
    // "too many redirects".
    EXPECT_EQ(server->requestsTo("/loop").size(), 6);

    // A failed run leaves the slot when it holds a verified file.
    QDir().mkpath(cacheRoot + "/1.4.0");
    writeFile("cache/update/1.4.0/" + kDebName, "verified");
    // The run removes its own partial directory and nothing else, so a file verified earlier
    // outlives a later failure.
    EXPECT_EQ(downloadFailure(asset("/short", 1000)), UpdateException(UpdateErrorKind::incomplete, "999 of 1000"));
    EXPECT_EQ(cacheEntries(), (QStringList{"1.4.0", "1.4.0/" + kDebName}));
}

TEST_F(UpdateDownloadTest, OnlyALengthOfDigitsReachesTheProgressAsItsTotal) {
    // The handler refers to this variable, so one route serves a different header in each round of
    // the loop.
    QByteArray announced;
    server->route("/x.deb", [&](const TestRequest &) {
        TestReply reply = TestReply::text(200, kBody, {{"Content-Length", announced}});
        reply.announcedLength = -2; // the header above is the only one
        return reply;
    });
    // A lenient number parser would take these: "+1000" and "1e3" both read as 1000 and "-5" as a
    // negative total.
    for (const QByteArray &length : {QByteArray("-5"), QByteArray("+1000"), QByteArray("1e3")}) {
        SCOPED_TRACE(length.toStdString());
        announced = length;
        QList<std::optional<qint64>> totals;
        const QString file = await(downloader->download(
            asset("/x.deb"), http::CancelToken(), [&](qint64, std::optional<qint64> total) { totals.append(total); },
            "1.4.0"));
        EXPECT_EQ(readFile(file), kBody);
        EXPECT_FALSE(totals.isEmpty());
        // The asset has no size either, so a total could only have come from the header. Every
        // callback must have received none.
        EXPECT_EQ(totals.count(std::nullopt), totals.size());
        // Removes the file of this round, so the next one starts from an empty cache.
        QDir(cacheRoot).removeRecursively();
    }
}

TEST_F(UpdateDownloadTest, CancellingMidwayStopsTheTransferAndRemovesTheRun) {
    server->route("/slow", [](const TestRequest &) {
        TestReply reply = TestReply::text(200, QByteArray(200000, 'x'));
        reply.chunkSize = 1000;
        reply.chunkDelayMs = 10;
        return reply;
    });
    http::CancelToken token;
    qint64 seen = 0;
    QCoro::Task<QString> running = downloader->download(
        asset("/slow"), token,
        [&](qint64 received, std::optional<qint64>) {
            seen = received;
            // With chunks of 1000 bytes this is reached after about three of 200, while the rest
            // would still take about two seconds.
            if (received >= 3000)
                token.cancel();
        },
        "1.4.0");
    try {
        await(std::move(running));
        ADD_FAILURE() << "not cancelled";
    } catch (const http::HttpClientException &error) {
        // Cancelling surfaces as the HTTP client's own exception and not as an UpdateException, so
        // a caller can tell it from a failed download.
        EXPECT_EQ(error.kind(), http::HttpClientException::Kind::cancelled);
    }
    EXPECT_LT(seen, 200000);
    EXPECT_EQ(cacheEntries(), QStringList{});
}

TEST_F(UpdateDownloadTest, ChecksumComesFromTheManifestOrACappedChecksumFile) {
    // No route exists for /none, so the digest has to come from the asset's field.
    UpdateAsset fromManifest = asset("/none");
    fromManifest.sha256 = QString(64, 'd');
    EXPECT_EQ(await(downloader->fetchChecksum(fromManifest, http::CancelToken())), QString(64, 'd'));

    const QString sha = sha256Of(kBody);
    // The digest is served in capitals and has to come back in lower case, the form in which it is
    // compared.
    server->route("/rel/x.deb.sha256", [&](const TestRequest &) {
        return TestReply::text(200, sha.toUpper().toUtf8() + "  " + kDebName.toUtf8());
    });
    EXPECT_EQ(await(downloader->fetchChecksum(asset("/rel/x.deb"), http::CancelToken())), sha);
    // 4097 bytes are one more than 4 KiB. The limit keeps a checksum address from delivering a
    // body of arbitrary length.
    server->route("/big.sha256", [](const TestRequest &) { return TestReply::text(200, QByteArray(4097, ' ')); });
    EXPECT_EQ(failureOf<UpdateException>(downloader->fetchChecksum(asset("/big"), http::CancelToken())),
              UpdateException(UpdateErrorKind::tooLarge, "4097"));
    // The file is well formed but names x.deb, so its digest must not be applied to this package.
    server->route("/other.sha256", [&](const TestRequest &) { return TestReply::text(200, sha.toUtf8() + "  x.deb"); });
    EXPECT_EQ(failureOf<UpdateException>(downloader->fetchChecksum(asset("/other"), http::CancelToken())),
              UpdateException(UpdateErrorKind::noChecksum, kDebName));
}

TEST_F(UpdateDownloadTest, LinkedCacheDirectoriesLoseTheLinkAndTheSweepKeepsOnlyNewerVerifiedFiles) {
    // A root that is a link is removed, never written through.
    const QString elsewhere = root() + "/elsewhere";
    QDir().mkpath(elsewhere);
    QDir().mkpath(root() + "/cache");
    // Asserted, because without the link the rest of the test would prove nothing.
    ASSERT_TRUE(QFile::link(elsewhere, cacheRoot));
    server->route("/ok", [](const TestRequest &) { return TestReply::text(200, kBody); });
    const QString file = await(downloader->download(asset("/ok"), http::CancelToken(), nullptr, "1.4.0"));
    EXPECT_FALSE(QFileInfo(cacheRoot).isSymLink());
    EXPECT_TRUE(file.startsWith(cacheRoot + "/1.4.0/.partial-"));
    // The link's target stayed empty: the link was replaced by a real directory before anything
    // was written.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    // Gives the sweep a second slot that is newer than the running version.
    downloader->keep(file, asset("/ok"), "1.4.0");

    writeFile("cache/update/0.5.13/" + kDebName, "newer");
    writeFile("cache/update/0.5.13/.partial-0123456789abcdef/" + kDebName, "half");
    writeFile("cache/update/0.5.12/" + kDebName, "running");
    writeFile("cache/update/0.5.11/" + kDebName, "older");
    writeFile("cache/update/0123456789abcdef/" + kDebName, "random");
    writeFile("cache/update/loose.txt", "loose");
    // With 0.5.12 running, 0.5.11 is older and 0.5.12 itself is not newer, so both go. The random
    // slot has no version to compare and goes too, as do the loose file and the partial directory
    // inside the kept 0.5.13.
    removeStaleUpdates(cacheRoot, "0.5.12");
    EXPECT_EQ(cacheEntries(), (QStringList{"0.5.13", "0.5.13/" + kDebName, "1.4.0", "1.4.0/" + kDebName}));

    // purge() keeps only the slot it is given. Unlike the sweep it does not compare versions, so
    // the newer 1.4.0 is removed as well.
    downloader->purge("0.5.13");
    EXPECT_EQ(cacheEntries(), (QStringList{"0.5.13", "0.5.13/" + kDebName}));
}

} // namespace
} // namespace veltrin::test
