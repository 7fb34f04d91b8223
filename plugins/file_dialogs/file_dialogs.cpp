#include "plugins/file_dialogs/file_dialogs.h"

#include "veltrin/common/file_ext.h"
#include "veltrin/common/worker.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QUrl>
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <qcoro/qcorosignal.h>

namespace veltrin {

namespace {

// Opens `dialog` and waits for the user's answer without blocking the loop.
QCoro::Task<std::optional<QString>> runFileDialog(QFileDialog *dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    QPointer<QFileDialog> guarded(dialog);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    std::optional<QString> chosen;
    if (guarded && result == QDialog::Accepted && !guarded->selectedFiles().isEmpty())
        chosen = guarded->selectedFiles().constFirst();
    if (guarded)
        guarded->deleteLater();
    co_return chosen;
}

} // namespace

QCoro::Task<std::optional<QString>> openFileDialog(QString directory) {
    auto *dialog = new QFileDialog(nullptr, QString(), directory);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    QCoro::Task<std::optional<QString>> running = runFileDialog(dialog);
    std::optional<QString> chosen = co_await running;
    co_return chosen;
}

QCoro::Task<std::optional<QString>> saveFileDialog(QByteArray bytes, QString fileName, QString directory) {
    auto *dialog = new QFileDialog(nullptr, QString(), directory);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(fileName);
    QCoro::Task<std::optional<QString>> running = runFileDialog(dialog);
    const std::optional<QString> chosen = co_await running;
    if (!chosen)
        co_return std::nullopt;
    const QString target = *chosen;
    QCoro::Task<void> writing = runInWorker([target, bytes] { safeWriteAsBytes(target, bytes); });
    co_await writing;
    co_return QUrl::fromLocalFile(target).toString();
}

QCoro::Task<std::optional<QString>> pickImageDialog() {
    auto *dialog = new QFileDialog(nullptr);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setMimeTypeFilters({QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/gif"),
                                QStringLiteral("image/bmp"), QStringLiteral("image/webp")});
    QCoro::Task<std::optional<QString>> running = runFileDialog(dialog);
    std::optional<QString> chosen = co_await running;
    co_return chosen;
}

QList<std::optional<QString>> qrCodesInImageFile(const QString &path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxQrImageBytes)
        return {};
    QImageReader reader(path);
    // Qt's image allocation limit (256 MiB by default) bounds the decoded
    // size as well: a small file may claim a huge image.
    const QImage image = reader.read().convertToFormat(QImage::Format_Grayscale8);
    if (image.isNull())
        return {};
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::Lum,
                                int(image.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    QList<std::optional<QString>> texts;
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid()) {
            texts.append(std::nullopt);
            continue;
        }
        texts.append(QString::fromStdString(result.text()));
    }
    return texts;
}

QCoro::Task<QList<std::optional<QString>>> qrCodesInImageFileTask(QString path) {
    QCoro::Task<QList<std::optional<QString>>> decoding = runInWorker([path] { return qrCodesInImageFile(path); });
    QList<std::optional<QString>> texts = co_await decoding;
    co_return texts;
}

} // namespace veltrin
