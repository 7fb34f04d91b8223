// The cached file stream over a directory cache and a loopback server:
// fresh copies alone, stale copies then fresh ones, silence on failures.
#include "tests/support/async.h"
#include "tests/support/http/http_test_server.h"
#include "tests/support/temp_home.h"
#include "veltrin/files/cached_file_stream.h"
#include "veltrin/http/request.h"

#include <QFile>

using namespace veltrin;
using namespace veltrin::test;

namespace {

QCoro::Task<QList<CachedFileRecord>> collectStream(std::shared_ptr<FileCache> cache, QString url) {
    QList<CachedFileRecord> out;
    QCoro::AsyncGenerator<CachedFileRecord> stream = getFileStreamV2(cache, url);
    QCORO_FOREACH(const CachedFileRecord &record, stream) { out.append(record); }
    co_return out;
}

class CachedFileStreamTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        server_.route("/icon.png", [this](const TestRequest &) {
            ++downloads_;
            return TestReply::text(200, "icon-" + QByteArray::number(downloads_),
                                   {{"Cache-Control", "public, max-age=60"}});
        });
        cache_ = std::make_shared<DirectoryFileCache>(root() + QStringLiteral("/icons"), http::request().textClient());
    }

    QList<CachedFileRecord> stream(const QString &url) { return await(collectStream(cache_, url)); }

    TestHttpServer server_;
    int downloads_ = 0;
    std::shared_ptr<DirectoryFileCache> cache_;
};

TEST_F(CachedFileStreamTest, FreshCopyAloneStaleCopyThenFreshOne) {
    const QString url = server_.url(QStringLiteral("/icon.png")).toString();
    // Nothing cached: one downloaded record, fresh for the answer's max-age.
    QList<CachedFileRecord> first = stream(url);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(readFile(first[0].file), "icon-1");
    const qint64 ahead = QDateTime::currentDateTime().secsTo(first[0].validTill);
    EXPECT_GE(ahead, 55);
    EXPECT_LE(ahead, 60);

    // Fresh in the cache: that record only, no download.
    QList<CachedFileRecord> cached = stream(url);
    ASSERT_EQ(cached.size(), 1);
    EXPECT_EQ(downloads_, 1);

    // Stale: the stale copy first, then the new one.
    cache_->setValidTill(url, QDateTime::currentDateTime().addSecs(-5));
    QList<CachedFileRecord> stale = stream(url);
    ASSERT_EQ(stale.size(), 2);
    EXPECT_LT(stale[0].validTill, QDateTime::currentDateTime());
    EXPECT_GT(stale[1].validTill, QDateTime::currentDateTime());
    EXPECT_EQ(readFile(stale[1].file), "icon-2");
    EXPECT_EQ(downloads_, 2);
}

TEST_F(CachedFileStreamTest, FailuresOnlyShortenTheStream) {
    // Nothing cached and nobody answering: the stream just ends.
    const QString offline = QStringLiteral("http://127.0.0.1:") + QString::number(closedLoopbackPort()) + "/a.png";
    EXPECT_TRUE(stream(offline).isEmpty());
    // A refused answer (404) stores nothing.
    EXPECT_TRUE(stream(server_.url(QStringLiteral("/missing.png")).toString()).isEmpty());
    // Neither does a scheme the HTTP layer does not fetch.
    EXPECT_TRUE(stream(QStringLiteral("file:///etc/hostname")).isEmpty());

    // A lookup that fails counts as nothing cached.
    struct BrokenLookup : FileCache {
        QCoro::Task<std::optional<CachedFileRecord>> getFileFromCache(QString) override {
            throw std::runtime_error("index damaged");
            co_return std::nullopt;
        }
        QCoro::Task<CachedFileRecord> downloadFile(QString url, QString) override {
            co_return CachedFileRecord{QStringLiteral("/x"), QDateTime::currentDateTime(), url};
        }
    };
    const QList<CachedFileRecord> records = await(collectStream(std::make_shared<BrokenLookup>(), "http://h/i.png"));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].originalUrl, "http://h/i.png");
}

} // namespace
