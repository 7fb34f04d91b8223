import QtQuick
import Veltrin.Ui
import Veltrin.Controls

// One DNS query as a card: its time and type chip with the delay at the
// end, the domain, the summary (in the error colour when the lookup
// failed), then the result tags (a tap filters by one) and the upstream.
// A tap opens the detail.
Item {
    id: item

    required property var entry
    property var keyword: null
    property var opened: null
    readonly property int raisedLevel: SurfaceScope.raisedLevel
    readonly property color delayColor: entry.delayTone === "error" ? Theme.error : entry.delayTone === "warning" ? Theme.warning : Theme.success

    function call(handler, value) {
        if (typeof handler !== "function")
            return;
        const run = handler;
        run(value);
    }

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: body.implicitHeight + 22
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: entry.domain
    Accessible.onPressAction: item.call(item.opened, item.entry)
    Accessible.ignored: !visible
    Keys.onReturnPressed: item.call(item.opened, item.entry)

    SuperellipseShape {
        id: fill
        x: 16
        width: item.width - 32
        height: item.height
        radius: 24
        color: (Theme.surface, Theme.surfaceColor(item.raisedLevel))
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
        onTapped: item.call(item.opened, item.entry)
    }

    Column {
        id: body
        x: 32
        y: 10
        width: item.width - 64
        spacing: 4
        SurfaceScope.level: item.raisedLevel

        Item {
            width: parent.width
            height: Math.max(head.height, delay.height)
            Row {
                id: head
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: item.entry.time
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                    AppText.style: AppText.Caption1
                }
                DnsTypeChip {
                    anchors.verticalCenter: parent.verticalCenter
                    type: item.entry.type
                    kind: item.entry.typeKind
                    tapped: function () {
                        item.call(item.keyword, item.entry.type);
                    }
                }
            }
            Text {
                id: delay
                objectName: "dnsDelay"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: item.entry.delay + " ms"
                textFormat: Text.PlainText
                color: item.delayColor
                AppText.style: AppText.Caption1
                AppText.emphasized: true
            }
        }
        Row {
            width: parent.width
            spacing: 10
            Item {
                width: 28
                height: 28
                SuperellipseShape {
                    anchors.fill: parent
                    radius: 7
                    color: (Theme.surface, Theme.role("secondaryContainer"))
                }
                Text {
                    anchors.centerIn: parent
                    text: item.entry.domain.length > 0 ? item.entry.domain.charAt(0).toUpperCase() : "?"
                    textFormat: Text.PlainText
                    color: (Theme.surface, Theme.role("onSecondaryContainer"))
                    AppText.style: AppText.Caption1
                    AppText.emphasized: true
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 38
                text: item.entry.domain
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 10
                color: Theme.onSurface
                AppText.style: AppText.Subheadline
                AppText.emphasized: true
            }
        }
        Text {
            visible: item.entry.summary.length > 0
            width: parent.width
            text: item.entry.summary
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: item.entry.failed ? Theme.error : Theme.onSurfaceVariant
            AppText.style: AppText.Footnote
        }
        Flow {
            width: parent.width
            spacing: 6
            Repeater {
                model: item.entry.resultTags
                // qmllint disable unqualified
                delegate: TonalChip {
                    required property string modelData
                    label: modelData
                    backgroundColor: modelData === item.entry.failureRcode ? Theme.role("errorContainer") : (Theme.surface, Theme.surfaceColor(surfaceLevel))
                    foregroundColor: modelData === item.entry.failureRcode ? Theme.role("onErrorContainer") : Theme.onSurfaceVariant
                    tapped: function () {
                        item.call(item.keyword, modelData);
                    }
                }
                // qmllint enable unqualified
            }
            Text {
                visible: item.entry.upstream.length > 0
                height: 24
                verticalAlignment: Text.AlignVCenter
                text: item.entry.upstream
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                AppText.style: AppText.Footnote
            }
        }
    }
}
