// Icons given as text: the byte caches' budget, data texts, the disk cache
// over a loopback server (an expired copy shown while it is fetched again),
// the size, pixel-count and scheme limits, SVG references, SVG too costly
// to draw (refused and remembered), decoding while the shared pool is busy
// and only on the icons' own pool, the monogram, and the icon view falling
// back in a real window.
#include "tests/support/async.h"
#include "tests/support/http/http_test_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/http/request.h"
#include "veltrin/icons/icon_bytes_cache.h"
#include "veltrin/icons/icon_image_provider.h"
#include "veltrin/icons/remote_icons.h"

#include <QBuffer>
#include <QQmlProperty>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::icons;
using namespace veltrin::test;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// An SVG document of 24 × 24 around `body`.
QByteArray svgOf(const QByteArray &body) {
    // The view box equals the width and height, so one unit in `body` is one pixel at the
    // picture's own size. The xlink namespace is declared for bodies that use `xlink:href`.
    return R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
           R"(viewBox="0 0 24 24" width="24" height="24">)" +
           body + "</svg>";
}

// The stroke of one short path, dashed a hundred times finer than a pixel.
const QByteArray kFineDashes =
    svgOf(R"(<path d="M0 0L24 24L0 24Z" stroke="#000" stroke-dasharray="0.01" stroke-width="50"/>)");
// Served at /plain.svg and also embedded in data texts. Both must carry the same bytes: the
// refusal test relies on the picture being recognised when it arrives by the other way.
const QByteArray kPlainSvg = svgOf(R"(<rect width="24" height="24" fill="#e04040"/>)");

// `format` lets a test of very large pictures pass a one-byte pixel format instead of the four
// bytes of ARGB32.
QByteArray pngOf(QSize size, QImage::Format format = QImage::Format_ARGB32) {
    QImage image(size, format);
    image.fill(QColor(20, 120, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The byte caches and RemoteIcons::instance() belong to the process, not to a test. SetUp
// therefore empties the caches and points the instance at a new temporary directory, so no icon or
// refusal carries over from the test before.
class Icons : public ::testing::Test {
protected:
    void SetUp() override {
        remoteIcons().clear();
        decodedIcons().clear();
        // A refusal survives a restart on the same directory, so the directory must differ from
        // test to test: the plain SVG refused in one test has to be drawn in another.
        RemoteIcons::instance().configure({.directory = dir_.path() + QStringLiteral("/libCachedImageData")});
        // 400 × 200 is larger than the 192 px an icon is fitted to, so a fitted result can be told
        // from an untouched one. The counter goes up once for a request that reaches the server,
        // which is how tests see a cache hit.
        server_.route("/wide.png", [this](const TestRequest &) {
            ++fetches_;
            return TestReply::text(200, pngOf(QSize(400, 200)), {{"Content-Type", "image/png"}});
        });
        // The body is 3 MiB of generated bytes rather than a picture. It has to stay above the
        // size limit of a fetch for the oversize test to mean anything.
        server_.route("/huge.png", [](const TestRequest &) {
            TestReply reply;
            reply.generatedBytes = 3 * MiB;
            return reply;
        });
        // 48 × 24 is smaller than an icon but has the same 2:1 shape as /wide.png, so it shows
        // that vectors are scaled up: 48 × 4 = 192 and 24 × 4 = 96.
        server_.route("/logo.svg", [](const TestRequest &) {
            return TestReply::text(200, R"(<svg xmlns="http://www.w3.org/2000/svg" width="48" height="24">)"
                                        R"(<rect width="48" height="24" fill="#e04040"/></svg>)");
        });
        server_.route("/dashes.svg", [](const TestRequest &) { return TestReply::text(200, kFineDashes); });
        server_.route("/plain.svg", [](const TestRequest &) { return TestReply::text(200, kPlainSvg); });
        // The picture is well formed but refers to an image on another port. The test expects it
        // to be refused as a whole, not drawn without that image.
        server_.route("/tracker.svg", [](const TestRequest &) {
            return TestReply::text(
                200,
                R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="24" height="24">)"
                R"(<image xlink:href="http://127.0.0.1:1/pixel.png" width="24" height="24"/></svg>)");
        });
    }

    // Waits for the asynchronous load. A null image stands for any failure, so tests that care
    // about the cause also look at the log, the caches or the request counts.
    QImage imageOf(const QString &source) { return await(RemoteIcons::instance().imageOf(source)); }
    QString urlOf(const char *path) const { return server_.url(QString::fromLatin1(path)).toString(); }
    QString cacheDir() const { return dir_.path() + QStringLiteral("/libCachedImageData"); }

    // Declared before the server, so it is destroyed after it.
    QTemporaryDir dir_;
    TestHttpServer server_;
    int fetches_ = 0;
};

} // namespace

TEST(IconBytesCache, KeepsTheBudgetLeastRecentlyUsedFirst) {
    IconBytesCache cache;
    cache.put(QStringLiteral("A"), QByteArray(6 * MiB, 'a'));
    cache.put(QStringLiteral("B"), QByteArray(6 * MiB, 'b'));
    // Reading A makes B the least recently used entry. Without this line A would be the one to go.
    ASSERT_TRUE(cache.get(QStringLiteral("A")).has_value());
    // 6 + 6 + 6 = 18 MiB is over the budget of 16 MiB, so B is dropped and 12 MiB remain.
    cache.put(QStringLiteral("C"), QByteArray(6 * MiB, 'c'));
    EXPECT_TRUE(cache.contains(QStringLiteral("A")));
    EXPECT_FALSE(cache.contains(QStringLiteral("B")));
    EXPECT_TRUE(cache.contains(QStringLiteral("C")));
    EXPECT_EQ(cache.size(), 12 * MiB);

    IconBytesCache second;
    second.put(QStringLiteral("x"), QByteArray(10 * MiB, 'x'));
    // 10 + 7 = 17 MiB is one over the budget; x goes and y alone counts.
    second.put(QStringLiteral("y"), QByteArray(7 * MiB, 'y'));
    EXPECT_FALSE(second.contains(QStringLiteral("x")));
    EXPECT_EQ(second.size(), 7 * MiB);
    // Longer than the budget: never kept, and the old value goes.
    second.put(QStringLiteral("y"), QByteArray(16 * MiB + 1, 'z'));
    EXPECT_FALSE(second.contains(QStringLiteral("y")));
    EXPECT_EQ(second.size(), 0);
    second.put(QStringLiteral("none"), std::nullopt); // remembered, counts 0
    // Two optionals are nested: the outer one tells whether the key is remembered, the inner one
    // whether there are bytes. A remembered failure is thus a full outer and an empty inner value.
    const auto none = second.get(QStringLiteral("none"));
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
}

TEST(IconSources, KindsMonogramsAndDataTexts) {
    struct Case {
        const char *source;
        IconSourceKind kind;
    };
    // The scheme is matched without regard to case, and a text with no scheme is refused rather
    // than taken as a host or a path.
    const Case cases[] = {
        {"", IconSourceKind::none},
        {"https://example.com/a.png", IconSourceKind::remote},
        {"HTTP://example.com/a.png", IconSourceKind::remote},
        {"data:image/png;base64,AAAA", IconSourceKind::data},
        {"ftp://example.com/a.png", IconSourceKind::refused},
        {"file:///etc/passwd", IconSourceKind::refused},
        {"javascript:alert(1)", IconSourceKind::refused},
        {"example.com/a.png", IconSourceKind::refused},
    };
    for (const Case &c : cases)
        EXPECT_EQ(iconSourceKindOf(QString::fromLatin1(c.source)), c.kind) << c.source;

    // Emptied first, so that the entry found below can only come from the decode that follows.
    decodedIcons().clear();
    // A data text without any bytes gives no value, and that outcome is remembered as well, so
    // `contains` is true afterwards.
    EXPECT_FALSE(decodeIcon(QStringLiteral("data:image/png;base64,")).has_value());
    EXPECT_TRUE(decodedIcons().contains(QStringLiteral("data:image/png;base64,")));
    // "aGk=" is base64 for "hi". The media type is not judged at this step: text/plain is decoded
    // like a picture's bytes.
    EXPECT_EQ(decodeIcon(QStringLiteral("data:text/plain;base64,aGk=")), QByteArray("hi"));

    const IconSources sources;
    EXPECT_EQ(sources.monogramOf(QStringLiteral("  proxy group")), QStringLiteral("P"));
    // The flag consists of two code points and is skipped in favour of the first letter.
    EXPECT_EQ(sources.monogramOf(QStringLiteral("🇯🇵 Tokyo")), QStringLiteral("T"));
    // With no letter to find, the first emoji is taken whole. It is a surrogate pair in UTF-16, so
    // cutting after one QChar would break it.
    EXPECT_EQ(sources.monogramOf(QStringLiteral("🚀🚀")), QStringLiteral("🚀"));
    EXPECT_EQ(sources.monogramOf(QString()), QString());
    EXPECT_EQ(sources.url(QStringLiteral("a b")), QStringLiteral("image://icons/a%20b"));
}

TEST(SvgLimits, CostlyPicturesAreRefusedAndOrdinaryOnesDrawn) {
    QByteArray zigzag = "M0 0";
    // Even steps go to (0, 24) and odd ones to (24, 0), which gives 2000 long segments crossing
    // the whole picture.
    for (int i = 0; i < 2000; ++i)
        zigzag += i % 2 ? " L24 0" : " L0 24";
    // Five levels of ten references each: 100,000 circles.
    QByteArray multiplied = R"(<circle id="l0" cx="12" cy="12" r="5"/>)";
    // Level n holds ten references to level n - 1, so the circles grow 10, 100 and so on to
    // 100,000 at level 5. The text itself has just 56 elements (one circle, five groups, fifty
    // references), so counting elements cannot catch it.
    for (int level = 1; level <= 5; ++level) {
        multiplied += "<g id=\"l" + QByteArray::number(level) + "\">";
        for (int i = 0; i < 10; ++i)
            multiplied += "<use xlink:href=\"#l" + QByteArray::number(level - 1) + "\"/>";
        multiplied += "</g>";
    }
    // Drawn cases stand beside refused ones to show the limits leave ordinary pictures alone. The
    // ring is about 63 units round, so "1 1" gives some 31 dashes, while the fine dashes run into
    // thousands under a stroke 50 wide. 5000 small parts pass; 20,001 empty groups do not.
    const struct {
        const char *name;
        QByteArray svg;
        bool drawn;
    } cases[] = {
        {"a dotted ring",
         svgOf(R"(<circle cx="12" cy="12" r="10" fill="none" stroke="#000" stroke-width="2" stroke-dasharray="1 1"/>)"),
         true},
        {"thousands of small parts", svgOf(QByteArray(R"(<rect x="1" y="1" width="2" height="2"/>)").repeated(5000)),
         true},
        {"dashes finer than a pixel on a wide stroke", kFineDashes, false},
        {"a wide stroke over many segments",
         svgOf(R"(<path fill="none" stroke="#000" stroke-width="50" d=")" + zigzag + R"("/>)"), false},
        {"more elements than a picture may have", svgOf(QByteArray("<g/>").repeated(20001)), false},
        {"references multiplying a group", svgOf(multiplied), false},
        {"nesting past the depth",
         svgOf(QByteArray("<g>").repeated(65) + R"(<rect width="9" height="9"/>)" + QByteArray("</g>").repeated(65)),
         false},
        {"a reference to itself (drawn once)",
         svgOf(R"(<g id="a"><rect width="9" height="9"/><use xlink:href="#a"/></g>)"), true},
    };
    // The second argument is true for SVG bytes and false for the PNG pictures elsewhere in these
    // tests. The name is printed on failure, since the loop hides which case ran.
    for (const auto &c : cases)
        EXPECT_EQ(!decodeIconImage(c.svg, true).isNull(), c.drawn) << c.name;
}

TEST_F(Icons, ACachedIconIsServedWithoutTheNetwork) {
    const QString url = server_.url(QStringLiteral("/wide.png?token=secret")).toString();
    const QImage first = imageOf(url);
    ASSERT_FALSE(first.isNull());
    // The longer side sets the scale: 192 / 400 = 0.48, and 200 × 0.48 = 96.
    EXPECT_EQ(first.size(), QSize(192, 96)); // fitted, aspect kept
    EXPECT_EQ(fetches_, 1);
    // Memory first: no new request.
    EXPECT_FALSE(imageOf(url).isNull());
    EXPECT_EQ(fetches_, 1);
    // Then the disk, with the server gone.
    server_.close();
    // Dropping the bytes in memory and configuring the same directory again stands for a restart.
    // If the memory kept its entry, the disk would not be tested.
    remoteIcons().clear();
    RemoteIcons::instance().configure({.directory = dir_.path() + QStringLiteral("/libCachedImageData")});
    // With the memory empty and no server to answer, a picture can only come from the copy on
    // disk.
    const QImage again = imageOf(url);
    EXPECT_FALSE(again.isNull());
    EXPECT_EQ(fetches_, 1);
}

TEST_F(Icons, OversizeBodiesRefusedSchemesAndOutsideReferencesFallBack) {
    const LogCapture log;
    // The address now holds both kinds of secret, a key in the query and a password before the
    // host, for the log checks below.
    const QString huge = server_.url(QStringLiteral("/huge.png?key=secret"))
                             .toString()
                             .replace(QStringLiteral("http://"), QStringLiteral("http://user:pass@"));
    EXPECT_TRUE(imageOf(huge).isNull());
    EXPECT_TRUE(imageOf(huge).isNull());
    // Logged once, without the query or the user information.
    EXPECT_EQ(log.matching(QStringLiteral("Failed to read icon ")).size(), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("secret")));
    EXPECT_FALSE(log.contains(QStringLiteral("pass")));
    // Not even an empty entry is left in memory for the refused address.
    EXPECT_FALSE(remoteIcons().contains(huge));
    // Counted before the refused schemes are tried. The ftp address names this server's own port,
    // so a request made in spite of the scheme would have somewhere to arrive.
    const int before = int(server_.requests().size());
    EXPECT_TRUE(imageOf(QStringLiteral("ftp://127.0.0.1:%1/wide.png").arg(server_.port())).isNull());
    EXPECT_TRUE(imageOf(QStringLiteral("file://") + dir_.path() + QStringLiteral("/x.png")).isNull());
    EXPECT_EQ(server_.requests().size(), before);

    const QImage svg = imageOf(server_.url(QStringLiteral("/logo.svg")).toString());
    ASSERT_FALSE(svg.isNull());
    EXPECT_EQ(svg.size(), QSize(192, 96));
    EXPECT_TRUE(imageOf(server_.url(QStringLiteral("/tracker.svg")).toString()).isNull());
    // A picture whose header claims a side beyond the cap is not decoded.
    EXPECT_TRUE(decodeIconImage(pngOf(QSize(9000, 4)), false).isNull());
}

TEST(IconDecoding, APictureOfMoreThanSixteenMegapixelsIsRefusedByItsDimensions) {
    // Both sides within the side cap; only the pixel count tells them apart.
    const struct {
        QSize size;
        bool decoded;
    } cases[] = {{QSize(4096, 4096), true}, {QSize(4097, 4096), false}, {QSize(8000, 2100), false}};
    // 4096 × 4096 = 16,777,216 is still drawn; 4097 × 4096 = 16,781,312 and 8000 × 2100 =
    // 16,800,000 are not.
    for (const auto &c : cases) {
        // One byte per pixel keeps the largest test pictures near 16 MiB in memory; ARGB32 would
        // take four times that.
        const QImage image = decodeIconImage(pngOf(c.size, QImage::Format_Grayscale8), false);
        EXPECT_EQ(!image.isNull(), c.decoded) << c.size.width() << "x" << c.size.height();
    }
}

TEST_F(Icons, AnExpiredCachedIconShowsAtOnceWhileItIsFetchedAgain) {
    // The handler reads both variables at request time. The first reply is wide and later ones are
    // tall, so the shape of a decoded icon (192 × 96 or 96 × 192) tells the old copy from the new.
    int served = 0;
    int delayMs = 0;
    server_.route("/changing.png", [&](const TestRequest &) {
        ++served;
        TestReply reply = TestReply::text(200, pngOf(served == 1 ? QSize(400, 200) : QSize(200, 400)),
                                          {{"Content-Type", "image/png"}});
        reply.headDelayMs = delayMs;
        return reply;
    });
    const QString url = urlOf("/changing.png");
    // Puts the wide picture on disk; the rest of the test depends on that copy.
    ASSERT_EQ(imageOf(url).size(), QSize(192, 96));
    // A restart after the copy on disk has expired.
    const auto restartExpired = [&] {
        // The order matters: the memory is emptied so that the disk is asked, then a second cache
        // object over the same directory moves the entry's expiry a minute into the past.
        remoteIcons().clear();
        RemoteIcons::instance().configure({.directory = cacheDir()});
        DirectoryFileCache(cacheDir(), http::request().defaultClient())
            .setValidTill(url, QDateTime::currentDateTime().addSecs(-60));
    };
    // Records the address at a status signal, skipping empty ones. The signal also has to come
    // when a refreshed picture changes the address while the status stays Ready.
    const auto urlsShownBy = [](IconLoader &loader, QStringList &shown) {
        QObject::connect(&loader, &IconLoader::statusChanged, &loader, [&loader, &shown] {
            if (!loader.imageUrl().isEmpty())
                shown.append(loader.imageUrl());
        });
    };

    // The server takes its time: the old picture shows meanwhile.
    restartExpired();
    delayMs = 60'000;
    // Declared before the loader, so the list outlives the connection that appends to it.
    QStringList shownWhileWaiting;
    IconLoader waiting;
    urlsShownBy(waiting, shownWhileWaiting);
    waiting.setSource(url);
    // QML makes this call on an object it has finished building. The loader is created in C++
    // here, so the test makes it, after the source is set.
    waiting.componentComplete();
    EXPECT_TRUE(spinUntil([&] { return waiting.status() == IconLoader::Ready; }));
    EXPECT_EQ(decodedImageOf(url).size(), QSize(192, 96));
    // One address so far: the refresh is still waiting for the delayed reply.
    EXPECT_EQ(shownWhileWaiting.size(), 1);

    // Once the server answers, the new picture replaces the old one under a
    // new address (an Image holds pictures by address).
    restartExpired();
    // Must be reset before the next load starts, or its request would be held up too.
    delayMs = 0;
    QStringList shown;
    IconLoader refreshed;
    urlsShownBy(refreshed, shown);
    refreshed.setSource(url);
    refreshed.componentComplete();
    EXPECT_TRUE(spinUntil([&] { return decodedImageOf(url).size() == QSize(96, 192); }));
    EXPECT_TRUE(spinUntil([&] { return shown.size() == 2; })) << shown.join(u' ').toStdString();
    EXPECT_EQ(refreshed.status(), IconLoader::Ready);
    // EXPECT does not stop the test, so the size is checked again before indexing.
    if (shown.size() == 2)
        EXPECT_NE(shown[0], shown[1]);
    // The provider serves the newest picture under either address.
    IconImageProvider provider;
    QSize size;
    for (const QString &address : shown)
        EXPECT_EQ(provider.requestImage(address.mid(QStringLiteral("image://icons/").size()), &size, {}).size(),
                  QSize(96, 192));
}

TEST_F(Icons, TheImageProviderDecodesOnlyOnTheIconPool) {
    const QString source =
        QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngOf(QSize(64, 32)).toBase64());
    // Both icon decoders busy.
    QSemaphore started;
    QSemaphore release;
    // Counts the jobs that have finished with the semaphores, since `release` alone does not tell
    // when they are done.
    QSemaphore ended;
    for (int i = 0; i < 2; ++i)
        iconDecoderPool().start([&] {
            started.release();
            release.acquire();
            ended.release();
        });
    // The request may start only once both jobs are running; before that a decoder could still be
    // free and the wait below would prove nothing.
    ASSERT_TRUE(started.tryAcquire(2, 5000));
    IconImageProvider provider;
    // Runs on Qt's global pool, so the calling thread is neither the test's nor an icon decoder.
    QFuture<QImage> served = QtConcurrent::run([&] {
        QSize size;
        return provider.requestImage(QString::fromLatin1(QUrl::toPercentEncoding(source)), &size, {});
    });
    // The request waits for a decoder instead of decoding on its own thread.
    for (int i = 0; i < 30 && !served.isFinished(); ++i)
        QThread::msleep(10);
    // Noted after up to 300 ms but checked only after the release, so that a failed check cannot
    // leave the decoders blocked.
    const bool waited = !served.isFinished();
    release.release(2);
    served.waitForFinished();
    // The semaphores are this test's: both decoders leave them before it ends
    // (one may still be waking when the picture is served).
    ended.acquire(2);
    EXPECT_TRUE(waited);
    // The size is unchanged: a raster picture smaller than 192 px is not scaled up, unlike an SVG.
    EXPECT_EQ(served.result().size(), QSize(64, 32));
}

TEST_F(Icons, ACostlySvgIsRefusedAndRememberedAcrossARestart) {
    const LogCapture log;
    const QString dashes = urlOf("/dashes.svg");
    const QString plain = urlOf("/plain.svg");
    EXPECT_TRUE(imageOf(dashes).isNull());
    EXPECT_EQ(log.count(QStringLiteral("too costly to draw")), 1);
    // With no time to spend even a plain picture runs out of it.
    RemoteIcons::instance().configure({.directory = cacheDir(), .svgLimits = {.budget = std::chrono::milliseconds(0)}});
    // This refusal comes from the time budget of 0 ms, not from the picture, yet it is remembered
    // in the same way.
    EXPECT_TRUE(imageOf(plain).isNull());

    // A restart with the usual limits: the memory is empty, the server gone,
    // the disk cache has both pictures, and neither is drawn again.
    remoteIcons().clear();
    decodedIcons().clear();
    // The usual limits would draw the plain picture, so a null result below can only come from the
    // remembered refusal.
    RemoteIcons::instance().configure({.directory = cacheDir()});
    server_.close();
    EXPECT_TRUE(imageOf(plain).isNull());
    EXPECT_TRUE(imageOf(dashes).isNull());
    EXPECT_EQ(log.count(QStringLiteral("refused earlier")), 2);
    // The refusal is the picture's, wherever it comes from; another is drawn.
    EXPECT_TRUE(
        imageOf(QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(kPlainSvg.toBase64())).isNull());
    // The counterpart: different bytes under the same limits are drawn, so the refusal holds for a
    // picture's content and not for SVG data texts in general.
    const QByteArray other = svgOf(R"(<circle cx="12" cy="12" r="9" fill="#40e040"/>)");
    EXPECT_FALSE(
        imageOf(QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(other.toBase64())).isNull());
}

TEST_F(Icons, DecodingNeverWaitsForTheSharedPool) {
    // Every thread of the shared pool busy, as long backdrop decodes keep it.
    QThreadPool *shared = QThreadPool::globalInstance();
    // Exactly one blocking job per thread; fewer would leave a thread free to decode on and hide a
    // dependence on this pool.
    const int threads = shared->maxThreadCount();
    QSemaphore started;
    QSemaphore release;
    for (int i = 0; i < threads; ++i)
        shared->start([&] {
            started.release();
            release.acquire();
        });
    ASSERT_TRUE(started.tryAcquire(threads, 5000));

    // The optional tells "not finished" from "finished with a null image". It is shared so that
    // the coroutine and the test both keep it alive.
    auto image = std::make_shared<std::optional<QImage>>();
    // The parameters are taken by value because the coroutine's frame keeps copies of them. The
    // source text is a temporary that is gone when the call returns, so a reference would dangle
    // after the first suspension.
    auto decode = [](std::shared_ptr<std::optional<QImage>> into, QString source) -> QCoro::Task<void> {
        QCoro::Task<QImage> loading = RemoteIcons::instance().imageOf(source);
        *into = co_await loading;
    };
    QCoro::Task<void> decoding =
        decode(image, QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(kPlainSvg.toBase64()));
    // Taken while the pool is still blocked. The assertion waits until the threads are released,
    // so a failure does not leave them stuck for later tests.
    const bool done = spinUntil([&] { return image->has_value(); });
    release.release(threads);
    shared->waitForDone();
    // If the first wait timed out, this gives the load a chance to finish now that the pool is
    // free.
    spinUntil([&] { return image->has_value(); });
    ASSERT_TRUE(done);
    EXPECT_FALSE(image->value().isNull());
}

TEST_F(Icons, TheViewShowsThePictureOrItsFallback) {
    ViewHarness harness(QSize(120, 40));
    installIconProvider(harness.engine());
    QQuickItem *root = harness.load(QByteArray(R"(
import QtQuick
import Veltrin.Icons
Row {
    property string good
    CommonTargetIcon { objectName: "good"; src: parent.good; side: 24 }
    CommonTargetIcon { objectName: "refused"; src: "ftp://example.com/a.png"; monogramName: "proxy"; side: 24 }
    CommonTargetIcon { objectName: "empty"; src: ""; side: 24 }
}
)"));
    ASSERT_TRUE(root);
    // The server's address is known only at run time, so it is set on the root and reaches the
    // first icon through its `parent.good` binding.
    root->setProperty("good", server_.url(QStringLiteral("/wide.png")).toString());
    QQuickItem *good = root->findChild<QQuickItem *>(QStringLiteral("good"));
    QQuickItem *refused = root->findChild<QQuickItem *>(QStringLiteral("refused"));
    QQuickItem *empty = root->findChild<QQuickItem *>(QStringLiteral("empty"));
    ASSERT_TRUE(good && refused && empty);
    // The picture has to be fetched and decoded first, so visibility is waited for and not read at
    // once.
    EXPECT_TRUE(harness.waitFor([&] { return good->findChild<QQuickItem *>(QStringLiteral("picture"))->isVisible(); }));
    EXPECT_FALSE(good->property("showsFallback").toBool());
    EXPECT_TRUE(harness.waitFor([&] { return refused->property("showsFallback").toBool(); }));
    // The fallback depends on the name: "proxy" was given here, so a monogram shows, while the
    // icon with neither source nor name shows the placeholder.
    EXPECT_TRUE(refused->findChild<QQuickItem *>(QStringLiteral("monogram"))->isVisible());
    EXPECT_TRUE(empty->findChild<QQuickItem *>(QStringLiteral("placeholder"))->isVisible());
}
