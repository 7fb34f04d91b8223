// QR codes in pictures made with libqrencode: found on white, on
// transparency and inverted, one text at most, large pictures scaled down,
// oversize files refused without reading.
#include "tests/support/async.h"
#include "tests/support/temp_home.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/files/qr_codes.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <qrencode.h>

using namespace veltrin;
using namespace veltrin::test;

namespace {

// The code's modules as dark pixels (`moduleSize` each, 4-module quiet zone).
QImage qrImage(const QByteArray &text, int moduleSize, QColor dark, QColor light) {
    // Version 0 lets the library pick the smallest code that holds the text; 8-bit mode with the
    // case-sensitive flag keeps letters as they are.
    QRcode *code = QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    // Eight extra modules make the quiet zone, four on each side. "first" fits a code of 21
    // modules, so at 6 pixels each the side is (21 + 8) * 6 = 174.
    const int side = (code->width + 8) * moduleSize;
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(light);
    QPainter painter(&image);
    // Source mode writes the colour with its alpha as given and does not blend it with the ground.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The library stores one byte per module, row after row. Only the lowest bit says dark or
    // light; the others describe the module's role and are masked off.
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                painter.fillRect((x + 4) * moduleSize, (y + 4) * moduleSize, moduleSize, moduleSize, dark);
    painter.end();
    // The code was allocated by the C library, so it has to be released with the library's own
    // function.
    QRcode_free(code);
    return image;
}

class QrCodesTest : public TempHomeTest {
protected:
    // The file format follows from the name's ending. PNG is lossless and keeps alpha, which the
    // transparent case depends on.
    QString save(const QImage &image, const QString &name) const {
        const QString path = root() + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Each call overwrites the same code.png, so a test can use it repeatedly but only the last
    // picture remains.
    QStringList codesIn(const QImage &image) const { return await(qrCodesInImageFile(save(image, "code.png"))); }
};

const QByteArray kLink = "https://example.com/sub?token=abc123&name=%E6%97%A5";

TEST_F(QrCodesTest, CodesAreFoundOnWhiteTransparentAndInverted) {
    EXPECT_EQ(codesIn(qrImage(kLink, 6, Qt::black, Qt::white)), QStringList{QString::fromLatin1(kLink)});
    // Dark modules on a fully transparent (black, alpha 0) ground.
    EXPECT_EQ(codesIn(qrImage(kLink, 6, Qt::black, QColor(0, 0, 0, 0))), QStringList{QString::fromLatin1(kLink)});
    // Light code on a dark ground: the second try.
    EXPECT_EQ(codesIn(qrImage(kLink, 6, Qt::white, Qt::black)), QStringList{QString::fromLatin1(kLink)});
}

TEST_F(QrCodesTest, TwoCodesGiveOneTextAndNoCodeNone) {
    const QImage a = qrImage("first", 6, Qt::black, Qt::white);
    const QImage b = qrImage("second", 6, Qt::black, Qt::white);
    // The two codes stand side by side, each with its own quiet zone; the larger height leaves
    // room for both.
    QImage both(a.width() + b.width(), std::max(a.height(), b.height()), QImage::Format_ARGB32);
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawImage(0, 0, a);
    painter.drawImage(a.width(), 0, b);
    painter.end();
    const QStringList texts = codesIn(both);
    // Which of the two codes is found is left open, so either text passes, but there must be
    // exactly one.
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts.first() == "first" || texts.first() == "second");

    QImage plain(400, 300, QImage::Format_ARGB32);
    plain.fill(Qt::gray);
    EXPECT_EQ(codesIn(plain), QStringList());
}

TEST_F(QrCodesTest, LargePicturesAreDecodedScaledDown) {
    // The longer side is limited to 2048: 4000 * 0.512 = 2048 and 3000 * 0.512 = 1536. Modules of
    // 24 pixels shrink to about 12, still large enough to be read.
    QImage large(4000, 3000, QImage::Format_Grayscale8);
    large.fill(Qt::white);
    QPainter painter(&large);
    painter.drawImage(1000, 500, qrImage(kLink, 24, Qt::black, Qt::white));
    painter.end();
    const QString path = save(large, "large.png");
    const RgbaImage decoded = decodeImageRgba(path);
    EXPECT_EQ(decoded.width, 2048);
    EXPECT_EQ(decoded.height, 1536);
    // Four bytes per pixel without row padding: 12,582,912 bytes.
    EXPECT_EQ(decoded.rgba.size(), 2048 * 1536 * 4);
    EXPECT_EQ(await(qrCodesInImageFile(path)), QStringList{QString::fromLatin1(kLink)});

    // Both sides are below the limit, so the size stays as it is.
    QImage small(1000, 800, QImage::Format_RGB32);
    small.fill(Qt::white);
    const RgbaImage kept = decodeImageRgba(save(small, "small.png"));
    EXPECT_EQ(kept.width, 1000);
    EXPECT_EQ(kept.height, 800);
}

TEST_F(QrCodesTest, OversizeFilesAreRefusedUnreadAndJunkFails) {
    // A valid picture with 25 MiB of trailing bytes: never opened.
    QImage code = qrImage(kLink, 6, Qt::black, Qt::white);
    const QString path = save(code, "huge.png");
    QFile file(path);
    // The picture in front of the added bytes is valid and would yield the link, so an empty
    // answer can only come from the size.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QByteArray(25 << 20, '\0'));
    file.close();
    EXPECT_EQ(await(qrCodesInImageFile(path)), QStringList());

    const QString junk = writeFile(QStringLiteral("junk.png"), "not a picture at all");
    // Unlike an oversize file, which quietly gives no codes, an unreadable or absent one is an
    // error.
    EXPECT_THROW(await(qrCodesInImageFile(junk)), FileSystemException);
    EXPECT_THROW(await(qrCodesInImageFile(root() + QStringLiteral("/missing.png"))), FileSystemException);
}

TEST_F(QrCodesTest, PixelRecordsOfTheWrongLengthFindNothing) {
    // 2 x 2 pixels need 16 bytes, and this record has 15.
    EXPECT_EQ(qrCodesInRgba(RgbaImage{2, 2, QByteArray(15, '\0')}), QStringList());
    EXPECT_EQ(qrCodesInRgba(RgbaImage{}), QStringList());
}

} // namespace
