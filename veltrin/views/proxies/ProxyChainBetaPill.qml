import QtQuick
import Veltrin.Ui

// "Beta" in a small pill.
Rectangle {
    implicitWidth: label.implicitWidth + 14
    implicitHeight: label.implicitHeight + 4
    radius: height / 2
    color: Theme.primaryContainer

    Text {
        id: label
        anchors.centerIn: parent
        text: L10n.tr("beta")
        color: Theme.onPrimaryContainer
        AppText.style: AppText.Caption1
    }
}
