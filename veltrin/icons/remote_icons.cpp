#include "veltrin/icons/remote_icons.h"

#include "veltrin/common/app_path.h"
#include "veltrin/common/file_ext.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/task_pool.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/http/http_errors.h"
#include "veltrin/http/request.h"
#include "veltrin/icons/icon_bytes_cache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QThreadPool>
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

PictureDrawing decodeIconPicture(const QByteArray &bytes, bool svg, int side, const SvgLimits &limits) {
    side = std::clamp(side, 1, kIconSide);
    if (svg) {
        if (!svgIsSelfContained(bytes))
            return {};
        return drawSvg(bytes, side, limits);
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
    if (image.isNull())
        return {};
    return {.outcome = PictureDrawing::Outcome::drawn, .image = std::move(image)};
}

QImage decodeIconImage(const QByteArray &bytes, bool svg, int side) {
    return decodeIconPicture(bytes, svg, side).image;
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

namespace {

// Digests of the SVG pictures refused as too costly to draw, the most
// recent last, kept in a file beside the disk cache.
constexpr int kRememberedRefusals = 200;
constexpr qint64 kMaxRefusalsFile = 64 * 1024;

QString refusalsFileIn(const QString &directory) { return directory + QStringLiteral("/refused-pictures"); }

QString digestOf(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Pictures from outside are decoded here, never on the shared pool.
QThreadPool &iconDecoders() {
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(2);
        pool.setObjectName(QStringLiteral("icon decoders"));
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

} // namespace

struct RemoteIcons::State {
    QMutex mutex;
    IconFetchSettings settings;
    std::shared_ptr<DirectoryFileCache> cache;
    std::unique_ptr<TaskPool> downloads;
    QSet<QString> logged;
    QStringList refused; // digests, oldest first
    bool refusedRead = false;

    // Under the mutex.
    const QString &directory() {
        if (settings.directory.isEmpty())
            settings.directory = appPath().cacheDir() + QStringLiteral("/libCachedImageData");
        return settings.directory;
    }
    void readRefused() {
        if (refusedRead)
            return;
        refusedRead = true;
        QFile file(refusalsFileIn(directory()));
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxRefusalsFile)
            return;
        static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QString text = QString::fromLatin1(line);
            if (digest.match(text).hasMatch() && !refused.contains(text))
                refused.append(text);
        }
        while (refused.size() > kRememberedRefusals)
            refused.removeFirst();
    }
    // Remembers a refusal; false when the file could not be written (the
    // refusal still holds for this run).
    bool remember(const QString &digest) {
        readRefused();
        if (refused.contains(digest))
            return true;
        refused.append(digest);
        while (refused.size() > kRememberedRefusals)
            refused.removeFirst();
        try {
            ensurePrivateDir(directory());
        } catch (const FileSystemException &) {
            return false;
        }
        QSaveFile file(refusalsFileIn(directory()));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(refused.join(u'\n').toLatin1() + '\n');
        return file.commit();
    }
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
    state_->refused.clear();
    state_->refusedRead = false;
}

std::shared_ptr<DirectoryFileCache> RemoteIcons::cache() {
    const QMutexLocker lock(&state_->mutex);
    if (!state_->cache) {
        const IconFetchSettings &s = state_->settings;
        http::HttpClient &client = s.client ? *s.client : http::request().defaultClient();
        state_->cache = std::make_shared<DirectoryFileCache>(state_->directory(), client, s.staleAfter, s.maxBody);
    }
    return state_->cache;
}

QImage RemoteIcons::decodeRemembering(const QString &source, const QByteArray &bytes) {
    const bool svg = isSvg(source);
    const QString digest = svg ? digestOf(bytes) : QString();
    SvgLimits limits;
    bool refusedBefore = false;
    {
        const QMutexLocker lock(&state_->mutex);
        if (svg) {
            state_->readRefused();
            refusedBefore = state_->refused.contains(digest);
        }
        limits = state_->settings.svgLimits;
    }
    if (refusedBefore) {
        logFailure(source, QStringLiteral("refused earlier as too costly to draw"));
        return {};
    }
    PictureDrawing drawing = decodeIconPicture(bytes, svg, kIconSide, limits);
    switch (drawing.outcome) {
    case PictureDrawing::Outcome::drawn:
        return std::move(drawing.image);
    case PictureDrawing::Outcome::notAPicture:
        logFailure(source, QStringLiteral("not a picture that can be shown"));
        return {};
    case PictureDrawing::Outcome::overBounds:
        break;
    }
    bool kept = false;
    {
        const QMutexLocker lock(&state_->mutex);
        kept = state_->remember(digest);
    }
    logFailure(source, QStringLiteral("too costly to draw (") + drawing.reason + QStringLiteral(")") +
                           (kept ? QString() : QStringLiteral("; not remembered after a restart")));
    return {};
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
    const QByteArray data = *bytes;
    QFuture<QImage> decoding =
        QtConcurrent::run(&iconDecoders(), [this, source, data] { return decodeRemembering(source, data); });
    const QImage image = co_await decoding;
    if (image.isNull()) {
        // Bytes that are no picture are fetched again next time.
        if (iconSourceKindOf(source) == IconSourceKind::remote)
            remoteIcons().remove(source);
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
