#pragma once

// What the application shows of a stored file (script, rule set): its size
// and a usable modification time.

#include "veltrin/records/record.h"

#include <qcoro/qcorotask.h>

namespace veltrin {

#define VELTRIN_FILE_INFO_FIELDS(F, R)                                                                                 \
    R(qint64, size)                                                                                                    \
    F(std::optional<DateTime>, lastModified, std::nullopt)

class FileInfo {
    VELTRIN_RECORD(FileInfo, VELTRIN_FILE_INFO_FIELDS)
};

// Nothing when the file does not exist; otherwise its length and its
// modification time, left out when the file system cannot tell it or when it
// lies before 1971 (a zeroed or unset clock). Runs the file-system queries
// in a worker.
QCoro::Task<std::optional<FileInfo>> getFileInfo(QString path);
// The same, synchronously (workers and tests).
std::optional<FileInfo> readFileInfo(const QString &path);

} // namespace veltrin
