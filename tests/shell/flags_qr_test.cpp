// Country flag codes (only two ASCII letters of the set name a picture),
// where their pictures are found and how a mark cuts its corners; and QR
// codes: the segment mode per text, the encoded size, the text too long
// for a code, and the modules as drawn.
#include "tests/support/view/view_harness.h"
#include "veltrin/ui/animation_clock.h"
#include "veltrin/views/common/country_flags.h"
#include "veltrin/views/common/flag_picture.h"
#include "veltrin/views/common/qr_code.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace veltrin::shell;
using namespace veltrin::views;

TEST(CountryFlags, OnlyListedTwoLetterCodesNameAPicture) {
    struct Case {
        QString code;
        bool has;
    };
    for (const Case &c : {Case{"de", true}, Case{"DE", true}, Case{"Xk", true}, Case{"eu", true}, Case{"", false},
                          Case{"zz", false}, Case{"deu", false}, Case{"d", false}, Case{"../", false},
                          Case{"d/", false}, Case{QString::fromUtf8("dé"), false}, Case{"1a", false}}) {
        EXPECT_EQ(hasCountryFlag(c.code), c.has) << c.code.toStdString();
        EXPECT_EQ(countryFlagAsset(c.code).isEmpty(), !c.has) << c.code.toStdString();
    }
    EXPECT_EQ(countryFlagAsset("JP"), "images/flags/jp.svg");
}

