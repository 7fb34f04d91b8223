import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Views.Connection
import Veltrin.Views.Common

// One connection as a card (pages narrower than the table): the age and
// network with the speeds and the block button over the body: title and
// destination, the route (rule, then the chain from the first group to the
// final proxy), process and source, the destination's ASN. A tap opens the
// detail; chips hand their text to `keyword`.
TrackerRecord {
    id: card

    readonly property string titleText: ConnectionTexts.title(metadata)
    readonly property int raisedLevel: SurfaceScope.raisedLevel
    readonly property var route: (chains || []).slice().reverse()
    readonly property string sourceLine: [ConnectionTexts.process(metadata), ConnectionTexts.endpoint(metadata.sourceIP || "", metadata.sourcePort || "")].filter(part => part.length > 0).join("  ·  ")

    objectName: "card_" + recordId
    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: body.implicitHeight + 22
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: titleText
    Accessible.onPressAction: card.call(card.opened, card.recordId)
    Accessible.ignored: !visible
    Keys.onReturnPressed: card.call(card.opened, card.recordId)

    SuperellipseShape {
        id: fill
        x: 16
        width: card.width - 32
        height: card.height
        radius: 24
        color: (Theme.surface, Theme.surfaceColor(card.raisedLevel))
    }
    Rectangle {
        anchors.fill: fill
        radius: 24
        color: Theme.onSurface
        opacity: tap.pressed ? 0.1 : hover.hovered ? 0.04 : 0
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        id: tap
        onTapped: card.call(card.opened, card.recordId)
    }

    Column {
        id: body
        x: 32
        y: 10
        width: card.width - 64
        spacing: 6
        SurfaceScope.level: card.raisedLevel

        // The header: age and network; speeds and the action at the end.
        Item {
            width: parent.width
            height: Math.max(labels.height, trailing.height)
            Row {
                id: labels
                spacing: 8
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: ConnectionTexts.duration(card.start, card.readAt)
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                    AppText.style: AppText.Caption1
                }
                NetworkLabel {
                    network: card.metadata.network || ""
                }
            }
            Row {
                id: trailing
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "↑ " + ConnectionTexts.traffic(card.uploadSpeed || 0, true)
                    textFormat: Text.PlainText
                    color: (card.uploadSpeed || 0) < 1 ? Theme.onSurfaceVariant : (Theme.surface, Theme.role("tertiary"))
                    AppText.style: AppText.Caption1
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    leftPadding: 8
                    text: "↓ " + ConnectionTexts.traffic(card.downloadSpeed || 0, true)
                    textFormat: Text.PlainText
                    color: (card.downloadSpeed || 0) < 1 ? Theme.onSurfaceVariant : Theme.primary
                    AppText.style: AppText.Caption1
                }
                BlockConnectionButton {
                    visible: typeof card.block === "function"
                    objectName: "block_" + card.recordId
                    anchors.verticalCenter: parent.verticalCenter
                    activated: function () {
                        card.call(card.block, card.recordId);
                    }
                }
            }
        }

        // Title line: the avatar (the destination's flag, which hands its
        // country to `keyword`, else the title's letter), the endpoint and
        // the destination IP.
        Row {
            spacing: 10
            width: parent.width
            CountryMark {
                objectName: "avatarMark"
                visible: card.country.length > 0
                size: 28
                code: card.country
                Accessible.role: Accessible.Button
                Accessible.onPressAction: card.call(card.keyword, card.country.toUpperCase())
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: card.call(card.keyword, card.country.toUpperCase())
                }
            }
            Item {
                visible: card.country.length === 0
                width: 28
                height: 28
                SuperellipseShape {
                    anchors.fill: parent
                    radius: 7
                    color: (Theme.surface, Theme.role("secondaryContainer"))
                }
                Text {
                    anchors.centerIn: parent
                    text: card.titleText.trim().length > 0 ? card.titleText.trim().charAt(0).toUpperCase() : "?"
                    textFormat: Text.PlainText
                    color: (Theme.surface, Theme.role("onSecondaryContainer"))
                    AppText.style: AppText.Caption1
                    AppText.emphasized: true
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 38
                text: ConnectionTexts.endpoint(card.titleText, card.metadata.destinationPort || "") + (card.metadata.host && card.metadata.destinationIP ? "  " + card.metadata.destinationIP : "")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.onSurface
                AppText.style: AppText.Subheadline
                AppText.emphasized: true
            }
        }

        // The route: the rule, then each chain name with an arrow before it.
        Flow {
            width: parent.width
            spacing: 6
            TonalChip {
                visible: card.rule.length > 0
                label: card.rule
                tapped: function () {
                    card.call(card.keyword, card.rule);
                }
            }
            Repeater {
                model: card.route
                // Delegates reach the view around them (6.4 lints them unbound).
                // qmllint disable unqualified
                delegate: Row {
                    id: hop
                    required property int index
                    required property string modelData
                    spacing: 6
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: hop.index > 0 || card.rule.length > 0
                        text: "→"
                        textFormat: Text.PlainText
                        color: Theme.onSurfaceVariant
                        AppText.style: AppText.Footnote
                        AppText.monospaced: true
                    }
                    OutboundChip {
                        name: hop.modelData
                        toned: hop.index === card.route.length - 1
                        tapped: function () {
                            card.call(card.keyword, hop.modelData);
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }

        Text {
            visible: card.sourceLine.length > 0
            width: parent.width
            text: card.sourceLine
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.onSurfaceVariant
            AppText.style: AppText.Footnote
        }
        Text {
            visible: (card.metadata.destinationIPASN || "").length > 0
            width: parent.width
            text: card.metadata.destinationIPASN || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.onSurfaceVariant
            AppText.style: AppText.Footnote
        }
    }
}
