#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

// Each dialog is window-modal to nothing and answers asynchronously;
// nothing when the user cancels.
QCoro::Task<std::optional<QString>> openFileDialog(QString directory);
// Writes `bytes` to the chosen file (in a background worker) and gives its
// file URI.
QCoro::Task<std::optional<QString>> saveFileDialog(QByteArray bytes, QString fileName, QString directory);
QCoro::Task<std::optional<QString>> pickImageDialog();

// Image files larger than this are not decoded (no QR codes).
inline constexpr qint64 kMaxQrImageBytes = 20 * 1024 * 1024;
// The texts of every QR code in the image file (a code whose text is not
// readable gives nothing in its place); empty for an unreadable image or
// one larger than kMaxQrImageBytes. Blocking.
QList<std::optional<QString>> qrCodesInImageFile(const QString &path);
// The same in a background worker.
QCoro::Task<QList<std::optional<QString>>> qrCodesInImageFileTask(QString path);

} // namespace veltrin