namespace {

const QByteArray kRedSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 40 30"><rect width="40" height="30" fill="#ff0000"/>)"
    R"(<rect x="0" y="0" width="10" height="30" fill="#0000ff"/></svg>)";

void plant(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(CountryFlags, PicturesAreTheAppsOwnElseTheSystemSetElseNone) {
    QTemporaryDir assets;
    plant(assets.filePath("images/flags/us.svg"), kRedSquare);
    CountryFlags::setAssetRoot(assets.path());
    EXPECT_EQ(countryFlagFile("Us"), assets.filePath("images/flags/us.svg"));
    EXPECT_EQ(CountryFlags().source("Us"), QUrl::fromLocalFile(assets.filePath("images/flags/us.svg")).toString());
    // Not among the assets: the system's set (a build dependency).
    EXPECT_TRUE(countryFlagFile("DE").endsWith("iso-flags-svg/country-4x3/de.svg"))
        << countryFlagFile("DE").toStdString();
    // Listed, but no picture anywhere; not listed; not a code.
    EXPECT_TRUE(countryFlagFile("xx").isEmpty());
    EXPECT_TRUE(countryFlagFile("zz").isEmpty());
    EXPECT_TRUE(CountryFlags().source("../etc").isEmpty());
    CountryFlags::setAssetRoot({});
}

TEST(CountryFlags, APictureCoversItsBoxAndAMarkCutsItsCorners) {
    QTemporaryDir assets;
    const QString file = assets.filePath("flag.svg");
    plant(file, kRedSquare);
    // 4:3 over a square: cropped at the sides, so the blue band (a quarter
    // of the width) shows a sixth of it.
    const QImage square = renderFlagPicture(file, QSize(60, 60), 0);
    ASSERT_FALSE(square.isNull());
    EXPECT_EQ(square.pixelColor(1, 1), QColor(0, 0, 255));
    EXPECT_EQ(square.pixelColor(8, 30), QColor(0, 0, 255));
    EXPECT_EQ(square.pixelColor(12, 30), QColor(255, 0, 0));
    EXPECT_EQ(square.pixelColor(59, 59), QColor(255, 0, 0));
    // A mark of 28 has corners of 7: the corner pixel is cut, the middle
    // of each side is not.
    const QImage mark = renderFlagPicture(file, QSize(28, 28), 7);
    ASSERT_FALSE(mark.isNull());
    EXPECT_EQ(mark.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(mark.pixelColor(27, 27).alpha(), 0);
    EXPECT_EQ(mark.pixelColor(14, 0).alpha(), 255);
    EXPECT_EQ(mark.pixelColor(27, 14).alpha(), 255);
    // Missing, oversized and broken files draw nothing.
    EXPECT_TRUE(renderFlagPicture(assets.filePath("none.svg"), QSize(28, 28), 7).isNull());
    plant(assets.filePath("big.svg"), QByteArray(600 * 1024, ' ') + kRedSquare);
    EXPECT_TRUE(renderFlagPicture(assets.filePath("big.svg"), QSize(28, 28), 7).isNull());
    plant(assets.filePath("broken.svg"), "<svg");
    EXPECT_TRUE(renderFlagPicture(assets.filePath("broken.svg"), QSize(28, 28), 7).isNull());
}

TEST(CountryFlags, MarksOfTheSystemSetWithTheirRoundedCorners) {
    // Qt's animations on the clock before the suite's first window, as the
    // other view tests of the suite expect.
    veltrin::ClockAnimationDriver::install();
    veltrin::test::ViewHarness harness(QSize(200, 80));
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Views.Common
Rectangle {
    width: 200; height: 80
    color: "#808080"
    Row {
        x: 8; y: 8
        spacing: 8
        CountryMark { objectName: "de"; code: "de"; size: 28 }
        CountryMark { code: "JP"; size: 28 }
        CountryMark { code: "br"; size: 56 }
        CountryMark { objectName: "none"; code: "xx"; size: 28 }
        CountryFlag { code: "se"; width: 40; height: 30 }
    }
})");
    ASSERT_TRUE(root);
    harness.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(harness.window()));
    if (harness.softwareRendering())
        GTEST_SKIP() << "pictures need a display";
    const QImage picture = harness.grab();
    EXPECT_TRUE(root->findChild<QQuickItem *>("de")->property("shown").toBool());
    EXPECT_FALSE(root->findChild<QQuickItem *>("none")->property("shown").toBool());
    EXPECT_EQ(root->findChild<QQuickItem *>("de")->property("radius").toDouble(), 7);
    EXPECT_TRUE(veltrin::test::matchesGolden(picture, "shell-flag-marks", 8));
    EXPECT_TRUE(harness.takeWarnings().isEmpty());
}

TEST(QrCode, PicksTheSegmentModeOfTheText) {
    struct Case {
        QString text;
        QrMode mode;
        bool eci;
    };
    for (const Case &c : {Case{"0123456789", QrMode::numeric, false}, Case{"HELLO WORLD", QrMode::alphanumeric, false},
                          Case{"HTTP://A.B/C:1", QrMode::alphanumeric, false}, Case{"hello", QrMode::byte, false},
                          Case{QString::fromUtf8("привет"), QrMode::byte, true},
                          Case{QString::fromUtf8("café"), QrMode::byte, false}}) {
        const QrSegment segment = qrSegmentOf(c.text);
        EXPECT_EQ(segment.mode, c.mode) << c.text.toStdString();
        EXPECT_EQ(segment.utf8Designator, c.eci) << c.text.toStdString();
        EXPECT_TRUE(encodeQr(c.text).has_value()) << c.text.toStdString();
    }
}

TEST(QrCode, EncodesAtLevelMInTheSmallestVersion) {
    // "HELLO WORLD" at M fits version 1 (21 modules); a subscription URL
    // needs more.
    const auto small = encodeQr("HELLO WORLD");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->version, 1);
    EXPECT_EQ(small->size, 21);
    // The three finder patterns: dark corners, a light separator.
    EXPECT_TRUE(small->at(0, 0) && small->at(0, 20) && small->at(20, 0));
    EXPECT_FALSE(small->at(7, 7));
    const auto url = encodeQr("https://example.com/api/v1/client/subscribe?token=0123456789abcdef");
    ASSERT_TRUE(url);
    EXPECT_GT(url->version, 1);
    EXPECT_EQ(url->size, 17 + 4 * url->version);

    // 5,000 characters of mixed case do not fit version 40 at M; nor does
    // an empty text.
    QString tooLong;
    for (int i = 0; i < 5000; ++i)
        tooLong += QChar(i % 2 ? 'a' : 'B');
    EXPECT_FALSE(encodeQr(tooLong));
    EXPECT_FALSE(QrCodeModules::textFits(tooLong));
    EXPECT_FALSE(encodeQr(""));
}
