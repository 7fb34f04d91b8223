#pragma once

// Local copies of pictures that subscription providers announce (the panel
// backdrop, the service logo): only http and https links, at most 20 MiB,
// stored under the SHA-256 of the link in "<cache>/images" and kept for
// seven days before they are downloaded again.
#include <QString>
#include <chrono>
#include <qcoro/qcorotask.h>

namespace veltrin {

inline constexpr qint64 kCachedImageMaxBytes = 20 * 1024 * 1024;
inline constexpr std::chrono::hours kCachedImageFreshFor{24 * 7};

// The path of the local copy of `url`, downloaded when there is no fresh
// one. Raises MessageException for a link that is not http or https, and
// the HTTP layer's errors for a failed download.
QCoro::Task<QString> cachedImageFile(QString url);

// "<cache>/images/<sha-256 of the link>".
QString cachedImagePath(const QString &url);

} // namespace veltrin
