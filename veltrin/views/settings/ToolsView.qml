import QtQuick
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Scaffold
import Veltrin.Forms
import Veltrin.Views.Settings
import Veltrin.Views.Theme
import Veltrin.Views.Providers
import Veltrin.Views.Rules
import Veltrin.Views.About

// The settings hub, the page of the last destination ("Settings"): the
// destinations the navigation does not show, the language and the
// settings pages. A row stands only for a screen that is built: `pages`
// maps a destination's label to its page, and the settings pages of this
// module add theirs.
CommonScaffold {
    id: page

    // Destination label -> page component (the shell's screens).
    property var pages: ({})
    readonly property var settingsPages: ({
            "theme": page.themePage,
            "general": page.generalPage,
            "sniffer": page.snifferPage,
            "ntp": page.ntpPage,
            "ruleProviders": page.providersPage,
            "script": page.scriptsPage,
            "addedRules": page.addedRulesPage,
            "filters": page.filtersPage,
            "tunOverride": page.tunPage,
            "dnsOverride": page.dnsPage,
            "network": page.networkPage,
            "developer": page.developerPage,
            "about": page.aboutPage
        })

    objectName: "toolsPage"
    title: L10n.tr("tools")
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible

    readonly property SettingsHubPage hub: SettingsHubPage {
        builtPages: Object.keys(page.pages).concat(Object.keys(page.settingsPages))
    }
    readonly property Component themePage: Component {
        ThemeView {}
    }
    readonly property Component generalPage: Component {
        GeneralView {}
    }
    readonly property Component snifferPage: Component {
        SnifferView {}
    }
    readonly property Component ntpPage: Component {
        NtpView {}
    }
    readonly property Component providersPage: Component {
        ClashProvidersView {}
    }
    readonly property Component scriptsPage: Component {
        ScriptsView {}
    }
    readonly property Component addedRulesPage: Component {
        AddedRulesView {}
    }
    readonly property Component filtersPage: Component {
        FiltersView {}
    }
    readonly property Component tunPage: Component {
        TunView {}
    }
    readonly property Component dnsPage: Component {
        DnsView {}
    }
    readonly property Component networkPage: Component {
        NetworkView {}
    }
    readonly property Component developerPage: Component {
        DeveloperView {}
    }
    readonly property Component aboutPage: Component {
        AboutView {}
    }

    FormList {
        id: list
        objectName: "toolsList"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        form: page.hub.form
        topMargin: (page.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(list))
        bottomMargin: (BottomInsetScope.inset, BuildContextExtension.bottomInset(list)) + 20
        onRequested: (key, rowKind) => {
            const label = key.substring("page.".length);
            BaseNavigator.push(page, page.settingsPages[label] ?? page.pages[label]);
        }
    }
}
