import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Navigation
import Veltrin.Scaffold
import Veltrin.Sheets
import Veltrin.Lists
import Veltrin.Bind
import Veltrin.Overlays
import Veltrin.Editor
import Veltrin.Views.Profiles

// Every profile as a grid of cards in the stored order, the current one
// marked; a tap makes a profile current, a card's menu holds the rest.
// On the home page: "Update" (every subscription at once, the failures
// reported together), "Sort profiles" (a sheet, saved over the live list)
// and the add menu; a card's "Edit" opens the edit page, "Extend" the
// Extend page, "Runtime config"
// the built configuration read-only in the editor page; the grid scrolls
// once to the current card. A custom profile's "Edit", and the add menu's
// "Custom", open the custom profile editor. In a sheet
// (`inSheet`): the grid only.
CommonScaffold {
    id: page

    property bool inSheet: false
    readonly property ProfilesPage model: profilesModel

    objectName: "profilesPage"
    title: L10n.tr("profiles")
    isLoading: loading.value === true
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible
    actions: inSheet || profilesModel.count === 0 ? [] : [{
            glyph: "refresh",
            tooltip: L10n.tr("update"),
            onPressed: () => profilesModel.updateAll()
        }, {
            glyph: "sort",
            tooltip: L10n.tr("profilesSort"),
            onPressed: () => Sheets.showSnapSheet(page, sortSheet)
        }]
    extraActions: inSheet ? [] : [addMenu]

    // The add-by-link dialog; a link it gives back is added in the
    // background, the user stays here.
    function openAddLink() {
        const result = BaseNavigator.showFloatingDialog(page, linkDialog, {
            model: page.model
        });
        result.finished.connect(() => {
            if (typeof result.value === "string" && result.value.length > 0)
                page.model.addFromLink(result.value);
        });
    }

    // The profile the edit page opens over (its editor, made by the model).
    property ProfileEditor editing: null

    ProfilesPage {
        id: profilesModel
        onEditRequested: editor => {
            page.editing = editor;
            Sheets.showExtend(page, editPage, {});
        }
        onRenameRequested: (key, label) => {
            const result = BaseNavigator.showFloatingDialog(page, renameDialog, {
                title: L10n.tr("rename"),
                labelText: L10n.tr("name"),
                value: label,
                maxLength: 64,
                validator: text => profilesModel.nameProblem(text)
            });
            result.finished.connect(() => {
                if (typeof result.value === "string")
                    profilesModel.rename(key, result.value);
            });
        }
        onCustomRequested: custom => BaseNavigator.push(page, customPage, {
                custom: custom
            })
        onExtendRequested: extend => BaseNavigator.push(page, extendPage, {
                extend: extend
            })
        onPreviewRequested: preview => BaseNavigator.push(page, previewPage, {
                preview: preview
            })
    }
    Component {
        id: linkDialog
        AddProfileLinkDialog {}
    }
    CellValue {
        id: loading
        cell: "loading"
        argument: "profiles"
    }
    CellValue {
        id: viewMode
        cell: "viewMode"
    }

    // Components reach the page around them (6.4 lints them unbound).
    // qmllint disable unqualified
    Component {
        id: addMenu
        AddProfileMenu {
            model: page.model
            onLinkRequested: page.openAddLink()
        }
    }
    Component {
        id: editPage
        ProfileEditPage {
            Component.onCompleted: editor = page.editing
        }
    }
    Component {
        id: customPage
        CustomProfileView {}
    }
    Component {
        id: extendPage
        ExtendView {}
    }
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
        id: sortSheet
        ReorderableProfilesSheet {
            model: page.model
        }
    }
    // qmllint enable unqualified

    NullStatusSwitcher {
        anchors.fill: parent
        isEmpty: profilesModel.count === 0
        emptyStatus: Component {
            NullStatus {
                label: L10n.tr("nullTip", [L10n.tr("profiles")])
                description: L10n.tr("nullProfileDesc")
                illustration: Illustrations.Profile
                button: TonalButton {
                    objectName: "emptyAddProfile"
                    glyph: "add"
                    label: L10n.tr("addProfile")
                    activated: () => page.openAddLink()
                }
            }
        }

        ProfilesGrid {
            height: parent ? parent.height : 0
            profiles: page.model
            revealSelected: !page.inSheet
            spacing: page.model.spacingFor(String(viewMode.value), Theme.textScale)
        }
    }
}
