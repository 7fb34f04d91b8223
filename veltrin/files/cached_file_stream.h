#pragma once

// Remote icons come from a file cache keyed by their URL. The stream reads
// it cache-first: the cached copy at once (even a stale one), then, when
// there was none or it was stale, a freshly downloaded copy. It never
// carries an error and never reports progress: an icon that cannot be
// fetched simply stays as it was.

#include "veltrin/http/http_client.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>

namespace veltrin {

struct CachedFileRecord {
    QString file;        // the local copy
    QDateTime validTill; // fresh until then
    QString originalUrl;
};

// What the stream needs of a file cache.
class FileCache {
public:
    virtual ~FileCache() = default;
    // The record under `key`, or none.
    virtual QCoro::Task<std::optional<CachedFileRecord>> getFileFromCache(QString key) = 0;
    // Downloads `url`, stores it under `key` and gives the new record.
    virtual QCoro::Task<CachedFileRecord> downloadFile(QString url, QString key) = 0;
};

// A cache in one directory: each key's file and its record (address and
// validity) under the SHA-256 of the key, both replaced atomically. A copy
// is fresh for the answer's "cache-control: max-age" or else `defaultMaxAge`.
// Downloads go through the HTTP layer (http and https only, `maxBytes` at
// most, 64 MiB unless given; a longer body fails while it streams).
class DirectoryFileCache : public FileCache {
public:
    DirectoryFileCache(QString directory, http::HttpClient &client,
                       std::chrono::seconds defaultMaxAge = std::chrono::hours(24 * 7),
                       qint64 maxBytes = http::kDownloadLimit);

    QCoro::Task<std::optional<CachedFileRecord>> getFileFromCache(QString key) override;
    QCoro::Task<CachedFileRecord> downloadFile(QString url, QString key) override;

    // Marks the record under `key` as valid until `validTill` (tests, and
    // the cache's own housekeeping).
    void setValidTill(const QString &key, const QDateTime &validTill);
    // Keeps the `maxFiles` most recently written entries and removes the
    // others (file and record).
    void prune(int maxFiles) const;

private:
    QString pathOf(const QString &key, const char *suffix) const;
    void writeRecord(const QString &key, const CachedFileRecord &record) const;

    QString directory_;
    http::HttpClient &client_;
    std::chrono::seconds defaultMaxAge_;
    qint64 maxBytes_;
};

// Up to two records: the cached one (when there is one), then a downloaded
// one (when nothing fresh was cached and the download succeeds). The URL is
// the cache key.
QCoro::AsyncGenerator<CachedFileRecord> getFileStreamV2(std::shared_ptr<FileCache> cache, QString url);

} // namespace veltrin
