#pragma once

// Icons given as text (an address, or a data text with the picture inline
// in Base64) turned into pictures: the bytes from the memory caches, the
// data text or the file cache on disk (downloaded through the HTTP layer:
// http and https only, the body capped while it streams, at most 8
// downloads at a time), decoded off the event loop at a small fixed size.
// An address of any other scheme is refused before anything is fetched.
// Every failure gives no picture (the view shows its fallback) and is
// logged once per address, without its query or user information. An SVG
// picture refused as too costly to draw (svg_guard.h) is remembered by its
// bytes' digest beside the disk cache, so it is not drawn again, even after
// a restart. Decoding runs on a small pool of its own: pictures from outside
// never hold the threads the rest of the application shares.

#include "veltrin/files/cached_file_stream.h"
#include "veltrin/icons/svg_guard.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>

namespace veltrin::icons {

// The largest side a decoded icon has, and the largest side and pixel count
// of a picture that is decoded at all (its header says how large it is, so
// a larger one costs no decoding).
inline constexpr int kIconSide = 192;
inline constexpr int kMaxSourceSide = 8192;
inline constexpr qint64 kMaxSourcePixels = 16 * 1024 * 1024;
// A fetched body longer than this fails while it streams.
inline constexpr qint64 kMaxIconBody = 2 * 1024 * 1024;

enum class IconSourceKind {
    none,    // empty: no icon
    data,    // contains "base64,": decoded in place
    remote,  // an http or https address
    refused, // anything else
};
IconSourceKind iconSourceKindOf(const QString &source);

// The bytes of a data text (remembered by the whole text, also when it
// does not decode); none for other texts.
std::optional<QByteArray> decodeIcon(const QString &source);

// A picture fitted inside `side` × `side` (never enlarged), SVG rendered as
// a vector without references outside the document and within `limits`.
PictureDrawing decodeIconPicture(const QByteArray &bytes, bool svg, int side = kIconSide, const SvgLimits &limits = {});
// The same picture, a null image when the bytes are no picture, too large
// or refused.
QImage decodeIconImage(const QByteArray &bytes, bool svg, int side = kIconSide);

// The pool every icon is decoded on: two threads of its own.
QThreadPool &iconDecoderPool();

// Pictures decoded so far (at kIconSide), the most recent 128; a null
// image when none is held.
QImage decodedImageOf(const QString &source);

struct IconFetchSettings {
    QString directory;                  // the disk cache; "libCachedImageData" below the cache dir by default
    http::HttpClient *client = nullptr; // the default client unless given
    qint64 maxBody = kMaxIconBody;
    int maxFiles = 200;
    std::chrono::seconds staleAfter = std::chrono::hours(24 * 30);
    int downloads = 8;
    SvgLimits svgLimits;
};

// The process-wide loader. Replacing the settings starts a new disk cache
// (tests point it at a directory of their own).
class RemoteIcons {
public:
    static RemoteIcons &instance();
    void configure(IconFetchSettings settings);

    // The picture's bytes as they come: a data text's or the memory cache's;
    // else the disk cache's at once (even when expired), then, when there
    // was none or it had expired, a download's. Nothing on failure.
    QCoro::AsyncGenerator<QByteArray> bytesStream(QString source);
    // The last of them; none on failure.
    QCoro::Task<std::optional<QByteArray>> bytesOf(QString source);
    // The picture of each of them that differs from the one before,
    // decoded off the event loop and kept among the decoded pictures: an
    // expired copy shows at once and the fresh one follows.
    QCoro::AsyncGenerator<QImage> imagesOf(QString source);
    // The last picture; a null image on failure.
    QCoro::Task<QImage> imageOf(QString source);
    // Fetches and decodes every distinct address not yet in memory, all at
    // once, ahead of the views that will show them (SVG only fetched: it is
    // drawn when shown; failures logged).
    QCoro::Task<void> precache(QStringList sources);

    // A failure of `source`, logged the first time only.
    void logFailure(const QString &source, const QString &reason);

    // The picture of held bytes, decoded on the calling thread; a picture
    // refused before is not drawn again, one refused now is remembered.
    QImage decodeRemembering(const QString &source, const QByteArray &bytes);
    // The same on the icons' own pool (also for a thread that waits for it).
    QFuture<QImage> decodeOnPool(const QString &source, const QByteArray &bytes);

private:
    RemoteIcons();
    std::shared_ptr<DirectoryFileCache> cache();

    struct State;
    std::shared_ptr<State> state_;
};

} // namespace veltrin::icons
