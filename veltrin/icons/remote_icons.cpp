/*
 * Turns icon sources into bytes and pictures, trying memory, then disk, then the network. An
 * address goes through bytesStream, which yields held bytes or else what the disk cache and its
 * downloads bring; imagesOf has these decoded on iconDecoderPool and keeps the results in
 * decodedImages. decodeRemembering does that decoding and records the digests of SVG pictures that
 * went over their bounds. Settings, disk cache, download pool, logged names and refusals share one
 * mutex in State, while the decoded pictures have their own. Neither mutex is held while a picture
 * is decoded.
 */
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
#include <QPromise>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QThreadPool>
#include <QUrl>
#include <qcoro/qcorofuture.h>
#include <vector>

namespace veltrin::icons {

// The inline test comes before the address test, so a text containing "base64," counts as data
// even when it starts like a web address. An address needs a host as well as its scheme; without
// one it is refused, as are file addresses and a bare a.png.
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
    // The cache answers in two layers: an empty outer value means the text is not held, while a
    // held empty inner one means it was tried and did not decode, which is returned without trying
    // again.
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
    // Each lookahead blocks the match when the target is a fragment or inline data, so href="#a"
    // and url(#a) pass while href="a.png" and url(a.png) are caught; @import is caught wherever it
    // stands. The second lookahead also rules out quotes and blanks, because the optional quote
    // and the blanks before it can be given back in backtracking: without that, url('#a') would
    // match at its quote.
    static const QRegularExpression reference(
        QStringLiteral("(?:href\\s*=\\s*[\"']\\s*(?![#\"']|data:)|url\\(\\s*[\"']?\\s*(?![#\"')\\s]|data:)|@import)"),
        QRegularExpression::CaseInsensitiveOption);
    return !reference.match(QString::fromUtf8(bytes)).hasMatch();
}

// Only scales down, keeping the proportions: with a side of 192, a 400 × 200 picture becomes 192 ×
// 96 and a 64 × 64 one stays as it is.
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
    // A reader that cannot tell the size from the header gives an invalid one, and the picture is
    // refused undecoded. Both bounds matter: 8192 × 2048 has exactly the permitted 16777216 pixels
    // and passes, while 8192 × 8192 passes the side test and fails on the pixels.
    if (!size.isValid() || size.isEmpty() || size.width() > kMaxSourceSide || size.height() > kMaxSourceSide ||
        qint64(size.width()) * size.height() > kMaxSourcePixels)
        return {};
    // Set before read() so that the decoder can scale as it reads. The size applies before the
    // orientation transform; the box is square, so a picture turned by 90 degrees still fits.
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
        // A lookup counts as use: with the order a, b, c, asking for a leaves b, c, a, and b is
        // then dropped first.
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

