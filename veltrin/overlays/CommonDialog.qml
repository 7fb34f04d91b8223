import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Glass
import Veltrin.Navigation
import Veltrin.Overlays

// The application's alert dialog, the content of an alert route
// (`BaseNavigator.showFloatingDialog`): the scrim veiling the glass behind
// it (a tap dismisses when the route allows), the card popping in from
// 1.2 times its size, a glass card with its rim (an opaque one with glass
// off), the title, a body that scrolls when longer than the window, and
// the actions side by side or stacked. The actions pop the route. The
// last action is styled as the primary one (an AlertAction's `primary`),
// or as the destructive one when `destructive`. A press swells the card
// by up to 4 px and a drag beyond its edges pulls it a little.
Item {
    id: dialog

    property var route: null
    property string title
    property bool form: false
    property bool stackActions: false
    property bool destructive: false
    // A control beside the title (a select-all switch), or none.
    property Item titleTrailing: null
    default property alias body: bodyColumn.data
    property alias actions: actionRow.data
    // The reading direction of the actions (the first at the start).
    property bool rightToLeft: false

    readonly property real popIn: route ? route.popIn : 1
    readonly property bool glass: LiquidGlassScope.of
    readonly property real side: form ? 16 : 30
    readonly property color scrim: Theme.alertScrim

    anchors.fill: parent

    function styleActions() {
        const children = actionRow.children;
        for (let i = 0; i < children.length; ++i) {
            const child = children[i];
            if (!("primary" in child) || !("destructive" in child))
                continue;
            const last = i === children.length - 1;
            child.primary = last && !dialog.destructive;
            child.destructive = last && dialog.destructive;
        }
    }

    onDestructiveChanged: styleActions()
    onTitleTrailingChanged: placeTrailing()

    // The title and the control go into the centred layout in a form (it
    // places them, the title first), else side by side in the title line.
    function placeTitle() {
        const line = dialog.form ? centeredTitle : titleLine;
        titleText.parent = line;
        trailingBox.parent = line;
    }
    onFormChanged: placeTitle()

    function placeTrailing() {
        if (titleTrailing) {
            titleTrailing.parent = trailingBox;
            titleTrailing.anchors.fill = trailingBox;
        }
    }
    Component.onCompleted: {
        styleActions();
        placeTitle();
        placeTrailing();
    }

    LiquidGlassVeil {
        anchors.fill: parent
        color: Qt.rgba(dialog.scrim.r, dialog.scrim.g, dialog.scrim.b, dialog.scrim.a * dialog.popIn)

        // For a screen reader: the button that dismisses the dialog.
        MouseArea {
            anchors.fill: parent
            Accessible.role: Accessible.Button
            Accessible.name: UiLocalizations.close
            Accessible.onPressAction: {
                if (dialog.route)
                    dialog.route.dismiss();
            }
            onClicked: {
                if (dialog.route)
                    dialog.route.dismiss();
            }
        }

        LiquidGlassFade {
            anchors.fill: parent
            value: dialog.popIn

            Item {
                id: card
                objectName: "dialogCard"
                anchors.centerIn: parent
                width: Math.min(348, dialog.width - 2 * 16)
                height: Math.min(frame.implicitHeight, dialog.height - 2 * 16)
                scale: dialog.route ? dialog.route.scale : 1

                // Taps on the card never reach the scrim.
                // Holds presses on the card from the scrim; no action.
                MouseArea {
                    anchors.fill: parent
                    Accessible.ignored: true
                }

                ElasticPress {
                    id: press
                    anchors.fill: parent
                    pressEnabled: true
                    pullFromEdges: true
                    grow: 4
                    maxPull: 3

                    SurfaceShadow {
                        anchors.fill: parent
                        visible: !dialog.glass
                        radius: 34
                        shadows: LiquidGlassStyles.menuShadows
                    }

                    SuperellipseShape {
                        id: opaqueCard
                        anchors.fill: parent
                        visible: !dialog.glass
                        radius: 34
                        color: Theme.components.dialogBackground
                    }

                    LiquidGlass {
                        id: glassCard
                        anchors.fill: parent
                        visible: dialog.glass
                        radius: 34
                        style: LiquidGlassStyles.alert
                        rim: AlertLooks.rim(Theme.dark)
                        shadows: LiquidGlassStyles.menuShadows
                    }

                    // On the glass the content stands inside the pane.
                    Column {
                        id: frame
                        parent: dialog.glass ? glassCard.contentItem : opaqueCard
                        width: card.width
                        topPadding: 21

                        // The title, with the control beside it when there
                        // is one: centred on the full width in a form (the
                        // control's width kept free on both sides), else
                        // taking the width the control leaves.
                        Item {
                            id: titleLine
                            x: 30
                            width: frame.width - 60
                            height: dialog.form ? centeredTitle.implicitHeight
                                                : Math.max(titleText.implicitHeight, trailingBox.implicitHeight)

                            CenteredTitle {
                                id: centeredTitle
                                width: titleLine.width
                                visible: dialog.form
                                rightToLeft: dialog.rightToLeft
                            }
                        }

                        Item {
                            id: titleParts
                            visible: false

                            Text {
                                id: titleText
                                objectName: "dialogTitle"
                                width: titleLine.width - trailingBox.implicitWidth
                                y: (titleLine.height - height) / 2
                                text: dialog.title
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                horizontalAlignment: dialog.form ? Text.AlignHCenter : Text.AlignLeft
                                color: Theme.onSurface
                                AppText.style: dialog.form ? AppText.Body : AppText.Headline
                                Accessible.role: Accessible.Heading
                                Accessible.name: text
                                Accessible.ignored: !visible
                            }
                            Item {
                                id: trailingBox
                                x: titleLine.width - implicitWidth
                                y: (titleLine.height - implicitHeight) / 2
                                visible: dialog.titleTrailing !== null
                                implicitWidth: dialog.titleTrailing ? dialog.titleTrailing.implicitWidth : 0
                                implicitHeight: dialog.titleTrailing ? dialog.titleTrailing.implicitHeight : 0
                            }
                        }

                        Flickable {
                            id: scroller
                            width: frame.width
                            height: Math.min(bodyColumn.implicitHeight,
                                             Math.max(0, dialog.height - 2 * 16 - 21 - actionArea.height - 40))
                            contentHeight: bodyColumn.implicitHeight
                            clip: true
                            interactive: contentHeight > height
                            boundsBehavior: Flickable.StopAtBounds

                            Column {
                                id: bodyColumn
                                x: dialog.side
                                width: scroller.width - 2 * dialog.side
                                topPadding: dialog.form ? 16 : 6
                                bottomPadding: 20
                                // The body's text fields: filled, radius 24,
                                // padding 10 by 12, the glass fill on glass.
                            }
                        }

                        Item {
                            id: actionArea
                            width: frame.width
                            height: actionRow.implicitHeight > 0 ? actionRow.implicitHeight + 16 : 0

                            AlertActions {
                                id: actionRow
                                x: 16
                                width: actionArea.width - 32
                                stacked: dialog.stackActions
                                rightToLeft: dialog.rightToLeft
                                onChildrenChanged: dialog.styleActions()
                            }
                        }
                    }
                }
            }
        }
    }
}
