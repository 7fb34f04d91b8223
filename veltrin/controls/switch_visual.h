#pragma once

// The switch's track and thumb as one piece of geometry: a 52 x 32 pill
// and a thumb that is widest and flattest half-way along its travel and
// swells while pressed. The QML switch (AppSwitch) drives the three values
// from its controllers on the animation clock; the item draws them.

#include "veltrin/glass/surface_shadow.h"

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace veltrin::controls {

class SwitchVisual : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The thumb's travel (0 off, 1 on), the press swell (0 to 1) and the
    // travel through its curve (may overshoot a little at either end).
    Q_PROPERTY(double toggle READ toggle WRITE setToggle NOTIFY changed)
    Q_PROPERTY(double press READ press WRITE setPress NOTIFY changed)
    Q_PROPERTY(double position READ position WRITE setPosition NOTIFY changed)
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY changed)
    Q_PROPERTY(QColor trackOff READ trackOff WRITE setTrackOff NOTIFY changed)
    Q_PROPERTY(QColor trackOn READ trackOn WRITE setTrackOn NOTIFY changed)
    Q_PROPERTY(QColor thumbOff READ thumbOff WRITE setThumbOff NOTIFY changed)
    Q_PROPERTY(QColor thumbOn READ thumbOn WRITE setThumbOn NOTIFY changed)
    // Whether a press blends the thumb toward white (off for a disabled switch).
    Q_PROPERTY(bool pressLightens READ pressLightens WRITE setPressLightens NOTIFY changed)
    // With the glass effect on, a pressed thumb turns into a lens: its own
    // colour fades out by the press (a glass pane over it takes its place)
    // instead of lightening.
    Q_PROPERTY(bool lens READ lens WRITE setLens NOTIFY changed)
    // The pressed thumb's one shadow: the shadow colour at 0.2 x the press,
    // 2 px down, blurred by 6; none at rest.
    Q_PROPERTY(QColor shadowColor READ shadowColor WRITE setShadowColor NOTIFY changed)
    Q_PROPERTY(QList<veltrin::glass::BoxShadow> pressShadows READ pressShadows NOTIFY changed)
    Q_PROPERTY(QColor thumbColor READ thumbColor NOTIFY changed)
    Q_PROPERTY(QRectF thumbRect READ thumbRect NOTIFY changed)
    Q_PROPERTY(QRectF trackRect READ trackRect NOTIFY changed)
public:
    static constexpr double kTrackWidth = 52;
    static constexpr double kTrackHeight = 32;

    explicit SwitchVisual(QQuickItem *parent = nullptr);

    double toggle() const { return toggle_; }
    void setToggle(double v);
    double press() const { return press_; }
    void setPress(double v);
    double position() const { return position_; }
    void setPosition(double v);
    bool rightToLeft() const { return rightToLeft_; }
    void setRightToLeft(bool v);
    QColor trackOff() const { return trackOff_; }
    void setTrackOff(const QColor &c);
    QColor trackOn() const { return trackOn_; }
    void setTrackOn(const QColor &c);
    QColor thumbOff() const { return thumbOff_; }
    void setThumbOff(const QColor &c);
    QColor thumbOn() const { return thumbOn_; }
    void setThumbOn(const QColor &c);
    bool pressLightens() const { return pressLightens_; }
    void setPressLightens(bool v);
    bool lens() const { return lens_; }
    void setLens(bool v);
    QColor shadowColor() const { return shadowColor_; }
    void setShadowColor(const QColor &c);
    QList<glass::BoxShadow> pressShadows() const;
    // The thumb's own colour as drawn.
    QColor thumbColor() const;

    // The track centred in the item, and the thumb on it.
    QRectF trackRect() const;
    QRectF thumbRect() const;
    // The thumb for a track, from the three values.
    static QRectF thumbIn(const QRectF &track, double toggle, double press, double position, bool rightToLeft);

signals:
    void changed();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void touch();

    double toggle_ = 0;
    double press_ = 0;
    double position_ = 0;
    bool rightToLeft_ = false;
    bool pressLightens_ = true;
    QColor trackOff_ = Qt::lightGray;
    QColor trackOn_ = Qt::blue;
    QColor thumbOff_ = Qt::gray;
    QColor thumbOn_ = Qt::white;
    QColor shadowColor_ = Qt::black;
    bool lens_ = false;
};

} // namespace veltrin::controls
