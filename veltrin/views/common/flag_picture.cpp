/*
 * Finds the flag file of a code, renders its SVG at device pixels and shows the result as one
 * scene graph texture. Changes of code, radius, size, scene or pixel ratio only call polish(), so
 * several of them before a frame cost one rendering. updatePolish then fetches image_ through the
 * mutex-guarded cache, and updatePaintNode uploads it when imageChanged_ is set.
 */
#include "veltrin/views/common/flag_picture.h"

#include "veltrin/ui/superellipse.h"
#include "veltrin/views/common/country_flags.h"

#include <QCache>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <cmath>

namespace veltrin::views {

namespace {

constexpr qint64 kMaxFlagBytes = 512 * 1024;
// The system's set: one 4:3 picture per code.
const QString kSystemSet = QStringLiteral("iso-flags-svg/country-4x3/");

struct PictureCache {
    QMutex mutex;
    // Cost in bytes: about 4 MiB of pictures.
    QCache<QString, QImage> pictures{4 * 1024 * 1024};
};

PictureCache &pictureCache() {
    static PictureCache cache;
    return cache;
}

QImage drawFlag(const QString &file, QSize pixels, double radius) {
    QFile source(file);
    // The size test refuses a large file before it is opened. Reading one byte past the limit
    // catches a file whose reported size was too small: 524289 bytes read means more than the
    // 524288 allowed.
    if (source.size() > kMaxFlagBytes || !source.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = source.read(kMaxFlagBytes + 1);
    if (bytes.size() > kMaxFlagBytes)
        return {};
    QSvgRenderer renderer(bytes);
    if (!renderer.isValid())
        return {};
    QSizeF natural = renderer.viewBoxF().size();
    if (natural.isEmpty())
        natural = renderer.defaultSize();
    // Without a size of its own the picture cannot be scaled, and the division below would be by
    // zero.
    if (natural.isEmpty())
        return {};
    // Cover: the larger of the two scales, centred.
    const double scale = std::max(pixels.width() / natural.width(), pixels.height() / natural.height());
    // A 640 by 480 picture on 48 by 48 pixels gets the scale max(0.075, 0.1) = 0.1 and is drawn 64
    // by 48 from x = -8, so 8 pixels are lost on each side.
    const QSizeF drawn = natural * scale;
    const QRectF target((pixels.width() - drawn.width()) / 2, (pixels.height() - drawn.height()) / 2, drawn.width(),
                        drawn.height());
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, target);
    if (radius > 0) {
        // Keep only what lies inside the rounded outline, its edge blended.
        QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            // This painter has its own scope so that it has finished before the mask is drawn onto
            // the image.
            QPainter shape(&mask);
            shape.setRenderHint(QPainter::Antialiasing);
            shape.fillPath(superellipsePath(QRectF(QPointF(), QSizeF(pixels)), AppRadius::all(radius)), Qt::black);
        }
        // DestinationIn keeps the flag's colours and multiplies them by the mask's alpha; the
        // mask's black is never seen.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, mask);
    }
    painter.end();
    return image;
}

} // namespace

QString countryFlagFile(const QString &code) {
    const QString asset = countryFlagAsset(code);
    if (asset.isEmpty())
        return {};
    const QString own = CountryFlags::assetRootPath() + QLatin1Char('/') + asset;
    if (QFileInfo(own).isFile())
        return own;
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                  kSystemSet + code.toLower() + QStringLiteral(".svg"));
}

QImage renderFlagPicture(const QString &file, QSize pixels, double radius) {
    if (file.isEmpty() || pixels.isEmpty() || pixels.width() > 2048 || pixels.height() > 2048)
        return {};
    // Size and radius are baked into the picture, so they belong to the key. The file's content
    // does not: a file replaced under the same path keeps its old picture while the entry lasts.
    const QString key = file + QLatin1Char('|') + QString::number(pixels.width()) + QLatin1Char('x') +
                        QString::number(pixels.height()) + QLatin1Char('|') + QString::number(radius);
    PictureCache &cache = pictureCache();
    {
        // The lock is not held while drawing, so a slow SVG does not block other callers. Two
        // threads may then draw the same picture, and the later insert replaces the earlier.
        QMutexLocker lock(&cache.mutex);
        if (const QImage *kept = cache.pictures.object(key))
            return *kept;
    }
    QImage image = drawFlag(file, pixels, radius);
    if (!image.isNull()) {
        QMutexLocker lock(&cache.mutex);
        // The cache owns the new copy and deletes it at once if it costs more than the whole
        // cache, as 2048 by 2048 pixels (16 MiB) would; the caller still gets its own image.
        cache.pictures.insert(key, new QImage(image), int(std::min<qsizetype>(image.sizeInBytes(), INT_MAX)));
    }
    return image;
}

FlagPicture::FlagPicture(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

void FlagPicture::setCode(const QString &code) {
    if (code == code_)
        return;
    code_ = code;
    emit codeChanged();
    polish();
}

void FlagPicture::setRadius(double radius) {
    if (radius == radius_)
        return;
    radius_ = radius;
    emit radiusChanged();
    polish();
}

void FlagPicture::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        polish();
}

void FlagPicture::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
        polish();
}

void FlagPicture::updatePolish() {
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rounded up so the texture has no fewer pixels than the item covers: 20.5 wide at a ratio of
    // 1.5 is 30.75, so 31.
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    // Read before image_ is replaced, so shownChanged is emitted only on a real change.
    const bool wasShown = shown();
    QImage next = renderFlagPicture(countryFlagFile(code_), pixels, radius_ * dpr);
    if (!next.isNull())
        next.setDevicePixelRatio(dpr);
    image_ = std::move(next);
    imageChanged_ = true;
    if (shown() != wasShown)
        emit shownChanged();
    update();
}

QSGNode *FlagPicture::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    auto *node = static_cast<QSGImageNode *>(old);
    if (image_.isNull() || !window()) {
        // The item has to delete the old node itself when it returns none.
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        // A new node has no texture yet, even if image_ has not changed since the last upload.
        imageChanged_ = true;
    }
    if (imageChanged_) {
        // Small pictures share the atlas, so a list of marks draws in few batches.
        node->setTexture(window()->createTextureFromImage(image_, QQuickWindow::TextureCanUseAtlas));
        imageChanged_ = false;
    }
    node->setRect(QRectF(0, 0, width(), height()));
    return node;
}

} // namespace veltrin::views
