#pragma once

// The alert card's rim for the theme's brightness, for QML (singleton
// `AlertLooks`): the rim values are the glass area's own.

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
};

} // namespace veltrin::overlays
