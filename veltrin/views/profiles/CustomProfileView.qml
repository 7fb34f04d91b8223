import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Navigation
import Veltrin.Scaffold
import Veltrin.Overlays
import Veltrin.Lists
import Veltrin.Forms
import Veltrin.Editor
import Veltrin.Views.Profiles

// The editor of a custom profile: its loading state until the profile's
// names and rules have been seen, then the overview (the problems banner,
// Rule, External resources, DNS and More with their counts and states).
// The bar renames the profile and previews its runtime configuration.
// Leaving a new profile that was changed but kept its first label offers
// a name first; leaving a new one untouched deletes it; leaving after a
// change applies the current profile again.
CommonScaffold {
    id: page

    property CustomProfilePage custom: null

    objectName: "customProfilePage"
    title: custom ? custom.title : ""
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible
    menuItems: (L10n.tr, [{
                label: L10n.tr("rename"),
                action: () => page.custom.rename()
            }, {
                label: L10n.tr("runtimeConfig"),
                action: () => page.custom.preview()
            }])

    Component.onCompleted: {
        page.CommonPopScope.onPop = () => page.custom ? page.custom.requestBack() : true;
        page.CommonPopScope.afterPop = () => {
            if (page.custom)
                page.custom.afterPop();
        };
    }
    Component.onDestruction: {
        if (page.custom)
            page.custom.closed();
    }

    Connections {
        target: page.custom
        function onNameRequested(label, selectAll) {
            const result = BaseNavigator.showFloatingDialog(page, renameDialog, {
                title: L10n.tr("rename"),
                labelText: L10n.tr("name"),
                value: label,
                maxLength: 64,
                selectAll: selectAll,
                validator: text => page.custom.nameProblem(text)
            });
            result.finished.connect(() => page.custom.nameGiven(result.value));
        }
        function onPreviewRequested(preview) {
            BaseNavigator.push(page, previewPage, {
                preview: preview
            });
        }
    }

    // Components reach the page around them (6.4 lints them unbound).
    // qmllint disable unqualified
    Component {
        id: renameDialog
        InputDialog {}
    }
    Component {
        id: previewPage
        EditorPage {
            property ProfilePreview preview: null
            objectName: "profilePreviewPage"
            title: preview ? preview.title : ""
            Component.onCompleted: preview.open(model)
        }
    }
    Component {
        id: morePage
        CustomMoreView {
            custom: page.custom
        }
    }
    // qmllint enable unqualified

    NullStatusSwitcher {
        anchors.fill: parent
        loading: !(page.custom && page.custom.dataLoaded)
        loadingStatus: Component {
            NullStatus {
                label: L10n.tr("loading")
                illustration: Illustrations.Profile
            }
        }

        Flickable {
            id: body
            height: parent ? parent.height : 0
            width: parent ? parent.width : 0
            contentHeight: overview.height + (BottomInsetScope.inset, BuildContextExtension.bottomInset(body)) + 20
            topMargin: (page.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(body))
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: overview
                x: 16
                width: body.width - 32
                spacing: 16

                ErrorBanner {
                    objectName: "customIssuesBanner"
                    width: parent.width
                    text: page.custom ? page.custom.issuesSummary : ""
                }
                ListSection {
                    objectName: "customSections"
                    width: parent.width
                    CustomSectionRow {
                        objectName: "customRuleRow"
                        glyph: "gavel"
                        title: L10n.tr("rule")
                        trailingText: page.custom ? page.custom.ruleCount.text : ""
                        error: page.custom !== null && page.custom.ruleCount.error
                    }
                    CustomSectionRow {
                        objectName: "customProvidersRow"
                        glyph: "layers"
                        title: L10n.tr("providers")
                        trailingText: page.custom ? page.custom.providerCount.text : ""
                        error: page.custom !== null && page.custom.providerCount.error
                    }
                    CustomSectionRow {
                        objectName: "customDnsRow"
                        glyph: "globe"
                        title: "DNS"
                        trailingText: page.custom ? page.custom.dnsState.text : ""
                        active: page.custom !== null && page.custom.dnsState.enabled
                        error: page.custom !== null && page.custom.dnsState.issue
                    }
                    CustomSectionRow {
                        objectName: "customMoreRow"
                        glyph: "more"
                        title: L10n.tr("more")
                        trailingText: page.custom ? page.custom.moreState.text : ""
                        active: page.custom !== null && page.custom.moreState.enabled
                        error: page.custom !== null && page.custom.moreState.issue
                        open: () => BaseNavigator.push(page, morePage)
                    }
                }
            }
        }
    }
}
