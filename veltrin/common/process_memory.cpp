#include "veltrin/common/process_memory.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <limits>

#include <unistd.h>

namespace veltrin {

namespace {
// statm holds seven numbers of at most 20 digits each.
constexpr qint64 kStatmLimit = 256;
} // namespace

std::optional<qint64> residentBytesFromStatm(QByteArrayView statm, qint64 pageSize) {
    if (pageSize <= 0 || statm.size() > kStatmLimit)
        return std::nullopt;
    const QList<QByteArray> fields = QByteArray(statm.data(), statm.size()).simplified().split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    bool ok = false;
    const qint64 pages = fields[1].toLongLong(&ok);
    if (!ok || pages < 0 || pages > std::numeric_limits<qint64>::max() / pageSize)
        return std::nullopt;
    return pages * pageSize;
}

std::optional<qint64> processResidentBytes() {
#ifdef Q_OS_LINUX
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.read(kStatmLimit);
    return residentBytesFromStatm(text, qint64(::sysconf(_SC_PAGESIZE)));
#else
    return std::nullopt;
#endif
}

} // namespace veltrin
