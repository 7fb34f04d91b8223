import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Scaffold
import Veltrin.Controls
import Veltrin.Forms
import Veltrin.Views.Theme

// The theme page: how the interface looks. It keeps nothing of its own:
// every row reads one field of the theme or application settings and
// writes that field back, and the change takes effect at once.
CommonScaffold {
    id: page

    objectName: "themePage"
    title: L10n.tr("theme")
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible

    Flickable {
        id: scroller
        objectName: "themeList"
        anchors.fill: parent
        contentHeight: column.y + column.height + (BottomInsetScope.inset, BuildContextExtension.bottomInset(scroller)) + 32
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            y: (scroller.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(scroller))
            width: scroller.width
            spacing: 16

            ManagedSettingsHint {
                x: 16
                width: column.width - 32
                keys: ["view.app.theme", "view.app.navbar", "view.app.tabs", "view.app.glass", "view.app.color",
                    "view.app.black", "app.vibration"]
            }
            ThemeChoiceGroup {
                title: L10n.tr("themeMode")
                glyph: "sun"
                settingKey: "view.app.theme"
                cell: "themeSetting"
                field: "themeMode"
                choices: [{
                        "value": "system",
                        "label": L10n.tr("auto")
                    }, {
                        "value": "light",
                        "label": L10n.tr("light")
                    }, {
                        "value": "dark",
                        "label": L10n.tr("dark")
                    }]
            }
            ThemeChoiceGroup {
                title: L10n.tr("pureBlackMode")
                glyph: "display"
                settingKey: "view.app.black"
                cell: "themeSetting"
                field: "pureBlack"
                choices: [{
                        "value": false,
                        "label": L10n.tr("standard")
                    }, {
                        "value": true,
                        "label": L10n.tr("pureBlack")
                    }]
            }
            PrimaryColorItem {}
            ThemeChoiceGroup {
                title: L10n.tr("navigationBarStyle")
                glyph: "layers"
                settingKey: "view.app.navbar"
                cell: "appSetting"
                field: "floatingNavigationBar"
                choices: [{
                        "value": true,
                        "label": L10n.tr("floating")
                    }, {
                        "value": false,
                        "label": L10n.tr("docked")
                    }]
            }
            ThemeChoiceGroup {
                title: L10n.tr("tabAnimation")
                glyph: "ball"
                settingKey: "view.app.tabs"
                cell: "appSetting"
                field: "tabAnimation"
                choices: [{
                        "value": "slide",
                        "label": L10n.tr("slide")
                    }, {
                        "value": "fade",
                        "label": L10n.tr("fade")
                    }]
            }
            ThemeChoiceGroup {
                title: L10n.tr("liquidGlass")
                glyph: "drop"
                settingKey: "view.app.glass"
                cell: "themeSetting"
                field: "liquidGlass"
                choices: [{
                        "value": "none",
                        "label": L10n.tr("none")
                    }, {
                        "value": "standard",
                        "label": L10n.tr("standard")
                    }, {
                        "value": "ultra",
                        "label": L10n.tr("ultra")
                    }]
            }
            HideIpItem {
                x: 16
                width: column.width - 32
            }
            FontFamilyItem {}
            TextScaleItem {}
        }
    }
}
