#pragma once

// Flag pictures on this machine and their drawing. A code names a file only
// after `countryFlagAsset` accepted it (two ASCII letters of the set); the
// file is looked for at run time, first among the application's own assets,
// then in the system's flag set (Debian's iso-flags-svg, found through the
// XDG data directories). Without a file nothing is drawn.

#include <QImage>
#include <QQuickItem>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace veltrin::views {

// The flag file of `code`, or empty when the code has no flag or no file
// holds its picture.
QString countryFlagFile(const QString &code);

// The picture of a flag file covering `pixels` (scaled to fill, what
// overflows cropped, centred), its corners cut anti-aliased to a rounded
// superellipse of `radius` pixels (0: square). Null for a missing, oversized
// (over 512 KiB) or unreadable file. Pictures are kept in a small
// process-wide cache, so a list of rows with one flag renders it once.
QImage renderFlagPicture(const QString &file, QSize pixels, double radius);

// Draws the flag of `code` over the item with corners of `radius` (logical
// pixels) as one texture: nothing for a code without a picture. `shown`
// tells whether a picture is drawn.
class FlagPicture : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
public:
    explicit FlagPicture(QQuickItem *parent = nullptr);

    QString code() const { return code_; }
    void setCode(const QString &code);
    double radius() const { return radius_; }
    void setRadius(double radius);
    bool shown() const { return !image_.isNull(); }

signals:
    void codeChanged();
    void radiusChanged();
    void shownChanged();

protected:
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    QString code_;
    double radius_ = 0;
    QImage image_;
    bool imageChanged_ = false;
};

} // namespace veltrin::views
