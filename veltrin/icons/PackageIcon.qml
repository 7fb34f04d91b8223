import QtQuick

// The avatar of a connection's process. The desktop has no source of
// package icons: an empty square of `side`.
Item {
    property string packageName
    property real side: 28

    implicitWidth: side
    implicitHeight: side
}
