// Icons given as text: the byte caches' budget, data texts, the disk cache
// over a loopback server, the size and scheme limits, SVG references, the
// monogram, and the icon view falling back in a real window.
#include "tests/support/async.h"
#include "tests/support/http/http_test_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/icons/icon_bytes_cache.h"
#include "veltrin/icons/icon_image_provider.h"
#include "veltrin/icons/remote_icons.h"

#include <QBuffer>
#include <QQmlProperty>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Veltrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_IconsPlugin)

using namespace veltrin;
using namespace veltrin::icons;
using namespace veltrin::test;

namespace {

constexpr qint64 MiB = 1024 * 1024;

QByteArray pngOf(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(20, 120, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class Icons : public ::testing::Test {
protected:
    void SetUp() override {
        remoteIcons().clear();
        decodedIcons().clear();
        RemoteIcons::instance().configure({.directory = dir_.path() + QStringLiteral("/libCachedImageData")});
        server_.route("/wide.png", [this](const TestRequest &) {
            ++fetches_;
            return TestReply::text(200, pngOf(QSize(400, 200)), {{"Content-Type", "image/png"}});
        });
        server_.route("/huge.png", [](const TestRequest &) {
            TestReply reply;
            reply.generatedBytes = 3 * MiB;
            return reply;
        });
        server_.route("/logo.svg", [](const TestRequest &) {
            return TestReply::text(200, R"(<svg xmlns="http://www.w3.org/2000/svg" width="48" height="24">)"
                                        R"(<rect width="48" height="24" fill="#e04040"/></svg>)");
        });
        server_.route("/tracker.svg", [](const TestRequest &) {
            return TestReply::text(
                200,
                R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="24" height="24">)"
                R"(<image xlink:href="http://127.0.0.1:1/pixel.png" width="24" height="24"/></svg>)");
        });
    }

    QImage imageOf(const QString &source) { return await(RemoteIcons::instance().imageOf(source)); }

    QTemporaryDir dir_;
    TestHttpServer server_;
    int fetches_ = 0;
};

} // namespace

TEST(IconBytesCache, KeepsTheBudgetLeastRecentlyUsedFirst) {
    IconBytesCache cache;
    cache.put(QStringLiteral("A"), QByteArray(6 * MiB, 'a'));
    cache.put(QStringLiteral("B"), QByteArray(6 * MiB, 'b'));
    ASSERT_TRUE(cache.get(QStringLiteral("A")).has_value());
    cache.put(QStringLiteral("C"), QByteArray(6 * MiB, 'c'));
    EXPECT_TRUE(cache.contains(QStringLiteral("A")));
    EXPECT_FALSE(cache.contains(QStringLiteral("B")));
    EXPECT_TRUE(cache.contains(QStringLiteral("C")));
    EXPECT_EQ(cache.size(), 12 * MiB);

    IconBytesCache second;
    second.put(QStringLiteral("x"), QByteArray(10 * MiB, 'x'));
    second.put(QStringLiteral("y"), QByteArray(7 * MiB, 'y'));
    EXPECT_FALSE(second.contains(QStringLiteral("x")));
    EXPECT_EQ(second.size(), 7 * MiB);
    // Longer than the budget: never kept, and the old value goes.
    second.put(QStringLiteral("y"), QByteArray(16 * MiB + 1, 'z'));
    EXPECT_FALSE(second.contains(QStringLiteral("y")));
    EXPECT_EQ(second.size(), 0);
    second.put(QStringLiteral("none"), std::nullopt); // remembered, counts 0
    const auto none = second.get(QStringLiteral("none"));
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
}

TEST(IconSources, KindsMonogramsAndDataTexts) {
    struct Case {
        const char *source;
        IconSourceKind kind;
    };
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

    decodedIcons().clear();
    EXPECT_FALSE(decodeIcon(QStringLiteral("data:image/png;base64,")).has_value());
    EXPECT_TRUE(decodedIcons().contains(QStringLiteral("data:image/png;base64,")));
    EXPECT_EQ(decodeIcon(QStringLiteral("data:text/plain;base64,aGk=")), QByteArray("hi"));

    const IconSources sources;
    EXPECT_EQ(sources.monogramOf(QStringLiteral("  proxy group")), QStringLiteral("P"));
    EXPECT_EQ(sources.monogramOf(QStringLiteral("🇯🇵 Tokyo")), QStringLiteral("T"));
    EXPECT_EQ(sources.monogramOf(QStringLiteral("🚀🚀")), QStringLiteral("🚀"));
    EXPECT_EQ(sources.monogramOf(QString()), QString());
    EXPECT_EQ(sources.url(QStringLiteral("a b")), QStringLiteral("image://icons/a%20b"));
}

TEST_F(Icons, ACachedIconIsServedWithoutTheNetwork) {
    const QString url = server_.url(QStringLiteral("/wide.png?token=secret")).toString();
    const QImage first = imageOf(url);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(192, 96)); // fitted, aspect kept
    EXPECT_EQ(fetches_, 1);
    // Memory first: no new request.
    EXPECT_FALSE(imageOf(url).isNull());
    EXPECT_EQ(fetches_, 1);
    // Then the disk, with the server gone.
    server_.close();
    remoteIcons().clear();
    RemoteIcons::instance().configure({.directory = dir_.path() + QStringLiteral("/libCachedImageData")});
    const QImage again = imageOf(url);
    EXPECT_FALSE(again.isNull());
    EXPECT_EQ(fetches_, 1);
}

TEST_F(Icons, OversizeBodiesRefusedSchemesAndOutsideReferencesFallBack) {
    const LogCapture log;
    const QString huge = server_.url(QStringLiteral("/huge.png?key=secret"))
                             .toString()
                             .replace(QStringLiteral("http://"), QStringLiteral("http://user:pass@"));
    EXPECT_TRUE(imageOf(huge).isNull());
    EXPECT_TRUE(imageOf(huge).isNull());
    // Logged once, without the query or the user information.
    EXPECT_EQ(log.matching(QStringLiteral("Failed to read icon ")).size(), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("secret")));
    EXPECT_FALSE(log.contains(QStringLiteral("pass")));
    EXPECT_FALSE(remoteIcons().contains(huge));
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
    root->setProperty("good", server_.url(QStringLiteral("/wide.png")).toString());
    QQuickItem *good = root->findChild<QQuickItem *>(QStringLiteral("good"));
    QQuickItem *refused = root->findChild<QQuickItem *>(QStringLiteral("refused"));
    QQuickItem *empty = root->findChild<QQuickItem *>(QStringLiteral("empty"));
    ASSERT_TRUE(good && refused && empty);
    EXPECT_TRUE(harness.waitFor([&] { return good->findChild<QQuickItem *>(QStringLiteral("picture"))->isVisible(); }));
    EXPECT_FALSE(good->property("showsFallback").toBool());
    EXPECT_TRUE(harness.waitFor([&] { return refused->property("showsFallback").toBool(); }));
    EXPECT_TRUE(refused->findChild<QQuickItem *>(QStringLiteral("monogram"))->isVisible());
    EXPECT_TRUE(empty->findChild<QQuickItem *>(QStringLiteral("placeholder"))->isVisible());
}
