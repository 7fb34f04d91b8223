// Country flag codes (only two ASCII letters of the set name a picture)
// and QR codes: the segment mode per text, the encoded size, the text too
// long for a code, and the modules as drawn.
#include "veltrin/shell/country_flags.h"
#include "veltrin/shell/qr_code.h"

#include <gtest/gtest.h>

using namespace veltrin::shell;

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
    CountryFlags::setAssetRoot("/opt/orbelith/assets");
    EXPECT_EQ(CountryFlags().source("Us"), "file:///opt/orbelith/assets/images/flags/us.svg");
    EXPECT_TRUE(CountryFlags().source("../etc").isEmpty());
    CountryFlags::setAssetRoot({});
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
