import QtQuick
import Veltrin.Views.Dashboard

// Segments that touch (3 apart, equal widths over the whole width); the
// segment pressed last is drawn over its neighbours.
DashboardRaisedRow {
    id: group

    gap: 3
    implicitWidth: 200
    rightToLeft: LayoutMirroring.enabled
}
