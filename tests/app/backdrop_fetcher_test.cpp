// The page backdrop's web picture over the application's own client, from
// a loopback server: a picture is shown, a body past the byte limit, an
// error status and a body that is no picture show nothing; two pages'
// backdrops share one fetch.
#include "tests/support/http/http_test_server.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/app/backdrop_fetcher.h"
#include "veltrin/http/qt_transport.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <gtest/gtest.h>
#include <memory>

namespace veltrin::test {
namespace {

// Sends each picture address along the whole path, from the QML source through the installed
// fetcher and the HTTP client to a loopback server, and checks the status the backdrops end in.
// The fetcher and the limits are static settings of PageBackdrop, so they are set before any scene
// loads and cleared at the end. Each case loads its own scene with two backdrops under one source,
// and the server's request count shows whether they shared the fetch.
QByteArray pngOf(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(BackdropFetcher, AWebPictureComesOverTheClientWithinTheByteLimit) {
    TestHttpServer server;
    const QByteArray picture = pngOf({64, 32});
    server.route("/panel.png", [&](const TestRequest &) { return TestReply::text(200, picture); });
    // Generates 65536 bytes against the limit of 16384 set below. The 64 x 32 picture fits: even
    // uncompressed, its colours take 64 * 32 * 3 = 6144 bytes.
    server.route("/huge.png", [](const TestRequest &) {
        TestReply reply;
        reply.generatedBytes = 64 * 1024;
        return reply;
    });
    // Status 200 and a small body, so only decoding can make this case fail.
    server.route("/text.png", [](const TestRequest &) { return TestReply::text(200, "not a picture"); });
    http::QtTransportOptions direct;
    // Keeps a proxy configured on the machine from taking the loopback requests.
    direct.proxyDecision = [](const QUrl &) { return QStringLiteral("DIRECT"); };
    http::HttpClient client(std::make_shared<http::QtHttpTransport>(direct));
    glass::PageBackdrop::setFetcher(backdropFetcher(client));
    glass::BackdropLimits limits;
    limits.maxBytes = 16 * 1024;
    glass::PageBackdrop::setLimits(limits);

    struct Case {
        const char *path;
        glass::PageBackdrop::Status status;
    };
    const Case cases[] = {
        {"/panel.png", glass::PageBackdrop::Status::Ready},
        {"/huge.png", glass::PageBackdrop::Status::Failed},
        {"/missing.png", glass::PageBackdrop::Status::Failed},
        {"/text.png", glass::PageBackdrop::Status::Failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        ViewHarness harness;
        // The raw string is interrupted to insert the address: the quote just before the break
        // opens the QML string, and the one just after it closes it.
        QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Glass
Item {
    width: 100; height: 100
    PageBackdropScope.source: ")" + server.url(QString::fromLatin1(c.path)).toString().toUtf8() +
                                        R"("
    PageBackdrop { objectName: "backdrop"; anchors.fill: parent; color: "white" }
    PageBackdrop { objectName: "second"; anchors.fill: parent; color: "white" }
}
)");
        ASSERT_TRUE(root);
        auto *backdrop = root->findChild<glass::PageBackdrop *>(QStringLiteral("backdrop"));
        ASSERT_TRUE(backdrop);
        // Waits for either final status, so a wrong outcome shows as a mismatch below and not as a
        // timeout.
        ASSERT_TRUE(harness.waitFor([&] {
            return backdrop->status() == glass::PageBackdrop::Status::Ready ||
                   backdrop->status() == glass::PageBackdrop::Status::Failed;
        }));
        EXPECT_EQ(backdrop->status(), c.status);
        if (c.status == glass::PageBackdrop::Status::Ready) {
            EXPECT_EQ(backdrop->picture().size(), QSize(64, 32));
        }
        // The second page's backdrop shares the one fetch.
        EXPECT_EQ(root->findChild<glass::PageBackdrop *>(QStringLiteral("second"))->status(), c.status);
        // Each path is loaded in one round only, so the count covers exactly the two backdrops of
        // this scene.
        EXPECT_EQ(server.requestsTo(c.path).size(), 1);
    }
    // The client is local to this test, so the fetcher made from it must not stay installed.
    glass::PageBackdrop::setFetcher({});
    glass::PageBackdrop::setLimits({});
}

} // namespace
} // namespace veltrin::test
