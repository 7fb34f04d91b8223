/*
 * Keeps downloaded files in one directory and plays them back as a stream that yields the stored
 * copy first and a new download after it. Each key owns two files with the same hashed name,
 * ".data" for the bytes and ".json" for the key, address and expiry in milliseconds. A lookup
 * needs both, and a download writes the data before the record. The stream uses the URL as the key
 * and decides by the stored expiry whether to download at all.
 */
#include "veltrin/files/cached_file_stream.h"

#include "veltrin/common/json.h"
#include "veltrin/common/json_limits.h"
#include "veltrin/common/message_exception.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace veltrin {

namespace {

// QSaveFile writes to a temporary file that takes the place of `path` only at commit(), so a
// failed or short write leaves the earlier content as it was.
void saveCacheFile(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FileSystemException(QStringLiteral("Write"), path, file.errorString());
}

// "public, max-age=600" yields 600 s. The name must stand at the start or after a comma, so
// "x-max-age=5" does not match. At most ten digits keep the number well inside 64 bits; a longer
// or quoted one yields nothing and the caller uses its default.
std::optional<std::chrono::seconds> maxAgeOf(const http::HttpHeaders &headers) {
    static const QRegularExpression pattern(QStringLiteral("(?:^|,)\\s*max-age\\s*=\\s*(\\d{1,10})\\s*(?:,|$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (const QString &value : headers.values(QStringLiteral("cache-control"))) {
        const QRegularExpressionMatch m = pattern.match(value);
        if (m.hasMatch())
            return std::chrono::seconds(m.captured(1).toLongLong());
    }
    return std::nullopt;
}

} // namespace

DirectoryFileCache::DirectoryFileCache(QString directory, http::HttpClient &client, std::chrono::seconds defaultMaxAge,
                                       qint64 maxBytes)
    : directory_(std::move(directory)), client_(client), defaultMaxAge_(defaultMaxAge), maxBytes_(maxBytes) {}

// The hash gives a fixed name of 64 hexadecimal digits, so the slashes or the length of a URL have
// no effect on the path.
QString DirectoryFileCache::pathOf(const QString &key, const char *suffix) const {
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    return directory_ + QLatin1Char('/') + QString::fromLatin1(hash) + QLatin1String(suffix);
}

void DirectoryFileCache::writeRecord(const QString &key, const CachedFileRecord &record) const {
    const Json json = {{"key", key.toStdString()},
                       {"url", record.originalUrl.toStdString()},
                       {"validTill", record.validTill.toMSecsSinceEpoch()}};
    saveCacheFile(pathOf(key, ".json"), QByteArray::fromStdString(json.dump()));
}

QCoro::Task<std::optional<CachedFileRecord>> DirectoryFileCache::getFileFromCache(QString key) {
    QFile recordFile(pathOf(key, ".json"));
    const QString file = pathOf(key, ".data");
    if (!recordFile.open(QIODevice::ReadOnly) || !QFile::exists(file))
        co_return std::nullopt;
    const QByteArray text = recordFile.read(64 * 1024);
    const Json json = parseBoundedJson(text.toStdString(), false);
    // A record that is no object, belongs to another key or has no integer expiry counts as
    // absent, and the stream then downloads the file anew.
    if (!json.is_object() || json.value("key", std::string()) != key.toStdString() || !json.contains("validTill") ||
        !json["validTill"].is_number_integer())
        co_return std::nullopt;
    co_return CachedFileRecord{file, QDateTime::fromMSecsSinceEpoch(json["validTill"].get<qint64>()),
                               QString::fromStdString(json.value("url", std::string()))};
}

QCoro::Task<CachedFileRecord> DirectoryFileCache::downloadFile(QString url, QString key) {
    http::RequestOptions options;
    options.maxBytes = maxBytes_;
    QCoro::Task<http::HttpResponse> fetching = client_.get(QUrl(url), options);
    const http::HttpResponse response = co_await fetching;
    // Made only once the request has come back, so a request that throws leaves no empty
    // directory.
    if (!QDir().mkpath(directory_))
        throw FileSystemException(QStringLiteral("Create directory"), directory_, QStringLiteral("mkpath failed"));
    const QString file = pathOf(key, ".data");
    // The data goes first: should writing the record fail for a new key, there is no record and
    // the lookup still reports nothing.
    saveCacheFile(file, response.body);
    const std::chrono::seconds maxAge = maxAgeOf(response.headers).value_or(defaultMaxAge_);
    const CachedFileRecord record{file, QDateTime::currentDateTime().addSecs(maxAge.count()), url};
    writeRecord(key, record);
    co_return record;
}

// Changes the expiry and keeps the other fields; a missing record is not created. The rewrite also
// renews the record file's modification time, which prune() sorts by.
void DirectoryFileCache::setValidTill(const QString &key, const QDateTime &validTill) {
    QFile recordFile(pathOf(key, ".json"));
    if (!recordFile.open(QIODevice::ReadOnly))
        return;
    Json json = parseBoundedJson(recordFile.readAll().toStdString(), false);
    if (!json.is_object())
        return;
    json["validTill"] = validTill.toMSecsSinceEpoch();
    saveCacheFile(pathOf(key, ".json"), QByteArray::fromStdString(json.dump()));
}

void DirectoryFileCache::prune(int maxFiles) const {
    QDir dir(directory_);
    const QFileInfoList records =
        dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Time); // newest first
    // With `maxFiles` 2 and five records, indexes 2 to 4 (the oldest three) are removed; a
    // negative limit counts as 0 and removes all of them.
    for (qsizetype i = std::max(0, maxFiles); i < records.size(); ++i) {
        const QString base = records[i].absolutePath() + QLatin1Char('/') + records[i].completeBaseName();
        // The data goes before its record: if the run stops in between, the record left over reads
        // as absent, and a later prune can still find it.
        QFile::remove(base + QStringLiteral(".data"));
        QFile::remove(records[i].absoluteFilePath());
    }
}

QCoro::AsyncGenerator<CachedFileRecord> getFileStreamV2(std::shared_ptr<FileCache> cache, QString url) {
    std::optional<CachedFileRecord> cached;
    try {
        QCoro::Task<std::optional<CachedFileRecord>> lookup = cache->getFileFromCache(url);
        cached = co_await lookup;
    } catch (...) {
        cached.reset(); // as if nothing was cached
    }
    if (cached)
        co_yield *cached;
    // Judged after the consumer has resumed the stream, so a copy that expired while the consumer
    // held it is downloaded again.
    if (cached && cached->validTill >= QDateTime::currentDateTime())
        co_return;
    std::optional<CachedFileRecord> fresh;
    try {
        QCoro::Task<CachedFileRecord> download = cache->downloadFile(url, url);
        fresh.emplace(co_await download);
    } catch (...) {
        fresh.reset(); // a failed download adds nothing
    }
    if (fresh)
        co_yield *fresh;
}

} // namespace veltrin
