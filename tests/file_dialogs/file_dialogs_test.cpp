#include "plugins/file_dialogs/file_dialogs.h"

#include "tests/support/async.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <qrencode.h>

namespace veltrin {
namespace {

using test::await;
using test::spinUntil;

QFileDialog *openDialog() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Answers the dialog that is about to open: `path` or, when empty, cancel.
template <typename T> T answerDialog(QCoro::Task<T> task, const QString &path) {
    bool done = false;
    std::optional<T> result;
    std::exception_ptr failure;
    auto runner = [&](QCoro::Task<T> t) -> QCoro::Task<void> {
        try {
            result = co_await t;
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    };
    auto running = runner(std::move(task));
    EXPECT_TRUE(spinUntil([] { return openDialog() != nullptr; }));
    if (QFileDialog *dialog = openDialog()) {
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept");
        }
    }
    EXPECT_TRUE(spinUntil([&] { return done; }));
    if (failure)
        std::rethrow_exception(failure);
    return *result;
}

TEST(FileDialogsTest, OpenAndSaveAnswerTheUsersChoice) {
    QTemporaryDir dir;
    const QString existing = dir.filePath("profile.yaml");
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a: 1\n");
    f.close();
    EXPECT_EQ(answerDialog(openFileDialog(dir.path()), existing), std::optional<QString>(existing));
    EXPECT_EQ(answerDialog(openFileDialog(dir.path()), QString()), std::nullopt);

    const QString target = dir.filePath("backup.zip");
    const auto uri = answerDialog(saveFileDialog("zip bytes", "backup.zip", dir.path()), target);
    EXPECT_EQ(uri, QUrl::fromLocalFile(target).toString());
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("zip bytes"));
}

QImage qrImage(const char *text) {
    QRcode *code = QRcode_encodeString(text, 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    const int scale = 6, margin = 4 * scale;
    QImage image(code->width * scale + 2 * margin, code->width * scale + 2 * margin, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                painter.fillRect(margin + x * scale, margin + y * scale, scale, scale, Qt::black);
    QRcode_free(code);
    return image;
}

TEST(QrCodesTest, EveryCodeOfAnImageIsRead) {
    QTemporaryDir dir;
    const QImage first = qrImage("hello");
    const QImage second = qrImage("https://example.com/sub?token=1");
    QImage both(first.width() + second.width() + 40, std::max(first.height(), second.height()), QImage::Format_RGB32);
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawImage(0, 0, first);
    painter.drawImage(first.width() + 40, 0, second);
    painter.end();
    const QString path = dir.filePath("two.png");
    ASSERT_TRUE(both.save(path));
    QList<std::optional<QString>> texts = await(qrCodesInImageFileTask(path));
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (QList<std::optional<QString>>{QStringLiteral("hello"),
                                                    QStringLiteral("https://example.com/sub?token=1")}));

    // No code, not an image, too large: nothing.
    const QString blank = dir.filePath("blank.png");
    QImage white(200, 200, QImage::Format_RGB32);
    white.fill(Qt::white);
    ASSERT_TRUE(white.save(blank));
    EXPECT_TRUE(qrCodesInImageFile(blank).isEmpty());
    QFile big(dir.filePath("big.png"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    QFile small(path);
    ASSERT_TRUE(small.open(QIODevice::ReadOnly));
    big.write(small.readAll());
    ASSERT_TRUE(big.resize(kMaxQrImageBytes + 1));
    big.close();
    EXPECT_TRUE(qrCodesInImageFile(big.fileName()).isEmpty());
    EXPECT_TRUE(qrCodesInImageFile(dir.filePath("missing.png")).isEmpty());
}

} // namespace
} // namespace veltrin
