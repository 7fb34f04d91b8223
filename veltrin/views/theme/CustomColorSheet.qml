import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Scaffold
import Veltrin.Views.Theme

// "Custom color": a colour typed as hex digits or picked from the palette,
// both on the sheet's own colour, which nothing stores. The check mark
// closes the sheet; the chosen colour (32-bit ARGB) is told through
// `confirmed` only once the sheet is gone, so the opener acts on a settled
// screen. Closing it any other way tells nothing.
CommonScaffold {
    id: sheet

    property color initial
    property color current: initial
    property bool confirming: false

    signal confirmed(double argb)

    objectName: "customColorSheet"
    title: L10n.tr("customColor")
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible
    confirmation: ({
            "glyph": "check",
            "tooltip": L10n.tr("confirm"),
            "onPressed": () => {
                sheet.confirming = true;
                BaseNavigator.pop(sheet);
            }
        })
    Component.onDestruction: {
        if (sheet.confirming)
            sheet.confirmed(rules.argbOf(sheet.current));
    }

    PaletteRules {
        id: rules
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: body.y + body.height + BuildContextExtension.bottomInset(scroller) + 20
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            x: 16
            y: BuildContextExtension.contentTopPadding(body)
            width: scroller.width - 32
            spacing: 16

            SuperellipseShape {
                id: preview
                readonly property int raised: SurfaceScope.raisedLevel
                width: body.width
                height: hex.height + 24
                radius: 24
                color: Theme.surfaceColor(raised)
                HexColorField {
                    id: hex
                    objectName: "hexField"
                    x: 12
                    y: 12
                    width: preview.width - 24
                    color: sheet.current
                    SurfaceScope.level: preview.raised
                    onEntered: value => sheet.current = value
                }
            }
            ColorPalette {
                objectName: "palette"
                width: body.width
                color: sheet.current
                onPicked: value => sheet.current = value
            }
        }
    }
}
