/*
 * Runs the open and save dialogs as a user would, with real QFileDialog windows on a temporary
 * directory. answerDialog starts the task, spins the event loop until openDialog finds a visible
 * dialog, answers it, then spins again until the task has ended and hands back its result. The
 * test checks that a chosen path is returned, that cancelling gives nullopt, and that saving
 * writes the bytes and returns a file URL.
 */
#include "plugins/file_dialogs/file_dialogs.h"

#include "tests/support/async.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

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
    // Captures the locals by reference, so answerDialog must not return before `done` is set. An
    // exception is stored here and rethrown by answerDialog once the task has ended.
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
            // QFileDialog declares accept as a protected slot, so it is invoked by name.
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

} // namespace
} // namespace veltrin
