#pragma once

// The rims of the alert card and of popup menus for the theme's
// brightness, for QML (singleton `AlertLooks`): the rim values are the
// glass area's own.

#include "veltrin/glass/rim_light.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace veltrin::overlays {

class AlertLooks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE veltrin::glass::LiquidGlassRim rim(bool dark) const { return glass::LiquidGlassRim::alert(dark); }
    Q_INVOKABLE veltrin::glass::LiquidGlassRim menuRim(bool dark) const { return glass::LiquidGlassRim::menu(dark); }
};

} // namespace veltrin::overlays
