#pragma once

// QR codes in pictures (the profile import from a picture). A file over
// 20 MiB is not read at all (no codes). The picture is decoded at most
// 2048 pixels on its longer side (larger ones are decoded scaled down, so
// the pixels handed on never pass 16 MiB), transparency is flattened onto
// white, and the QR reader (zxing-cpp, hybrid binariser, trying harder)
// looks for one code, first as it is, then with light and dark swapped.
// At most one text comes back.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace veltrin {

inline constexpr qint64 kMaxQrImageFileBytes = 20971520;
inline constexpr int kMaxQrImageSide = 2048;

// 8-bit RGBA, rows top to bottom without padding.
struct RgbaImage {
    int height = 0;
    int width = 0;
    QByteArray rgba;
};

// The texts of the QR code in the picture file (empty or one), decoded and
// searched in a worker. A file that is no decodable picture, or cannot be
// read, throws FileSystemException.
QCoro::Task<QStringList> qrCodesInImageFile(QString path);

// The pixel search (blocking; qrCodesInImageFile runs it in a worker).
QStringList qrCodesInRgba(const RgbaImage &image);

// Decodes a picture file at most kMaxQrImageSide pixels on its longer side.
RgbaImage decodeImageRgba(const QString &path);

} // namespace veltrin
