/*
 * Shows file dialogs as coroutines, so the event loop keeps running while the user decides. Each
 * public function configures a parentless dialog and hands it to one shared helper, which waits
 * for the result, reads the choice and disposes of the dialog. Opening and picking an image give a
 * plain path, while saving first writes the bytes and then gives a file URI.
 */
#include "plugins/file_dialogs/file_dialogs.h"

#include "veltrin/common/file_ext.h"
#include "veltrin/common/worker.h"

#include <QFileDialog>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcorosignal.h>

namespace veltrin {

namespace {

// Opens `dialog` and waits for the user's answer without blocking the loop.
QCoro::Task<std::optional<QString>> runFileDialog(QFileDialog *dialog) {
    // The dialog must outlive its closing, because the selection is read after finished has fired.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // Becomes null if something else destroys the dialog during the wait, so the steps after it
    // touch no dead object.
    QPointer<QFileDialog> guarded(dialog);
    dialog->open();
    auto pendingQCoro = qCoro(dialog, &QDialog::finished);
    const int result = co_await pendingQCoro;
    std::optional<QString> chosen;
    if (guarded && result == QDialog::Accepted && !guarded->selectedFiles().isEmpty())
        chosen = guarded->selectedFiles().constFirst();
    // Deletion is deferred to the event loop, since this code may be resuming from within the
    // dialog's own signal.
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
    // The lambda holds its own copies of the path and bytes, so the worker does not depend on this
    // coroutine's variables.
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

} // namespace veltrin
