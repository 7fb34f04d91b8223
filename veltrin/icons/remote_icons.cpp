#include "veltrin/icons/remote_icons.h"

#include "veltrin/common/app_path.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/task_pool.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/http/http_errors.h"
#include "veltrin/http/request.h"
#include "veltrin/icons/icon_bytes_cache.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace veltrin::icons {

IconSourceKind iconSourceKindOf(const QString &source) {
    if (source.isEmpty())
        return IconSourceKind::none;
    if (source.contains(QLatin1String("base64,")))
        return IconSourceKind::data;
    const QUrl url(source, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        return IconSourceKind::remote;
    return IconSourceKind::refused;
}

std::optional<QByteArray> decodeIcon(const QString &source) {
    if (!source.contains(QLatin1String("base64,")))
        return std::nullopt;
    if (const auto held = decodedIcons().get(source))
        return *held;
    const std::optional<QByteArray> bytes = getBase64(source);
    decodedIcons().put(source, bytes);
    return bytes;
}

namespace {

// An SVG document may name other resources (images, fonts, styles) by
// address; the picture is drawn only from itself, so a document that
// refers to anything but its own fragments or inline data is refused.
bool svgIsSelfContained(const QByteArray &bytes) {
    static const QRegularExpression reference(
        QStringLiteral("(?:href\\s*=\\s*[\"']\\s*(?![#\"']|data:)|url\\(\\s*[\"']?\\s*(?![#\"')\\s]|data:)|@import)"),
        QRegularExpression::CaseInsensitiveOption);
    return !reference.match(QString::fromUtf8(bytes)).hasMatch();
}

QSize fitted(QSize size, int side) {
    if (size.width() <= side && size.height() <= side)
        return size;
    return size.scaled(side, side, Qt::KeepAspectRatio);
}

} // namespace

QImage decodeIconImage(const QByteArray &bytes, bool svg, int side) {
    side = std::clamp(side, 1, kIconSide);
    if (svg) {
        if (!svgIsSelfContained(bytes))
            return {};
        QSvgRenderer renderer(bytes);
        if (!renderer.isValid())
            return {};
        QSize natural = renderer.defaultSize();
        if (natural.isEmpty())
            natural = QSize(side, side);
        const QSize size = natural.scaled(side, side, Qt::KeepAspectRatio);
        if (size.isEmpty())
            return {};
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        return image;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > kMaxSourceSide || size.height() > kMaxSourceSide)
        return {};
    reader.setScaledSize(fitted(size, side));
    QImage image = reader.read();
    return image.isNull() ? QImage() : image;
}

namespace {

struct DecodedImages {
    static constexpr int kCount = 128;
    QMutex mutex;
    QHash<QString, QImage> images;
    QStringList order; // least recent first

    QImage get(const QString &source) {
        const QMutexLocker lock(&mutex);
        const auto found = images.constFind(source);
        if (found == images.constEnd())
            return {};
        order.removeOne(source);
        order.append(source);
        return *found;
    }
    void put(const QString &source, const QImage &image) {
        const QMutexLocker lock(&mutex);
        if (!images.contains(source))
            order.append(source);
        images.insert(source, image);
        while (order.size() > kCount)
            images.remove(order.takeFirst());
    }
    void remove(const QString &source) {
        const QMutexLocker lock(&mutex);
        images.remove(source);
        order.removeOne(source);
    }
};

DecodedImages &decodedImages() {
    static DecodedImages held;
    return held;
}

} // namespace

QImage decodedImageOf(const QString &source) { return decodedImages().get(source); }

struct RemoteIcons::State {
    QMutex mutex;
    IconFetchSettings settings;
    std::shared_ptr<DirectoryFileCache> cache;
    std::unique_ptr<TaskPool> downloads;
    QSet<QString> logged;
};

RemoteIcons::RemoteIcons() : state_(std::make_shared<State>()) { state_->downloads = std::make_unique<TaskPool>(8); }

RemoteIcons &RemoteIcons::instance() {
    static RemoteIcons icons;
    return icons;
}

void RemoteIcons::configure(IconFetchSettings settings) {
    {
        DecodedImages &held = decodedImages();
        const QMutexLocker lock(&held.mutex);
        held.images.clear();
        held.order.clear();
    }
    const QMutexLocker lock(&state_->mutex);
    state_->settings = std::move(settings);
    state_->cache.reset();
    state_->downloads = std::make_unique<TaskPool>(std::max(1, state_->settings.downloads));
    state_->logged.clear();
}

std::shared_ptr<DirectoryFileCache> RemoteIcons::cache() {
    const QMutexLocker lock(&state_->mutex);
    if (!state_->cache) {
        IconFetchSettings &s = state_->settings;
        if (s.directory.isEmpty())
            s.directory = appPath().cacheDir() + QStringLiteral("/libCachedImageData");
        http::HttpClient &client = s.client ? *s.client : http::request().defaultClient();
        state_->cache = std::make_shared<DirectoryFileCache>(s.directory, client, s.staleAfter, s.maxBody);
    }
    return state_->cache;
}

void RemoteIcons::logFailure(const QString &source, const QString &reason) {
    const QString shown =
        source.contains(QLatin1String("base64,")) ? source.left(source.indexOf(u',')) : http::redactedUrl(source);
    {
        const QMutexLocker lock(&state_->mutex);
        if (state_->logged.contains(shown))
            return;
        state_->logged.insert(shown);
    }
    commonPrint().log(QStringLiteral("Failed to read icon ") + shown + QStringLiteral(": ") + reason,
                      LogLevel::warning);
}

namespace {

QCoro::Task<std::optional<QByteArray>> readThroughCache(std::shared_ptr<DirectoryFileCache> cache, QString url,
                                                        int maxFiles) {
    std::optional<QByteArray> last;
    QCoro::AsyncGenerator<CachedFileRecord> stream = getFileStreamV2(cache, url);
    QCORO_FOREACH(const CachedFileRecord &record, stream) {
        QFile file(record.file);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxIconBody)
            continue;
        QByteArray bytes = file.readAll();
        // The same picture again keeps the held object.
        if (const auto held = remoteIcons().get(url); held && *held && **held == bytes)
            bytes = **held;
        remoteIcons().put(url, bytes);
        last = std::move(bytes);
    }
    cache->prune(maxFiles);
    co_return last;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> RemoteIcons::bytesOf(QString source) {
    switch (iconSourceKindOf(source)) {
    case IconSourceKind::none:
        co_return std::nullopt;
    case IconSourceKind::data: {
        const std::optional<QByteArray> bytes = decodeIcon(source);
        if (!bytes || bytes->isEmpty())
            logFailure(source, QStringLiteral("no picture data"));
        co_return bytes;
    }
    case IconSourceKind::refused:
        logFailure(source, QStringLiteral("only http and https addresses are fetched"));
        co_return std::nullopt;
    case IconSourceKind::remote:
        break;
    }
    if (const auto held = remoteIcons().get(source); held && *held)
        co_return **held;
    const std::shared_ptr<DirectoryFileCache> files = cache();
    int maxFiles = 200;
    {
        const QMutexLocker lock(&state_->mutex);
        maxFiles = state_->settings.maxFiles;
    }
    const std::shared_ptr<State> state = state_;
    TaskPool *pool = state->downloads.get();
    QCoro::Task<std::optional<QByteArray>> reading =
        pool->run([files, source, maxFiles] { return readThroughCache(files, source, maxFiles); });
    const std::optional<QByteArray> bytes = co_await reading;
    if (!bytes)
        logFailure(source, QStringLiteral("nothing was fetched (unreachable, refused or over ") +
                               QString::number(kMaxIconBody / (1024 * 1024)) + QStringLiteral(" MiB)"));
    co_return bytes;
}

QCoro::Task<QImage> RemoteIcons::imageOf(QString source) {
    if (QImage held = decodedImages().get(source); !held.isNull())
        co_return held;
    QCoro::Task<std::optional<QByteArray>> fetching = bytesOf(source);
    const std::optional<QByteArray> bytes = co_await fetching;
    if (!bytes || bytes->isEmpty())
        co_return QImage();
    const bool svg = isSvg(source);
    const QByteArray data = *bytes;
    QFuture<QImage> decoding = QtConcurrent::run([data, svg] { return decodeIconImage(data, svg); });
    const QImage image = co_await decoding;
    if (image.isNull()) {
        // Bytes that are no picture are fetched again next time.
        if (iconSourceKindOf(source) == IconSourceKind::remote)
            remoteIcons().remove(source);
        logFailure(source, QStringLiteral("not a picture that can be shown"));
        co_return image;
    }
    decodedImages().put(source, image);
    co_return image;
}

QCoro::Task<void> RemoteIcons::precache(QStringList sources) {
    QSet<QString> seen;
    for (const QString &source : sources) {
        // SVG pictures are drawn when shown, not ahead.
        if (seen.contains(source) || iconSourceKindOf(source) != IconSourceKind::remote ||
            remoteIcons().contains(source) || isSvg(source))
            continue;
        seen.insert(source);
        QCoro::Task<QImage> decoding = imageOf(source);
        co_await decoding;
    }
}

} // namespace veltrin::icons
