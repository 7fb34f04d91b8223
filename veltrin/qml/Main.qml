import QtQuick
import QtQuick.Window

// The main window. Its screens arrive with the views.
Window {
    id: root
    width: 1100
    height: 720
    minimumWidth: 640
    minimumHeight: 480
    visible: true
    title: "Orbelith"
    color: "#f5f6f8"
}
