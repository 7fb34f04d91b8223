/*
 * Looks for one QR code in a picture: the file is decoded to RGBA at a bounded size, reduced to
 * grey values and given to ZXing, first as it is and then inverted. The coroutine checks the file
 * size itself and leaves decoding and search to a worker. An empty list stands for no code, an
 * oversized file or pixel data that does not fit its dimensions, while a picture that cannot be
 * decoded throws.
 */
#include "veltrin/files/qr_codes.h"

#include "veltrin/common/message_exception.h"
#include "veltrin/common/worker.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <ZXing/ReadBarcode.h>
#include <cmath>
#include <vector>

namespace veltrin {

namespace {

// One try of the QR reader over luminance values.
std::optional<QString> readQrCode(const std::vector<uint8_t> &luminance, int width, int height) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setBinarizer(ZXing::Binarizer::LocalAverage);
    hints.setMaxNumberOfSymbols(1);
    const ZXing::ImageView view(luminance.data(), width, height, ZXing::ImageFormat::Lum);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    return QString::fromStdWString(result.text());
}

} // namespace

QStringList qrCodesInRgba(const RgbaImage &image) {
    const qint64 pixels = qint64(image.width) * image.height;
    // The loop below reads four bytes per pixel without further checks, so the buffer must have
    // exactly that size. The product is formed in 64 bits to keep large sides from overflowing.
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() != pixels * 4)
        return {};
    std::vector<uint8_t> luminance(static_cast<size_t>(pixels));
    const auto *p = reinterpret_cast<const uint8_t *>(image.rgba.constData());
    for (qint64 i = 0; i < pixels; ++i, p += 4) {
        // A fully transparent pixel turns white whatever its colour, and black at alpha 128
        // becomes 255 * 127 / 255 = 127.
        const unsigned a = p[3];
        // Onto white: c * a + 255 * (255 - a), divided by 255.
        const unsigned r = (p[0] * a + 255 * (255 - a)) / 255;
        const unsigned g = (p[1] * a + 255 * (255 - a)) / 255;
        const unsigned b = (p[2] * a + 255 * (255 - a)) / 255;
        // The weights add up to 1024, and 0x200 rounds to nearest: white gives (1024 * 255 + 512)
        // >> 10 = 255, pure red (306 * 255 + 512) >> 10 = 76.
        luminance[size_t(i)] = uint8_t((306 * r + 601 * g + 117 * b + 0x200) >> 10);
    }
    if (std::optional<QString> text = readQrCode(luminance, image.width, image.height))
        return {*text};
    for (uint8_t &l : luminance)
        l = uint8_t(255 - l);
    if (std::optional<QString> text = readQrCode(luminance, image.width, image.height))
        return {*text};
    return {};
}

RgbaImage decodeImageRgba(const QString &path) {
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        throw FileSystemException(QStringLiteral("Decode image"), path, reader.errorString());
    // A 4096 x 1024 picture gets scale 0.5 and is decoded at 2048 x 512; a smaller one is not
    // enlarged.
    const double scale = double(kMaxQrImageSide) / std::max(size.width(), size.height());
    if (scale < 1)
        reader.setScaledSize(QSize(int(std::lround(size.width() * scale)), int(std::lround(size.height() * scale))));
    QImage frame = reader.read();
    if (frame.isNull())
        throw FileSystemException(QStringLiteral("Decode image"), path, reader.errorString());
    // Catches a frame that comes out larger than the reader announced or was asked for.
    if (frame.width() > kMaxQrImageSide || frame.height() > kMaxQrImageSide)
        frame = frame.scaled(std::min(frame.width(), kMaxQrImageSide), std::min(frame.height(), kMaxQrImageSide),
                             Qt::KeepAspectRatio, Qt::SmoothTransformation);
    frame.convertTo(QImage::Format_RGBA8888);
    RgbaImage out;
    out.width = frame.width();
    out.height = frame.height();
    out.rgba.reserve(qsizetype(out.width) * out.height * 4);
    // Copied row by row, so a line stride wider than width * 4 does not get into the buffer.
    for (int y = 0; y < out.height; ++y)
        out.rgba.append(reinterpret_cast<const char *>(frame.constScanLine(y)), qsizetype(out.width) * 4);
    return out;
}

QCoro::Task<QStringList> qrCodesInImageFile(QString path) {
    const QFileInfo info(path);
    // A missing file passes this check and fails in the decoder, so it is reported as an error and
    // not as a picture without codes.
    if (info.exists() && info.size() > kMaxQrImageFileBytes)
        co_return QStringList();
    // Decoding a picture takes as long as the search: both off the loop.
    QCoro::Task<QStringList> search = runInWorker([path] { return qrCodesInRgba(decodeImageRgba(path)); });
    QStringList texts = co_await search;
    co_return texts;
}

} // namespace veltrin
