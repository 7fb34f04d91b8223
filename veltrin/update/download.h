#pragma once

// The update cache and the download of one release file into it.
//
// Layout below the cache root (the directory "update" in the application's
// cache directory; every directory the downloader makes is 0700):
//   <root>/<slot>/                     one release ("0.5.13", or 16 random
//                                      hex digits for a tag of another form)
//   <root>/<slot>/<asset name>         the file once its checksum matched
//   <root>/<slot>/.partial-<16 hex>/   one download run's private directory
//   <root>/<slot>/.partial-.../<asset> the file being written
//
// Every request and redirect must pass the asset's host set; the body is
// streamed to disk under the size limit (the announced size, else 512 MiB);
// the file is moved into its slot (`keep`) only after the caller compared
// its SHA-256. A cancellation reaches the caller as the HTTP layer's
// cancellation (HttpClientException of kind cancelled), never wrapped.

#include "veltrin/http/http_transport.h"
#include "veltrin/update/asset.h"

#include <chrono>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace veltrin {

// Bytes received so far and the expected total, when known.
using UpdateProgress = std::function<void(qint64 received, std::optional<qint64> total)>;

struct UpdateDownloadTimeouts {
    // Until the answer's head arrives.
    std::chrono::milliseconds connect{20000};
    // Between two pieces of the body.
    std::chrono::milliseconds receive{60000};
};

class UpdateDownloader {
public:
    // `cacheRoot` answers the root whenever it is needed. Without a
    // transport the downloader makes its own over Qt Network, under the
    // application's proxy and certificate rules (`http::request()`).
    explicit UpdateDownloader(std::function<QString()> cacheRoot,
                              std::shared_ptr<http::HttpTransport> transport = nullptr,
                              UpdateDownloadTimeouts timeouts = {});

    // Downloads into a fresh private directory of the slot and answers the
    // written file (not yet in place). On failure nothing of the run stays.
    QCoro::Task<QString> download(UpdateAsset asset, http::CancelToken cancel, UpdateProgress progress, QString slot);
    // The expected lower-case SHA-256: the manifest's, or the asset's
    // ".sha256" file (at most 4,096 bytes).
    QCoro::Task<QString> fetchChecksum(UpdateAsset asset, http::CancelToken cancel);
    // Moves the downloaded file to its verified place (replacing whatever is
    // there) and answers the new path.
    QString keep(const QString &file, const UpdateAsset &asset, const QString &slot);
    // <root>/<slot>/<asset name>; nothing is created.
    QString fileOf(const UpdateAsset &asset, const QString &slot);
    // Deletes every entry of the root but the slot.
    void purge(const QString &slot);

private:
    QString slotDir(const QString &slot);
    QCoro::Task<qint64> receive(QUrl url, http::CancelToken cancel, QSet<QString> hosts, qint64 limit,
                                std::function<void(const QByteArray &)> sink, UpdateProgress progress,
                                std::optional<qint64> total);

    std::function<QString()> cacheRoot_;
    std::shared_ptr<http::HttpTransport> transport_;
    UpdateDownloadTimeouts timeouts_;
};

// The file's SHA-256, 64 lower-case hex digits, computed in a worker.
// Throws FileSystemException for a missing or unreadable file.
QCoro::Task<QString> sha256OfFile(QString path);

// The start-up sweep: keeps only slots of versions newer than the running
// one (without their ".partial-" directories) and deletes everything else.
// File-system errors end it quietly.
void removeStaleUpdates(const QString &root, const QString &runningVersion);

// The slot of a release tag: the version without "v" when it has the form
// 1.2.3 or 1.2.3-pre.1, else a fresh random name.
QString updateSlotOf(const QString &tag);

// Deletes an entry with its contents without following links; errors ignored.
void deleteUpdateEntryQuietly(const QString &path);

} // namespace veltrin
