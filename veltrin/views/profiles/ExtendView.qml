import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Navigation
import Veltrin.Scaffold
import Veltrin.Sheets
import Veltrin.Views.Providers
import Veltrin.Views.Profiles
import Veltrin.Views.Rules

// The Extend page of a subscription or file profile: the extension mode
// (Standard: the profile's added rules and its MATCH target; Script: the
// stored script that rewrites it, a tap on the chosen one clearing it, and
// the scripts page in a sheet),
// every choice stored at once. "Apply now" shows while the profile is the
// current one and what it is built from differs from what was applied;
// leaving applies the current profile again when it is stale.
CommonScaffold {
    id: page

    property ExtendPage extend: null

    objectName: "extendPage"
    title: L10n.tr("extend")
    isLoading: extend !== null && extend.applying
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible
    extraActions: [applyButton]
    Component.onDestruction: {
        if (page.extend)
            page.extend.closed();
    }

    // Components reach the page around them (6.4 lints them unbound).
    // qmllint disable unqualified
    Component {
        id: applyButton
        TonalButton {
            objectName: "applyNow"
            visible: page.extend !== null && page.extend.applyShown
            label: L10n.tr("applyNow")
            activated: page.extend !== null && page.extend.applyEnabled ? () => page.extend.apply() : null
        }
    }
    Component {
        id: rulesPage
        AddedRulesView {
            profileId: page.extend.profileId
            targets: page.extend.matchTargets.filter(target => target !== "")
        }
    }
    Component {
        id: chosenMark
        GlyphIcon {
            glyph: "check"
            color: Theme.primary
            Accessible.ignored: true
        }
    }
    Component {
        id: scriptsPage
        ScriptsView {}
    }
    // qmllint enable unqualified

    // Delegates reach the page around them (6.4 lints them unbound).
    // qmllint disable unqualified
    Flickable {
        id: body
        anchors.fill: parent
        contentHeight: sections.height + (BottomInsetScope.inset, BuildContextExtension.bottomInset(body)) + 20
        topMargin: (page.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(body))
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: sections
            x: 16
            width: body.width - 32
            spacing: 16

            ListSection {
                objectName: "extendMode"
                width: parent.width
                title: L10n.tr("extendMode")
                ListItem {
                    objectName: "mode_standard"
                    title: L10n.tr("standard")
                    subtitle: L10n.tr("standardModeDesc")
                    checked: page.extend !== null && page.extend.mode === "standard"
                    trailing: checked ? chosenMark : null
                    tapped: () => page.extend.setMode("standard")
                }
                ListItem {
                    objectName: "mode_script"
                    title: L10n.tr("script")
                    subtitle: L10n.tr("scriptModeDesc")
                    checked: page.extend !== null && page.extend.mode === "script"
                    trailing: checked ? chosenMark : null
                    tapped: () => page.extend.setMode("script")
                }
            }

            // Standard: the profile's added rules and its MATCH target.
            ListSection {
                objectName: "addedRules"
                visible: page.extend !== null && page.extend.mode === "standard"
                width: parent.width
                title: L10n.tr("addedRules")
                Repeater {
                    model: page.extend !== null && page.extend.mode === "standard" ? page.extend.rules : []
                    delegate: ListItem {
                        required property string modelData
                        title: modelData
                    }
                }
                // The profile's rules on the added rules page.
                ListItem {
                    objectName: "editAddedRules"
                    kind: ListItem.Open
                    title: L10n.tr("edit")
                    opened: () => BaseNavigator.push(page, rulesPage)
                }
            }
            ListSection {
                visible: page.extend !== null && page.extend.mode === "standard"
                width: parent.width
                ListItem {
                    objectName: "matchTarget"
                    kind: ListItem.Options
                    title: L10n.tr("matchTarget")
                    titleColor: page.extend !== null && page.extend.matchTargetUnresolved ? Theme.error : Theme.onSurface
                    options: page.extend !== null ? page.extend.matchTargets : []
                    value: page.extend !== null ? page.extend.matchTarget : ""
                    labelOf: target => target === "" ? L10n.tr("followProfile") : target
                    changed: target => page.extend.setMatchTarget(target)
                }
            }

            // Script: the stored scripts, the chosen one marked.
            ListSection {
                objectName: "extendScript"
                visible: page.extend !== null && page.extend.mode === "script"
                width: parent.width
                title: L10n.tr("extendScript")
                Repeater {
                    model: page.extend !== null && page.extend.mode === "script" ? page.extend.scripts : []
                    delegate: ListItem {
                        required property var modelData
                        title: modelData.label
                        checked: modelData.chosen
                        trailing: modelData.chosen ? chosenMark : null
                        tapped: () => page.extend.chooseScript(modelData.key)
                    }
                }
            }
            // Where scripts are written and imported; the list above follows it.
            ListSection {
                visible: page.extend !== null && page.extend.mode === "script"
                width: parent.width
                ListItem {
                    objectName: "goToScripts"
                    kind: ListItem.Open
                    title: L10n.tr("goToConfigureScript")
                    opened: () => Sheets.showInSheet(page, scriptsPage)
                }
            }
        }
    }
    // qmllint enable unqualified
}
