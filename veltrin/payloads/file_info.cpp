#include "veltrin/payloads/file_info.h"

#include "veltrin/common/worker.h"
#include "veltrin/records/record_impl.h"

#include <QFileInfo>

namespace veltrin {

VELTRIN_RECORD_IMPL(FileInfo, VELTRIN_FILE_INFO_FIELDS)

namespace {

// A time before 1971 in its own zone means the clock or the file system had
// nothing real to report.
std::optional<DateTime> validLastModified(const QFileInfo &info) {
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return std::nullopt;
    if (modified.date().year() < 1971)
        return std::nullopt;
    return DateTime::fromQDateTime(modified);
}

} // namespace

std::optional<FileInfo> readFileInfo(const QString &path) {
    QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    return FileInfo({.size = info.size(), .lastModified = validLastModified(info)});
}

QCoro::Task<std::optional<FileInfo>> getFileInfo(QString path) {
    return runInWorker([path = std::move(path)] { return readFileInfo(path); });
}

} // namespace veltrin
