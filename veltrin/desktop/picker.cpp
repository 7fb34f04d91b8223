/*
 * Runs the file choices of the screens as coroutines: each Picker method awaits an installed
 * dialog and moves its own file reading, writing and deleting into background workers. The dialogs
 * must be set on the shared picker() before the first call, because every method fetches them
 * through the checking accessor dialogs(). A cancelled dialog travels back as an empty optional,
 * while failures travel as exceptions through the returned task.
 */
#include "veltrin/desktop/picker.h"

#include "veltrin/common/app_path.h"
#include "veltrin/common/file_ext.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/worker.h"
#include "veltrin/desktop/url_schemes.h"
#include "veltrin/l10n/app_localizations.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace veltrin {

QCoro::Task<QByteArray> PickedFile::readBytes() const {
    // The worker gets its own copy of the path, so it does not depend on this PickedFile staying
    // alive while it reads.
    const QString file = path;
    QCoro::Task<QByteArray> reading = runInWorker([file] {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw FileSystemException(QStringLiteral("Cannot open file"), file, f.errorString());
        if (f.size() > kMaxBytes)
            throw FileSystemException(QStringLiteral("File too large"), file,
                                      QStringLiteral("larger than %1 bytes").arg(kMaxBytes));
        // The size can change after the check above, or be reported wrongly for special files, so
        // the read itself is bounded too. The extra byte tells a file of exactly 67108864 bytes,
        // which is accepted, from a longer one.
        QByteArray bytes = f.read(kMaxBytes + 1);
        if (bytes.size() > kMaxBytes)
            throw FileSystemException(QStringLiteral("File too large"), file,
                                      QStringLiteral("larger than %1 bytes").arg(kMaxBytes));
        return bytes;
    });
    QByteArray bytes = co_await reading;
    co_return bytes;
}

const PickerDialogs &Picker::dialogs() const {
    // All four dialogs are required together, so a partly filled set fails on any use, even one
    // that needs only a dialog that is present.
    if (!dialogs_.openFile || !dialogs_.saveFile || !dialogs_.pickImage || !dialogs_.qrCodesIn)
        throw std::logic_error("no file dialogs are installed");
    return dialogs_;
}

QCoro::Task<std::optional<PickedFile>> Picker::pickerFile() {
    QCoro::Task<std::optional<QString>> picking = dialogs().openFile(appPath().downloadDirPath());
    const std::optional<QString> path = co_await picking;
    if (!path)
        co_return std::nullopt;
    co_return PickedFile{*path};
}

QCoro::Task<std::optional<QString>> Picker::saveFile(QString fileName, QByteArray bytes) {
    QCoro::Task<std::optional<QString>> saving = dialogs().saveFile(bytes, fileName, appPath().downloadDirPath());
    const std::optional<QString> uri = co_await saving;
    if (uri) {
        const QUrl url(*uri);
        // Only a file URI maps to a local path that can be written here. For any other scheme the
        // URI is returned and nothing more is written.
        if (url.scheme() == QStringLiteral("file")) {
            const QString target = url.toLocalFile();
            QCoro::Task<void> writing = runInWorker([target, bytes] { safeWriteAsBytes(target, bytes); });
            co_await writing;
        }
    }
    co_return uri;
}

QCoro::Task<std::optional<QString>> Picker::saveFileWithPath(QString fileName, QString path) {
    QCoro::Task<QByteArray> reading = runInWorker([path] {
        if (!QFileInfo::exists(path))
            safeWriteAsBytes(path, QByteArray()); // an empty file is saved
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw FileSystemException(QStringLiteral("Cannot open file"), path, f.errorString());
        return f.readAll();
    });
    const QByteArray bytes = co_await reading;
    std::optional<QString> uri;
    // co_await is not allowed inside a catch block, so the dialog's exception is kept here, the
    // source is deleted, and only then is it rethrown. A failure while reading the source leaves
    // earlier, before the deletion.
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<QString>> saving = dialogs().saveFile(bytes, fileName, appPath().downloadDirPath());
        uri = co_await saving;
    } catch (...) {
        failure = std::current_exception();
    }
    // The source goes whether the user saved or cancelled.
    QCoro::Task<void> deleting = runInWorker([path] { safeDelete(path); });
    co_await deleting;
    if (failure)
        std::rethrow_exception(failure);
    co_return uri;
}

QCoro::Task<std::optional<QString>> Picker::pickerConfigQRCode() {
    QCoro::Task<std::optional<QString>> picking = dialogs().pickImage();
    const std::optional<QString> image = co_await picking;
    if (!image)
        co_return std::nullopt;
    QCoro::Task<QList<std::optional<QString>>> decoding = dialogs().qrCodesIn(*image);
    const QList<std::optional<QString>> texts = co_await decoding;
    // An image without a usable profile URL is an error shown to the user, unlike a cancelled
    // choice, which returned quietly above.
    if (const std::optional<QString> url = profileUrlFromQrCodes(texts))
        co_return url;
    throw MessageException(currentAppLocalizations().pleaseUploadValidQrcode());
}

Picker &picker() {
    static Picker instance;
    return instance;
}

} // namespace veltrin