// Names a picture by its content, so the same document under another address is recognised and
// changed bytes under the same address get a fresh try. The hex form is the 64 lower-case
// characters that readRefused accepts.
QString digestOf(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

// Pictures from outside are decoded here, never on the shared pool.
QThreadPool &iconDecoderPool() {
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(2);
        pool.setObjectName(QStringLiteral("icon decoders"));
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

// The methods expect the caller to hold the mutex already: QMutex is not recursive by default, so
// locking again inside them would deadlock.
struct RemoteIcons::State {
    QMutex mutex;
    IconFetchSettings settings;
    std::shared_ptr<DirectoryFileCache> cache;
    std::shared_ptr<TaskPool> downloads;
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
        // Set before the file is opened, so a missing or unreadable file is tried only once until
        // configure() clears the flag.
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
        // The file must be read before anything is added, since the write below replaces it whole
        // and would lose the older digests.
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
        // QSaveFile writes to a temporary file and replaces the old one in commit(), so an
        // interrupted write leaves the previous list. A failed write makes commit() return false.
        QSaveFile file(refusalsFileIn(directory()));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(refused.join(u'\n').toLatin1() + '\n');
        return file.commit();
    }
};

RemoteIcons::RemoteIcons() : state_(std::make_shared<State>()) { state_->downloads = std::make_shared<TaskPool>(8); }

RemoteIcons &RemoteIcons::instance() {
    static RemoteIcons icons;
    return icons;
}

// Streams that have already taken their disk cache and download pool hold references to the old
// ones and finish with those; later ones get the new. The inner block releases the lock on the
// pictures before the state's is taken.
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
    state_->downloads = std::make_shared<TaskPool>(std::max(1, state_->settings.downloads));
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

// Works in three steps: look the digest up, draw without the lock, and record an overrun.
// logFailure locks the same mutex, so the calls to it stand outside the locked blocks. Two threads
// may draw the same document at once; the second remember() then finds the digest and writes
// nothing.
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

QFuture<QImage> RemoteIcons::decodeOnPool(const QString &source, const QByteArray &bytes) {
    // A promise rather than QtConcurrent's future: a thread that waits for
    // that one may take the work and run it itself.
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> decoded = promise->future();
    promise->start();
    // The lambda copies source and bytes, since the caller's may be gone by the time a decoder
    // thread is free, and shares the promise because a QPromise can only be moved.
    iconDecoderPool().start([this, promise, source, bytes] {
        promise->addResult(decodeRemembering(source, bytes));
        promise->finish();
    });
    return decoded;
}

void RemoteIcons::logFailure(const QString &source, const QString &reason) {
    // The shown name is also the key for logging once, whatever the reason. A data text is cut at
    // its first comma, so data:image/png;base64,iVBO is shown as data:image/png;base64 and failing
    // data texts with that same beginning share one log line.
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

// The disk cache with its downloads limited: looking a copy up never waits
// for a download slot, so an expired copy shows while others download.
class PooledDownloads : public FileCache {
public:
    PooledDownloads(std::shared_ptr<DirectoryFileCache> files, std::shared_ptr<TaskPool> pool)
        : files_(std::move(files)), pool_(std::move(pool)) {}
    QCoro::Task<std::optional<CachedFileRecord>> getFileFromCache(QString key) override {
        return files_->getFileFromCache(std::move(key));
    }
    QCoro::Task<CachedFileRecord> downloadFile(QString url, QString key) override {
        // The download may have to wait for a slot, so it takes its own share of the cache and
        // copies of both texts instead of relying on this object.
        std::shared_ptr<DirectoryFileCache> files = files_;
        return pool_->run([files, url, key] { return files->downloadFile(url, key); });
    }

private:
    std::shared_ptr<DirectoryFileCache> files_;
    std::shared_ptr<TaskPool> pool_;
};

} // namespace

QCoro::AsyncGenerator<QByteArray> RemoteIcons::bytesStream(QString source) {
    switch (iconSourceKindOf(source)) {
    case IconSourceKind::none:
        co_return;
    case IconSourceKind::data: {
        const std::optional<QByteArray> bytes = decodeIcon(source);
        if (!bytes || bytes->isEmpty()) {
            logFailure(source, QStringLiteral("no picture data"));
            co_return;
        }
        QByteArray yielded = *bytes;
        co_yield yielded;
        co_return;
    }
    case IconSourceKind::refused:
        logFailure(source, QStringLiteral("only http and https addresses are fetched"));
        co_return;
    case IconSourceKind::remote:
        break;
    }
    // The inner value must be set too: a held entry without bytes falls through to a fetch. A hit
    // ends the stream, with no look at whether the disk copy has expired.
    if (const auto held = remoteIcons().get(source); held && *held) {
        QByteArray yielded = **held;
        co_yield yielded;
        co_return;
    }
    // cache() locks the state's mutex itself, so it is called before the block below takes that
    // lock.
    const std::shared_ptr<DirectoryFileCache> files = cache();
    int maxFiles = 200;
    std::shared_ptr<TaskPool> downloads;
    {
        const QMutexLocker lock(&state_->mutex);
        maxFiles = state_->settings.maxFiles;
        downloads = state_->downloads;
    }
    bool any = false;
    QCoro::AsyncGenerator<CachedFileRecord> records =
        getFileStreamV2(std::make_shared<PooledDownloads>(files, downloads), source);
    QCORO_FOREACH(const CachedFileRecord &record, records) {
        QFile file(record.file);
        // A record that cannot be read or is too large is passed over; a later one can still give
        // the picture.
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxIconBody)
            continue;
        QByteArray bytes = file.readAll();
        // The same picture again keeps the held object.
        if (const auto held = remoteIcons().get(source); held && *held && **held == bytes)
            bytes = **held;
        remoteIcons().put(source, bytes);
        any = true;
        co_yield bytes;
    }
    // Reached only when the consumer runs the stream to its end; one dropped at a co_yield neither
    // prunes nor logs.
    files->prune(maxFiles);
    if (!any)
        logFailure(source, QStringLiteral("nothing was fetched (unreachable, refused or over ") +
                               QString::number(kMaxIconBody / (1024 * 1024)) + QStringLiteral(" MiB)"));
}

