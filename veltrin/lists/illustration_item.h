#pragma once

// The empty-state picture's shapes as one mesh: the halo, the front shape
// (morphing from the circle), and the three accents, posed for the
// entrance at `progress` (1: at rest). The glyph on top is a GlyphIcon the
// QML view places by the glyph pose read here. Colours come from the
// installed theme (the error picture takes the error roles) and follow it.

#include "veltrin/lists/illustration_art.h"

#include <QColor>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace veltrin::lists {

class EmptyIllustrationCanvas : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int illustration READ illustration WRITE setIllustration NOTIFY illustrationChanged)
    // Chosen at random when the item is made; tests set it.
    Q_PROPERTY(int entrance READ entrance WRITE setEntrance NOTIFY entranceChanged)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QVariant glyph READ glyph NOTIFY illustrationChanged)
    Q_PROPERTY(QColor glyphColor READ glyphColor NOTIFY colorsChanged)
    Q_PROPERTY(double glyphScale READ glyphScale NOTIFY progressChanged)
    Q_PROPERTY(double glyphLift READ glyphLift NOTIFY progressChanged)
    Q_PROPERTY(double glyphFill READ glyphFill NOTIFY progressChanged)
    Q_PROPERTY(double glyphOpacity READ glyphOpacity NOTIFY progressChanged)
public:
    explicit EmptyIllustrationCanvas(QQuickItem *parent = nullptr);

    int illustration() const { return illustration_; }
    void setIllustration(int illustration);
    int entrance() const { return entrance_; }
    void setEntrance(int entrance);
    double progress() const { return progress_; }
    void setProgress(double progress);
    QVariant glyph() const;
    QColor glyphColor() const;
    double glyphScale() const { return poses().glyph.scale; }
    double glyphLift() const { return poses().glyph.lift; }
    double glyphFill() const { return poses().glyph.fill; }
    double glyphOpacity() const { return poses().glyph.opacity; }

    // One of the three entrances, uniformly, from the process's generator.
    static int randomEntrance();

signals:
    void illustrationChanged();
    void entranceChanged();
    void progressChanged();
    void colorsChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    struct Palette {
        QColor container, onContainer, primary, accent, accentContainer;
    };
    Palette palette() const;
    IllustrationPoses poses() const { return poseAt(Entrance(entrance_), progress_); }

    int illustration_ = Illustrations::Data;
    int entrance_ = Illustrations::Spin;
    double progress_ = 1.0;
};

} // namespace veltrin::lists
