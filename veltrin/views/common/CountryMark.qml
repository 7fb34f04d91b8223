import QtQuick
import Veltrin.Views.Common

// A country's flag as a small square badge of side `size` (14 in rows,
// 28 in avatars), cut anti-aliased to a rounded superellipse with corners
// of size / 4.
FlagPicture {
    id: mark

    property real size: 14

    width: size
    height: size
    radius: size / 4
    Accessible.role: Accessible.Graphic
    Accessible.name: code.toUpperCase()
    Accessible.ignored: !visible
}
