import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls

// A section's header: the title (headline, on-surface-variant, two lines
// at most), then an optional trailing view and the actions (`{ glyph,
// name, activated, loading }`): the first two of two or more in one tonal
// group, every other a springy button of its own. The padding is the list
// header padding (16, 24, 16, 8 times the adaptive scale, at most 1) with
// the section button's overhang taken off (top at least 0, bottom at
// least 6), so a title beside buttons stands where a bare title stands;
// the content is at least a section button high.
Item {
    id: header

    property string title
    property Component trailing: null
    property var actions: []
    readonly property real scale: Math.min(1, 1 + (Theme.textScale - 1) * 0.5)
    readonly property real buttonExtent: TonalButtonTheme.extentFor(TonalButtonTheme.Section)
    readonly property real overhang: (buttonExtent - lineProbe.implicitHeight) / 2
    readonly property real topPadding: Math.max(0, 24 * scale - overhang)
    readonly property real bottomPadding: Math.max(6, 8 * scale - overhang)
    readonly property var actionList: actions === null || actions === undefined ? [] : actions

    function isEnabled(action) {
        return action && !action.loading && typeof action.activated === "function";
    }

    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: topPadding + content.height + bottomPadding

    // One headline line: the height the padding is reckoned from.
    Text {
        id: lineProbe
        visible: false
        text: "X"
        textFormat: Text.PlainText
        AppText.style: AppText.Headline
    }

    Item {
        id: content
        x: 16 * header.scale
        y: header.topPadding
        width: header.width - 32 * header.scale
        height: Math.max(header.buttonExtent, titleText.implicitHeight, trailingView.height, actionsRow.height)

        Text {
            id: titleText
            objectName: "headerTitle"
            width: Math.max(0, content.width - (trailingView.width > 0 ? trailingView.width + 12 : 0) - (actionsRow.width > 0 ? actionsRow.width + 12 : 0))
            anchors.verticalCenter: parent.verticalCenter
            text: header.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 2
            wrapMode: Text.Wrap
            color: Theme.onSurfaceVariant
            AppText.style: AppText.Headline
        }
        Loader {
            id: trailingView
            x: titleText.width + 12
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: header.trailing
            active: header.trailing !== null
            width: active ? implicitWidth : 0
        }
        Row {
            id: actionsRow
            objectName: "headerActions"
            x: content.width - width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            TonalButtonTheme.size: TonalButtonTheme.Section
            TonalButtonTheme.glass: false
            TonalButtonGroup {
                objectName: "headerGroup"
                visible: header.actionList.length >= 2
                Repeater {
                    model: header.actionList.length >= 2 ? header.actionList.slice(0, 2).map(a => ({ action: a, header: header })) : []
                    delegate: TonalIconButton {
                        required property var modelData
                        glyph: modelData.action.glyph
                        name: modelData.action.name
                        activated: modelData.header.isEnabled(modelData.action) ? modelData.action.activated : null
                    }
                }
            }
            Repeater {
                model: (header.actionList.length >= 2 ? header.actionList.slice(2) : header.actionList).map(a => ({ action: a, header: header }))
                delegate: ElasticPress {
                    id: single
                    required property var modelData
                    objectName: "headerAction"
                    pressEnabled: modelData.header.isEnabled(modelData.action)
                    pullFromEdges: false
                    grow: 16
                    implicitWidth: icon.implicitWidth
                    implicitHeight: icon.implicitHeight
                    TonalIconButton {
                        id: icon
                        glyph: single.modelData.action.glyph
                        name: single.modelData.action.name
                        activated: single.modelData.header.isEnabled(single.modelData.action) ? single.modelData.action.activated : null
                    }
                }
            }
        }
    }
}
