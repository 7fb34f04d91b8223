#pragma once

// The file dialogs the screens use: open a file, save bytes or an existing
// file under a name the user picks, and read a profile link from a QR code
// in an image. The dialogs themselves are the platform's (installed by the
// program entry: Qt's dialogs, which use the XDG desktop portal where the
// desktop offers it).

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

// A file the user picked.
struct PickedFile {
    QString path;
    // Files above this size are refused when read.
    static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;
    // The file's bytes, read in a background worker; FileSystemException
    // when it cannot be read or is larger than kMaxBytes.
    QCoro::Task<QByteArray> readBytes() const;
};

// The platform's dialogs. Each gives nothing when the user cancels.
struct PickerDialogs {
    // A file-open dialog in `directory`, any file type: the chosen path.
    std::function<QCoro::Task<std::optional<QString>>(QString directory)> openFile;
    // A save dialog in `directory` suggesting `fileName`; writes `bytes` to
    // the chosen file and gives its file URI.
    std::function<QCoro::Task<std::optional<QString>>(QByteArray bytes, QString fileName, QString directory)> saveFile;
    // An image picker: the chosen image's path.
    std::function<QCoro::Task<std::optional<QString>>()> pickImage;
    // The texts of every QR code in an image file.
    std::function<QCoro::Task<QList<std::optional<QString>>>(QString path)> qrCodesIn;
};

class Picker {
public:
    void setDialogs(PickerDialogs dialogs) { dialogs_ = std::move(dialogs); }

    QCoro::Task<std::optional<PickedFile>> pickerFile();
    // The chosen file's URI, or nothing when cancelled.
    QCoro::Task<std::optional<QString>> saveFile(QString fileName, QByteArray bytes);
    // The same for the content of the file at `path`, which is deleted
    // afterwards, saved or not.
    QCoro::Task<std::optional<QString>> saveFileWithPath(QString fileName, QString path);
    // The profile URL in a QR code of an image the user picks; nothing when
    // no image is picked; MessageException "Please upload a valid QR code"
    // when the image holds none.
    QCoro::Task<std::optional<QString>> pickerConfigQRCode();

private:
    const PickerDialogs &dialogs() const;

    PickerDialogs dialogs_;
};

Picker &picker();

} // namespace veltrin
