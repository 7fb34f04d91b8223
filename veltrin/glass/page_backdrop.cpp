/*
 * Turns a source text into a checked location, a decoded picture and finally scene graph nodes:
 * the picture and a gradient over it. A scope publishes the text with an opacity; a backdrop that
 * sees a new text joins the shared load of it or starts one. Results return to the shared entry by
 * source text and go on to the backdrops waiting there. Settings and the shared entry are
 * process-wide without a lock, so they stay on the event loop's thread and workers get copies.
 */
#include "veltrin/glass/page_backdrop.h"

#include "veltrin/common/logger.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGVertexColorMaterial>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <utility>

namespace veltrin::glass {

namespace {

struct BackdropSettings {
    PageBackdrop::Fetcher fetcher;
    QString localRoot;
    BackdropLimits limits;
};

BackdropSettings &settings() {
    static BackdropSettings s;
    return s;
}

std::variant<QImage, QString> readLocal(const QString &path, const BackdropLimits &limits) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("cannot be read");
    }
    if (file.size() > limits.maxBytes) {
        return QStringLiteral("is larger than %1 bytes").arg(limits.maxBytes);
    }
    // Reading one byte past the limit lets decodeBackdrop refuse a file that grew after the size
    // check, while the buffer stays bounded.
    return decodeBackdrop(file.read(limits.maxBytes + 1), limits);
}

} // namespace

BackdropSource classifyBackdropSource(const QString &text, const QString &localRoot) {
    BackdropSource source;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return source;
    }
    const QUrl url(trimmed);
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty()) {
        source.kind = BackdropSource::Kind::remote;
        source.url = url;
        return source;
    }
    // A Windows path such as C:/pictures/a.png parses as a URL with the scheme c, so a one-letter
    // scheme still counts as a path below.
    QString path;
    if (scheme == QLatin1String("file")) {
        path = url.toLocalFile();
    } else if (QDir::isAbsolutePath(trimmed) && (scheme.isEmpty() || scheme.size() == 1)) {
        path = trimmed;
    }
    source.kind = BackdropSource::Kind::refused;
    if (path.isEmpty()) {
        source.reason = QStringLiteral("only http, https or a picture the application saved is shown");
        return source;
    }
    // Canonical paths have links and .. resolved, so a link that leads out of the folder is
    // refused, as is a missing file, whose canonical path is empty. The slash matters: with the
    // root /data/pics, /data/pics-old/a.png would otherwise pass.
    const QString root = localRoot.isEmpty() ? QString() : QFileInfo(localRoot).canonicalFilePath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (root.isEmpty() || canonical.isEmpty() || !canonical.startsWith(root + QLatin1Char('/'))) {
        source.reason = QStringLiteral("a local picture outside the application's pictures is not shown");
        return source;
    }
    source.kind = BackdropSource::Kind::local;
    source.path = canonical;
    return source;
}

