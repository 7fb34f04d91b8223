import QtQuick
import Veltrin.Ui
import Veltrin.Kit

// The path of a chain from left to right: the device, a connector and a
// rounded label per hop (its name, "…" while empty; picked ones in the
// primary colour) with the hop's place under it, then the internet. The
// labels share the row's width; the "Beta" mark stands above on the right.
Item {
    // (Delegates and inline components read the ids around them.)
    // qmllint disable unqualified
    id: path

    property var hops: []
    readonly property real endWidth: 56
    readonly property real connector: 10
    readonly property real labelWidth: hops.length > 0 ? Math.max(24, (width - 2 * endWidth - (hops.length + 1) * connector) / hops.length) : 0

    implicitHeight: column.implicitHeight + 16
    Accessible.role: Accessible.StaticText
    Accessible.name: {
        const names = [L10n.tr("proxyChainDevice")];
        for (const slot of path.hops)
            names.push(slot.label + " " + (slot.name.length > 0 ? slot.name : "…"));
        names.push(L10n.tr("proxyChainInternet"));
        return names.join(", ");
    }

    Column {
        id: column
        y: 8
        width: path.width
        spacing: 6

        ProxyChainBetaPill {
            anchors.right: parent.right
        }

        Row {
            id: line
            height: 52

            component End: Column {
                required property string label
                width: path.endWidth
                spacing: 4
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 22
                    height: 22
                    radius: 11
                    color: Theme.outline
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: parent.label
                    color: Theme.onSurfaceVariant
                    AppText.style: AppText.Caption2
                }
            }
            component Connector: Rectangle {
                y: 10
                width: path.connector
                height: 2
                color: Theme.outline
            }

            End {
                label: L10n.tr("proxyChainDevice")
            }
            Repeater {
                model: path.hops

                Row {
                    id: hop
                    required property var modelData
                    readonly property bool picked: modelData.name.length > 0

                    Connector {}
                    Column {
                        width: path.labelWidth
                        spacing: 4
                        Rectangle {
                            width: parent.width
                            height: 22
                            radius: 8
                            color: hop.picked ? Theme.primaryContainer : Theme.surfaceColor(2)
                            Text {
                                anchors.fill: parent
                                anchors.leftMargin: 6
                                anchors.rightMargin: 6
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                elide: Text.ElideRight
                                text: hop.picked ? hop.modelData.name : "…"
                                color: hop.picked ? Theme.onPrimaryContainer : Theme.onSurfaceVariant
                                AppText.style: AppText.Caption1
                            }
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            text: hop.modelData.label
                            color: Theme.onSurfaceVariant
                            AppText.style: AppText.Caption2
                        }
                    }
                }
            }
            Connector {}
            End {
                label: L10n.tr("proxyChainInternet")
            }
        }
    }
    // qmllint enable unqualified
}