// Runs the stream to its end, so a refresh replaces an expired copy, which stays the answer when
// no fresh bytes follow.
QCoro::Task<std::optional<QByteArray>> RemoteIcons::bytesOf(QString source) {
    std::optional<QByteArray> last;
    QCoro::AsyncGenerator<QByteArray> stream = bytesStream(source);
    QCORO_FOREACH(const QByteArray &bytes, stream) { last = bytes; }
    co_return last;
}

QCoro::AsyncGenerator<QImage> RemoteIcons::imagesOf(QString source) {
    if (QImage held = decodedImages().get(source); !held.isNull()) {
        co_yield held;
        co_return;
    }
    std::optional<QByteArray> previous;
    QCoro::AsyncGenerator<QByteArray> stream = bytesStream(source);
    QCORO_FOREACH(const QByteArray &bytes, stream) {
        // A refresh that brings the same picture decodes nothing again.
        if (bytes.isEmpty() || (previous && *previous == bytes))
            continue;
        // Noted before decoding, so bytes that turned out to be no picture are not decoded a
        // second time when the refresh repeats them.
        previous = bytes;
        // (A generator awaits tasks only.)
        QCoro::Task<QImage> decoding = qCoro(decodeOnPool(source, bytes)).waitForFinished();
        QImage image = co_await decoding;
        if (image.isNull()) {
            // Bytes that are no picture are fetched again next time.
            if (iconSourceKindOf(source) == IconSourceKind::remote)
                remoteIcons().remove(source);
            continue;
        }
        decodedImages().put(source, image);
        co_yield image;
    }
}

QCoro::Task<QImage> RemoteIcons::imageOf(QString source) {
    QImage last;
    QCoro::AsyncGenerator<QImage> images = imagesOf(source);
    QCORO_FOREACH(const QImage &image, images) { last = image; }
    co_return last;
}

namespace {

// An SVG picture is fetched ahead but drawn only when shown.
QCoro::Task<void> fetchAhead(RemoteIcons *icons, QString source) {
    if (isSvg(source)) {
        QCoro::Task<std::optional<QByteArray>> fetching = icons->bytesOf(source);
        co_await fetching;
    } else {
        QCoro::Task<QImage> decoding = icons->imageOf(source);
        co_await decoding;
    }
}

} // namespace

QCoro::Task<void> RemoteIcons::precache(QStringList sources) {
    // A QCoro task starts when it is created, so the first loop sets the fetches going and the
    // second only waits; a slow first address delays none of the others. The set keeps an address
    // listed twice from being fetched twice while its bytes are not yet in memory.
    QSet<QString> seen;
    std::vector<QCoro::Task<void>> running;
    for (const QString &source : sources) {
        if (seen.contains(source) || iconSourceKindOf(source) != IconSourceKind::remote ||
            remoteIcons().contains(source))
            continue;
        seen.insert(source);
        running.push_back(fetchAhead(this, source)); // all at once; the downloads keep their limit
    }
    for (QCoro::Task<void> &task : running)
        co_await task;
}

} // namespace veltrin::icons
