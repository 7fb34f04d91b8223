import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Bind
import Veltrin.Sheets
import Veltrin.Views.Dashboard

// The current profile: its name, the provider's web page and support
// links, a one-tap update of a subscription, a switch to the profiles page
// when there are others, and the plan figures (time and traffic left, the
// usage bar, the provider's offers). Without a profile it reads "Add
// profile" and a tap leads to the profiles page. Texts from the provider
// are plain.
DashboardCard {
    id: card

    readonly property int density: DashboardDensityScope.density
    readonly property bool mobile: density === DashboardDensityScope.Mobile
    readonly property int figureSlot: mobile ? AppText.Title3 : density === DashboardDensityScope.Compact ? AppText.Callout : AppText.Headline
    readonly property int labelSlot: density === DashboardDensityScope.Compact ? AppText.Callout : AppText.Headline
    readonly property real gap: mobile ? 8 : 6

    objectName: "profilesCard"
    semanticLabel: L10n.tr("profile")
    // On a phone the card opens the current profile's details (a custom
    // profile's editor is not offered here); without a profile the card
    // leads to the profiles page at any density.
    tapped: !plan.hasProfile ? () => toProfiles.run(["profiles"])
                             : mobile && !plan.custom ? () => Sheets.showSheet(card, detailSheet, {}) : null

    ProfilePlan {
        id: plan
    }
    Component {
        id: detailSheet
        ProfileDetailSheet {}
    }
    CellValue {
        id: updating
        cell: "isUpdating"
        argument: plan.updatingKey
    }
    Command {
        id: toProfiles
        name: "navigation.toPage"
    }
    Command {
        id: open
        name: "dialogs.openUrl"
    }

    Column {
        width: parent.width

        DashboardCardHeader {
            id: header
            width: parent.width
            glyph: "navProfiles"
            title: L10n.tr("profile")
            trailing: [
                DashboardIconButton {
                    objectName: "profileWebsite"
                    visible: plan.webPageUrl !== ""
                    glyph: "globe"
                    tooltip: L10n.tr("website")
                    size: 22
                    activated: () => open.run([plan.webPageUrl])
                },
                DashboardIconButton {
                    objectName: "profileSupport"
                    visible: plan.supportUrl !== ""
                    glyph: "info"
                    tooltip: L10n.tr("support")
                    size: 22
                    activated: () => open.run([plan.supportUrl])
                },
                Item {
                    visible: plan.subscription
                    width: 32
                    height: 32
                    // Made only while it turns: a ring keeps the clock going.
                    Loader {
                        active: updating.value === true
                        anchors.centerIn: parent
                        sourceComponent: LoadingRing {
                            width: 18
                            height: 18
                        }
                    }
                    DashboardIconButton {
                        objectName: "profileSync"
                        visible: updating.value !== true
                        anchors.centerIn: parent
                        glyph: plan.done ? "check" : "refresh"
                        color: plan.done ? DashboardStyle.onSuccessContainer : DashboardStyle.muted
                        tooltip: L10n.tr("update")
                        size: 22
                        activated: () => plan.sync()
                    }
                }
            ]
        }
        Item {
            width: 1
            height: card.mobile ? 12 : 10
        }
        Row {
            width: parent.width
            spacing: 8
            Text {
                objectName: "profileName"
                width: parent.width - (switchButton.visible ? switchButton.width + 8 : 0)
                anchors.verticalCenter: parent.verticalCenter
                text: plan.hasProfile ? plan.label : L10n.tr("addProfile")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.onSurface
                AppText.style: card.labelSlot
                AppText.emphasized: true
            }
            DashboardIconButton {
                id: switchButton
                objectName: "switchProfile"
                visible: plan.hasProfile && plan.several
                anchors.verticalCenter: parent.verticalCenter
                glyph: "swap"
                tooltip: L10n.tr("switchProfile")
                size: 18
                activated: () => toProfiles.run(["profiles"])
            }
        }
        Item {
            width: 1
            height: card.mobile ? 14 : 10
            visible: figures.visible
        }
        Column {
            id: figures
            objectName: "planFigures"
            visible: plan.hasProfile && plan.hasFigures
            width: parent.width
            spacing: card.gap

            Row {
                visible: plan.hasExpiryOrUsage
                width: parent.width
                spacing: 12
                Column {
                    width: (parent.width - 12) / 2
                    DashboardFitText {
                        objectName: "timeFigure"
                        width: parent.width
                        text: plan.timeFigure
                        style: card.figureSlot
                        emphasized: true
                        color: plan.timeWarning ? DashboardStyle.warning : Theme.onSurface
                    }
                    Text {
                        visible: text !== ""
                        width: parent.width
                        text: plan.timeCaption
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: DashboardStyle.muted
                        AppText.style: AppText.Footnote
                    }
                }
                Column {
                    width: (parent.width - 12) / 2
                    DashboardFitText {
                        objectName: "trafficFigure"
                        width: parent.width
                        text: plan.trafficFigure
                        style: card.figureSlot
                        emphasized: true
                        color: plan.trafficWarning ? DashboardStyle.warning : Theme.onSurface
                    }
                    Text {
                        visible: text !== ""
                        width: parent.width
                        text: plan.trafficCaption
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: DashboardStyle.muted
                        AppText.style: AppText.Footnote
                    }
                }
            }
            // The usage bar: 6 high, fully rounded.
            Rectangle {
                visible: plan.hasUsage
                width: parent.width
                height: 6
                radius: 3
                color: DashboardStyle.inset
                Rectangle {
                    width: Math.max(height, parent.width * plan.usedShare)
                    visible: plan.usedShare > 0
                    height: parent.height
                    radius: 3
                    color: plan.trafficWarning ? DashboardStyle.warning : Theme.primary
                }
            }
            Row {
                id: offerRow
                visible: plan.offers.length > 0
                width: parent.width
                spacing: 8
                topPadding: 4
                // Delegates reach the card around them (6.4 lints them unbound).
                // qmllint disable unqualified
                Repeater {
                    model: plan.offers
                    delegate: TonalButton {
                        required property var modelData
                        width: (offerRow.width - 8 * (plan.offers.length - 1)) / plan.offers.length
                        label: modelData.label
                        activated: () => open.run([modelData.url])
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
