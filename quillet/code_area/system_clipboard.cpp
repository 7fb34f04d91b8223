/*
 * Moves plain text between the editor and QClipboard through coroutines that share one tail
 * promise, pending_. A write that cannot finish at once makes its promise the new tail before it
 * suspends, then awaits the one it replaced, so writes form a chain and a read awaits only the
 * tail. Worker lambdas just encode and decode; the coroutines make the QClipboard calls
 * themselves.
 */
#include "quillet/code_area/system_clipboard.h"

#include "veltrin/common/worker.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QPromise>
#include <QThread>
#include <qcoro/qcorofuture.h>
#include <stdexcept>

namespace quillet {

namespace {

const QString kUtf8Plain = QStringLiteral("text/plain;charset=utf-8");

QClipboard *systemClipboard() {
    QClipboard *clipboard =
        qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard)
        throw std::runtime_error("no system clipboard");
    return clipboard;
}

// Hands the data to the clipboard; whether it now holds the text.
bool place(QMimeData *data, qsizetype length) {
    QClipboard *clipboard = systemClipboard();
    // The clipboard takes ownership of the data here, so the check below reads back what it holds
    // instead of using `data`. Only the length is compared, not the characters.
    clipboard->setMimeData(data);
    const QMimeData *held = clipboard->mimeData();
    return held && held->hasText() && held->text().size() == length;
}

QMimeData *dataFor(const QString &text) {
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}

} // namespace

SystemClipboard &SystemClipboard::shared() {
    static SystemClipboard clipboard;
    return clipboard;
}

QCoro::Task<bool> SystemClipboard::setClipboardText(QString text) {
    try {
        if (!pending_ && text.size() < kBackgroundSize)
            co_return place(dataFor(text), text.size());
        // With nothing pending this future is invalid, which write() takes as nothing to wait for.
        QFuture<void> previous = pending_ ? pending_->future() : QFuture<void>();
        auto mine = std::make_shared<QPromise<void>>();
        mine->start();
        pending_ = mine;
        bool written = false;
        try {
            QCoro::Task<bool> writing = write(previous, text);
            written = co_await writing;
        } catch (...) {
            // A failure must not skip finish() below, or the writes and reads waiting on this
            // promise would hang.
            written = false;
        }
        mine->finish();
        // A later write may have become the tail during the await. Clearing pending_ then would
        // let new calls overtake that write.
        if (pending_ == mine)
            pending_.reset();
        co_return written;
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<bool> SystemClipboard::write(QFuture<void> previous, QString text) {
    if (previous.isValid() && !previous.isFinished())
        co_await previous;
    if (text.size() < kBackgroundSize)
        co_return place(dataFor(text), text.size());
    ++backgroundWrites_;
    QThread *gui = QCoreApplication::instance()->thread();
    QCoro::Task<QMimeData *> preparing = veltrin::runInWorker([text, gui] {
        QMimeData *data = dataFor(text);
        data->setData(kUtf8Plain, text.toUtf8());
        // A QObject can only be pushed away from the thread it lives in, so the worker does this
        // before handing the data over.
        data->moveToThread(gui);
        return data;
    });
    QMimeData *data = co_await preparing;
    co_return place(data, text.size());
}

QCoro::Task<std::optional<QString>> SystemClipboard::getClipboardText() {
    if (pending_) {
        QFuture<void> waiting = pending_->future();
        co_await waiting;
    }
    const QMimeData *data = systemClipboard()->mimeData();
    if (!data || !data->hasText())
        co_return std::nullopt;
    // Small replies fall through to text() below; only bytes at or over the limit are worth a
    // worker.
    if (data->hasFormat(kUtf8Plain)) {
        QByteArray bytes = data->data(kUtf8Plain);
        if (bytes.size() >= kBackgroundSize) {
            QCoro::Task<QString> decoding = veltrin::runInWorker([bytes] { return QString::fromUtf8(bytes); });
            QString text = co_await decoding;
            co_return text;
        }
    }
    co_return data->text();
}

ClipboardAccess SystemClipboard::access() {
    ClipboardAccess access;
    access.setText = [this](QString text) { return setClipboardText(std::move(text)); };
    access.getText = [this] { return getClipboardText(); };
    return access;
}

} // namespace quillet
