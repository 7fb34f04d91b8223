/*
 * Serves a picture from disk and downloads it only when the local copy is absent or too old. The
 * link is checked first, then the age of the file, and only then is the network used.
 */
#include "veltrin/state/image_cache.h"

#include "veltrin/common/app_path.h"
#include "veltrin/common/file_ext.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/http/http_client.h"
#include "veltrin/http/request.h"
#include "veltrin/profiles/header_values.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace veltrin {

QString cachedImagePath(const QString &url) {
    // The hex digest is 64 characters long whatever the link contains, so it has no path
    // separators and a fixed length.
    const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return appPath().cacheDir() + QStringLiteral("/images/") + QString::fromLatin1(digest);
}

QCoro::Task<QString> cachedImageFile(QString url) {
    if (!headervalues::isOpenableLink(url))
        throw MessageException(QStringLiteral("Not an http or https link"));
    const QString path = cachedImagePath(url);
    const QFileInfo info(path);
    // Age counts from the last write: a copy written on the 1st at noon UTC is fresh until noon on
    // the 8th, and at that moment no longer.
    if (info.isFile() &&
        info.lastModified().addSecs(std::chrono::duration_cast<std::chrono::seconds>(kCachedImageFreshFor).count()) >
            QDateTime::currentDateTimeUtc())
        co_return path;
    http::RequestOptions options;
    options.maxBytes = kCachedImageMaxBytes;
    auto pendingGet = http::request().defaultClient().get(QUrl(url), options);
    const http::HttpResponse response = co_await pendingGet;
    QDir().mkpath(QFileInfo(path).absolutePath());
    try {
        auto pendingWriteAsBytesAtomically = writeAsBytesAtomically(path, response.body);
        co_await pendingWriteAsBytesAtomically;
    } catch (...) {
        // Another request for the same link may have written it meanwhile.
        if (!QFileInfo(path).isFile())
            throw;
    }
    co_return path;
}

} // namespace veltrin