std::variant<QImage, QString> decodeBackdrop(const QByteArray &bytes, const BackdropLimits &limits) {
    if (bytes.size() > limits.maxBytes) {
        return QStringLiteral("is larger than %1 bytes").arg(limits.maxBytes);
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A size the header states is checked before anything is decoded; the
    // allocation limit stops a header that lies.
    const QSize size = reader.size();
    if (!reader.canRead()) {
        return QStringLiteral("is not a picture");
    }
    // The size is invalid when the reader cannot tell it ahead of decoding; the same test after
    // the read covers that. With the default limits 8192 x 8192 passes the side test but has
    // 67108864 pixels and is refused. The 64-bit product cannot overflow as an int would.
    if (size.isValid() && (std::max(size.width(), size.height()) > limits.maxSide ||
                           qint64(size.width()) * size.height() > limits.maxPixels)) {
        return QStringLiteral("is larger than %1 pixels").arg(limits.maxPixels);
    }
    // Qt takes this limit in megabytes, for the whole process. At four bytes a pixel, 24000000
    // pixels give 96000000 / 1048576 = 91, plus 1 is 92. The added one also keeps a small limit
    // from becoming 0, which would switch the check off.
    reader.setAllocationLimit(int(std::min<qint64>(limits.maxPixels * 4 / (1024 * 1024) + 1, 1024)));
    // One read: the first frame of an animated picture.
    QImage image = reader.read();
    if (image.isNull()) {
        return QStringLiteral("cannot be decoded (%1)").arg(reader.errorString());
    }
    if (std::max(image.width(), image.height()) > limits.maxSide ||
        qint64(image.width()) * image.height() > limits.maxPixels) {
        return QStringLiteral("is larger than %1 pixels").arg(limits.maxPixels);
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The percent is how much of the picture shows through: 8 gives 0.92 and 100 gives 0, while 0
// counts as 1 and gives 0.99.
double backdropScrimAlpha(int opacityPercent) { return 1.0 - std::clamp(opacityPercent, 1, 100) / 100.0; }

// ---- Scope -------------------------------------------------------------------

PageBackdropScope::PageBackdropScope(QObject *owner) : ScopeAttached(owner) { resolve(); }

PageBackdropScope::~PageBackdropScope() = default;

PageBackdropScope *PageBackdropScope::qmlAttachedProperties(QObject *object) { return new PageBackdropScope(object); }

ScopeAttached *PageBackdropScope::existingOn(QQuickItem *item) const {
    return qobject_cast<PageBackdropScope *>(qmlAttachedPropertiesObject<PageBackdropScope>(item, false));
}

void PageBackdropScope::setSource(const QString &source) {
    source_ = source;
    republish();
}

void PageBackdropScope::setOpacityPercent(int percent) {
    opacityPercent_ = percent;
    republish();
}

// Both values travel as one list, so readers get them from the same scope; pictureSource and
// scrimAlpha read them by position.
void PageBackdropScope::republish() { publish(QVariantList{source_, opacityPercent_}); }

bool PageBackdropScope::present() const { return !pictureSource().isEmpty(); }

QString PageBackdropScope::pictureSource() const {
    const QVariantList v = current().toList();
    return v.size() == 2 ? v[0].toString() : QString();
}

double PageBackdropScope::scrimAlpha() const {
    const QVariantList v = current().toList();
    return backdropScrimAlpha(v.size() == 2 ? v[1].toInt() : 8);
}

QColor PageBackdropScope::scrimOf(const QColor &color) const {
    QColor c = color;
    c.setAlphaF(float(scrimAlpha()));
    return c;
}

// ---- Item --------------------------------------------------------------------

void PageBackdrop::setFetcher(Fetcher fetcher) { settings().fetcher = std::move(fetcher); }
void PageBackdrop::setLocalRoot(const QString &root) { settings().localRoot = root; }
void PageBackdrop::setLimits(const BackdropLimits &limits) { settings().limits = limits; }

PageBackdrop::PageBackdrop(QQuickItem *parent)
    : QQuickItem(parent),
      scope_(qobject_cast<PageBackdropScope *>(qmlAttachedPropertiesObject<PageBackdropScope>(this))) {
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::NoButton);
    // sourceChanged returns early when only the opacity changed, so the second connection is what
    // repaints the scrim then. The direct call below takes up a source already in force.
    connect(scope_, &PageBackdropScope::scopeChanged, this, &PageBackdrop::sourceChanged);
    connect(scope_, &PageBackdropScope::scopeChanged, this, &QQuickItem::update);
    sourceChanged();
}

PageBackdrop::~PageBackdrop() { release(); }

void PageBackdrop::setColor(const QColor &color) {
    if (color_ != color) {
        color_ = color;
        update();
        emit colorChanged();
    }
}

void PageBackdrop::setStatus(Status status) {
    if (status_ != status) {
        status_ = status;
        emit statusChanged();
    }
}

namespace {

// The picture of the source in force, shared by every backdrop that shows
// it (each page has one): fetched and decoded once, released when the last
// of them moves on.
struct SharedPicture {
    QString source;
    QImage image;
    bool loading = false;
    int users = 0;
    // Guarded pointers, because a backdrop can be destroyed during the load without being taken
    // off this list.
    QList<QPointer<PageBackdrop>> waiting;
};

SharedPicture &shared() {
    static SharedPicture s;
    return s;
}

} // namespace

// Counts down only while the shared entry still holds this backdrop's source. Of two pages on one
// picture, the first to leave takes users from 2 to 1, the second to 0, which resets the entry;
// deliver then drops the result of a load still running.
void PageBackdrop::release() {
    SharedPicture &picture = shared();
    if (!held_.isEmpty() && picture.source == held_ && --picture.users <= 0) {
        picture = SharedPicture();
    }
    held_.clear();
}

void PageBackdrop::sourceChanged() {
    const QString text = scope_->pictureSource();
    if (text == loadedSource_) {
        return;
    }
    // release finds the entry by held_, so it must run before held_ takes the new text.
    release();
    loadedSource_ = text;
    const quint64 generation = ++generation_;
    picture_ = QImage();
    pictureDirty_ = true;
    update();
    const BackdropSource source = classifyBackdropSource(text, settings().localRoot);
    if (source.kind == BackdropSource::Kind::none) {
        setStatus(Status::None);
        return;
    }
    if (source.kind == BackdropSource::Kind::refused) {
        finish(generation, source.reason);
        return;
    }
    SharedPicture &picture = shared();
    held_ = text;
    // A failed entry has neither a load nor an image, so it does not match and the source is
    // loaded again.
    if (picture.source == text && (picture.loading || !picture.image.isNull())) {
        ++picture.users;
        if (picture.loading) {
            setStatus(Status::Loading);
            picture.waiting.append(this);
        } else {
            show(picture.image);
        }
        return;
    }
    // A new source takes the place (backdrops still on the old one keep
    // their copy of its picture).
    picture = SharedPicture{.source = text, .loading = true, .users = 1, .waiting = {this}};
    setStatus(Status::Loading);
    // The entry is marked loading before any load starts, because deliver ignores results
    // otherwise and can run before this method returns, as it does when no fetcher is installed.
    if (source.kind == BackdropSource::Kind::local) {
        deliverWhenDone(text, QtConcurrent::run(readLocal, source.path, settings().limits));
        return;
    }
    if (!settings().fetcher) {
        deliver(text, QStringLiteral("cannot be fetched here"));
        return;
    }
    // The callback keeps the source text and not this backdrop, which may be gone when the body
    // arrives.
    settings().fetcher(source.url, settings().limits.maxBytes, [text](std::optional<QByteArray> body) {
        if (!body) {
            deliver(text, QStringLiteral("cannot be fetched"));
            return;
        }
        const BackdropLimits limits = settings().limits;
        deliverWhenDone(
            text, QtConcurrent::run([bytes = std::move(*body), limits] { return decodeBackdrop(bytes, limits); }));
    });
}

void PageBackdrop::deliverWhenDone(const QString &source, QFuture<std::variant<QImage, QString>> loading) {
    auto *watcher = new QFutureWatcher<std::variant<QImage, QString>>();
    // The signal arrives on the thread that made the watcher, so deliver does not run on the
    // worker. Connecting before setFuture ensures that an already finished future is not missed.
    // The watcher has no parent and deletes itself.
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, source] {
        deliver(source, watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(std::move(loading));
}

void PageBackdrop::deliver(const QString &source, const std::variant<QImage, QString> &result) {
    SharedPicture &picture = shared();
    if (picture.source != source || !picture.loading) {
        return; // every backdrop moved on
    }
    // The list is moved out first, because a status change emits a signal whose handlers may
    // change sources and so alter the shared list during the loop.
    const QList<QPointer<PageBackdrop>> waiting = std::exchange(picture.waiting, {});
    picture.loading = false;
    if (const auto *error = std::get_if<QString>(&result)) {
        // Said once for all the pages; a later source tries again.
        commonPrint().log(QStringLiteral("The page backdrop picture %1; pages show no picture").arg(*error),
                          LogLevel::warning);
        picture.image = QImage();
        for (const QPointer<PageBackdrop> &backdrop : waiting) {
            // A backdrop that changed its source stays on the list, so its current text decides
            // whether the result is still meant for it.
            if (backdrop && backdrop->loadedSource_ == source) {
                backdrop->setStatus(Status::Failed);
            }
        }
        return;
    }
    picture.image = std::get<QImage>(result);
    for (const QPointer<PageBackdrop> &backdrop : waiting) {
        if (backdrop && backdrop->loadedSource_ == source) {
            backdrop->show(picture.image);
        }
    }
}

void PageBackdrop::show(const QImage &image) {
    picture_ = image;
    pictureDirty_ = true;
    setStatus(Status::Ready);
    update();
}

// Ends a load for this backdrop alone; a refused source comes here without touching the shared
// entry or held_.
void PageBackdrop::finish(quint64 generation, const std::variant<QImage, QString> &result) {
    if (generation != generation_) {
        return; // a newer source took over
    }
    if (const auto *error = std::get_if<QString>(&result)) {
        commonPrint().log(QStringLiteral("The page backdrop picture %1; pages show no picture").arg(*error),
                          LogLevel::warning);
        setStatus(Status::Failed);
        return;
    }
    show(std::get<QImage>(result));
}

namespace {

class BackdropNode : public QSGNode {
public:
    QSGImageNode *image = nullptr;
    QSGGeometryNode *scrim = nullptr;
};

} // namespace

// With the threaded render loop this runs on the render thread while the event loop's thread is
// blocked, which allows reading picture_, color_ and scope_ here.
QSGNode *PageBackdrop::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    if (width() <= 0 || height() <= 0) {
        delete old;
        return nullptr;
    }
    auto *node = static_cast<BackdropNode *>(old);
    // A new node has no texture yet, for instance after a zero size deleted the old one, so the
    // picture is marked for upload again.
    if (!node) {
        node = new BackdropNode;
        pictureDirty_ = true;
    }
    const QRectF bounds = boundingRect();
    if (pictureDirty_) {
        if (node->image) {
            node->removeChildNode(node->image);
            delete node->image;
            node->image = nullptr;
        }
        if (!picture_.isNull()) {
            node->image = window()->createImageNode();
            node->image->setOwnsTexture(true);
            node->image->setTexture(window()->createTextureFromImage(picture_));
            node->image->setFiltering(QSGTexture::Linear);
            // Children draw in order and the scrim may exist from an earlier paint, so the picture
            // is put before it to lie beneath.
            node->prependChildNode(node->image);
        }
        pictureDirty_ = false;
    }
    if (node->image) {
        // Cover: the picture scaled to fill, centred, the overflow cut.
        const QSizeF picture = picture_.size();
        // The larger ratio fills both sides. A 1600 x 900 picture in a 400 x 800 item has the
        // ratios 0.25 and 0.889; the part shown is 450 x 900, starting at x = 575.
        const double scale = std::max(bounds.width() / picture.width(), bounds.height() / picture.height());
        const QSizeF shown(bounds.width() / scale, bounds.height() / scale);
        node->image->setSourceRect(
            QRectF(QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2), shown));
        node->image->setRect(bounds);
    }
    if (!node->scrim) {
        node->scrim = new QSGGeometryNode;
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 4);
        geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
        node->scrim->setGeometry(geometry);
        node->scrim->setFlag(QSGNode::OwnsGeometry);
        node->scrim->setMaterial(new QSGVertexColorMaterial);
        node->scrim->setFlag(QSGNode::OwnsMaterial);
        node->appendChildNode(node->scrim);
    }
    const double top = scope_->scrimAlpha();
    // At 8 percent the scrim runs from 0.92 to 0.88; at 98 percent the top is 0.02 and the clamp
    // keeps the bottom at 0.
    const double bottom = std::clamp(top - 0.04, 0.0, 1.0);
    // The vertex colour material expects channels already multiplied by alpha: white at 0.92 gives
    // 234.6, rounded to 235, in all four.
    const auto premultiplied = [this](double alpha, float x, float y, QSGGeometry::ColoredPoint2D &v) {
        const double a = alpha; // the colour's alpha is replaced, not multiplied
        v.set(x, y, uchar(std::lround(color_.redF() * a * 255)), uchar(std::lround(color_.greenF() * a * 255)),
              uchar(std::lround(color_.blueF() * a * 255)), uchar(std::lround(a * 255)));
    };
    auto *v = node->scrim->geometry()->vertexDataAsColoredPoint2D();
    // The triangle strip needs this corner order: top left, top right, bottom left, bottom right.
    // Equal alpha within a row makes the gradient purely vertical.
    premultiplied(top, 0, 0, v[0]);
    premultiplied(top, float(bounds.width()), 0, v[1]);
    premultiplied(bottom, 0, float(bounds.height()), v[2]);
    premultiplied(bottom, float(bounds.width()), float(bounds.height()), v[3]);
    // The vertices are rewritten in place, so the renderer must be told that they changed.
    node->scrim->markDirty(QSGNode::DirtyGeometry);
    return node;
}

} // namespace veltrin::glass
