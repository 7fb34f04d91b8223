import QtQuick
import Veltrin.Glass

// The background of sheets: frosted with glass (no shadows), opaque
// otherwise; clipped only when it has a radius.
FrostedSurface {
    shadows: []
    clipContent: radius > 0
}
