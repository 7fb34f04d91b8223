#pragma once

#include <QByteArray>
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

} // namespace veltrin
