#pragma once

#include "veltrin/common/enum_support.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace veltrin {

// The system title bar with its buttons, or none (the application draws
// its own header).
VELTRIN_ENUM(TitleBarStyle, normal, hidden)

// The native window events, in listener order. Wire names differ where
// they are hyphenated ("geometry-changed").
VELTRIN_ENUM(WindowEvent, close, focus, blur, show, hide, maximize, unmaximize, minimize, restore, geometryChanged,
             enterFullScreen, leaveFullScreen, shouldTerminate, activate, zoom)

// The exact wire name lookup, in enumeration order; nothing for an unknown
// name (no case folding, no other spelling).
std::optional<WindowEvent> windowEventFromWireName(const QString &name);
QString windowEventWireName(WindowEvent event);

// One display as the screen-geometry service reports it, in logical pixels.
struct Display {
    QSizeF size;
    std::optional<QPointF> visiblePosition;
    std::optional<QSizeF> visibleSize;
    std::optional<double> scaleFactor;
};

// The screen-geometry platform interface: the primary display, all
// displays and the pointer position. Any query may fail (throws).
class ScreenGeometry {
public:
    virtual ~ScreenGeometry() = default;
    virtual Display primaryDisplay() = 0;
    virtual QList<Display> allDisplays() = 0;
    virtual QPointF cursorScreenPoint() = 0;
};

// The service in use: installed by the native half (or a test); without
// one every query fails.
ScreenGeometry &screenGeometry();
void setScreenGeometry(ScreenGeometry *geometry);

} // namespace veltrin
