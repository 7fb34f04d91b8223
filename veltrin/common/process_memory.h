#pragma once

// The resident memory of this process, read from the platform.

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace veltrin {

// Resident bytes from the text of /proc/self/statm (its second field, in
// pages of `pageSize` bytes); nothing for text that is not two numbers.
std::optional<qint64> residentBytesFromStatm(QByteArrayView statm, qint64 pageSize);

// This process's resident bytes; nothing where the platform gives none.
// The read is bounded (statm is one short line).
std::optional<qint64> processResidentBytes();

} // namespace veltrin
