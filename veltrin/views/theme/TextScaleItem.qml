import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Controls
import Veltrin.Views.Theme

// Text scaling: follow the system's text size or take one of the user's
// own (80 % to 140 % in 5 % steps), with a sample at the shown size. A drag
// shows its value and stores nothing until it ends; then the one value is
// written.
Column {
    id: item

    // The drag's value while one is in progress, else undefined.
    property var dragValue: undefined
    readonly property bool enabledScale: stored.value !== null && stored.value !== undefined && stored.value.enable === true
    readonly property real storedScale: stored.value !== null && stored.value !== undefined ? stored.value.scale : 1
    // The interface's own factor is the system's while following it.
    readonly property real shownScale: rules.displayedTextScale(dragValue, enabledScale, storedScale, Theme.textScale)
    readonly property string percentText: rules.textScalePercent(shownScale)

    width: parent ? parent.width : 360

    function update(enable, scale) {
        item.dragValue = undefined;
        writer.run(["themeSetting", "textScale", {
                        "enable": enable,
                        "scale": scale
                    }]);
    }

    ThemeRules {
        id: rules
    }
    CellValue {
        id: stored
        cell: "themeSetting"
        field: "textScale"
    }
    Command {
        id: writer
        name: "settings.write"
    }

    InfoHeader {
        width: item.width
        label: L10n.tr("textScale")
        glyph: "textSize"
        TonalIconButton {
            objectName: "textScaleReset"
            visible: item.enabledScale && item.storedScale !== rules.neutralTextScale
            glyph: "refresh"
            name: L10n.tr("reset")
            activated: function () { item.update(item.enabledScale, rules.neutralTextScale); }
        }
    }
    Column {
        x: 16
        topPadding: 8
        width: item.width - 32
        spacing: 8

        SegmentedControl {
            objectName: "textScaleMode"
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width
            segments: [{
                    "value": false,
                    "label": L10n.tr("followSystem")
                }, {
                    "value": true,
                    "label": L10n.tr("custom")
                }]
            selected: item.enabledScale
            onPicked: value => item.update(value, item.storedScale)
        }
        Rectangle {
            id: card
            width: parent.width
            height: body.height + 24
            radius: 20
            color: Theme.surfaceColor(SurfaceScope.raisedLevel)

            Column {
                id: body
                x: 16
                y: 16
                width: card.width - 32

                Item {
                    id: sampleRow
                    width: body.width
                    height: Math.max(sample.height * sample.factor, badge.height)
                    Behavior on height {
                        NumberAnimation {
                            duration: Motion.reduced ? 0 : 200
                            easing.type: Easing.OutCubic
                        }
                    }
                    // The sample at the shown factor in place of the
                    // interface's own, grown from the top left.
                    Column {
                        id: sample
                        objectName: "textScaleSample"
                        property real factor: item.shownScale / Math.max(0.01, Theme.textScale)
                        Behavior on factor {
                            NumberAnimation {
                                duration: Motion.reduced ? 0 : 200
                                easing.type: Easing.OutCubic
                            }
                        }
                        width: (sampleRow.width - badge.width - 12) / factor
                        spacing: 4
                        transform: Scale {
                            xScale: sample.factor
                            yScale: sample.factor
                        }
                        Text {
                            text: "Aa"
                            AppText.style: AppText.Title3
                            color: Theme.onSurface
                            Accessible.ignored: true
                        }
                        Text {
                            width: sample.width
                            text: L10n.tr("textScalePreview")
                            AppText.style: AppText.Subheadline
                            color: Theme.onSurfaceVariant
                            wrapMode: Text.Wrap
                            Accessible.ignored: true
                        }
                    }
                    Rectangle {
                        id: badge
                        anchors.right: parent.right
                        width: percent.implicitWidth + 20
                        height: percent.implicitHeight + 8
                        radius: height / 2
                        color: Theme.surfaceColor(SurfaceScope.raisedLevel + 1)
                        Text {
                            id: percent
                            objectName: "textScalePercent"
                            anchors.centerIn: parent
                            text: item.percentText
                            AppText.style: AppText.Subheadline
                            AppText.emphasized: true
                            color: Theme.onSurfaceVariant
                            Accessible.ignored: true
                        }
                    }
                }
                Item {
                    width: 1
                    height: 8
                }
                Row {
                    width: body.width
                    spacing: 12
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "A"
                        font.pixelSize: 13
                        color: Theme.onSurfaceVariant
                        Accessible.ignored: true
                    }
                    AppSlider {
                        id: slider
                        objectName: "textScaleSlider"
                        anchors.verticalCenter: parent.verticalCenter
                        width: body.width - 2 * 12 - 40
                        name: L10n.tr("textScale")
                        from: rules.lowestTextScale
                        to: rules.highestTextScale
                        divisions: rules.textScaleDivisions
                        value: Math.max(from, Math.min(to, item.shownScale))
                        labelOf: v => rules.textScalePercent(v)
                        enabled: item.enabledScale
                        onMoved: v => item.dragValue = rules.snappedTextScale(v)
                        onMoveEnded: v => item.update(item.enabledScale, rules.snappedTextScale(v))
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "A"
                        font.pixelSize: 22
                        color: Theme.onSurfaceVariant
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
