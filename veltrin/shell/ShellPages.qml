pragma Singleton
import QtQml
import Veltrin.Bind
import Veltrin.Views.Connection
import Veltrin.Views.Dashboard
import Veltrin.Views.Settings

// The screens of the home destinations: a page component per label
// ("dashboard", "proxies", …). A destination without one shows a
// placeholder titled by its label; each screen puts its own here.
QtObject {
    id: shellPages

    property var components: ({
            "dashboard": dashboardPage,
            "connections": connectionsPage,
            "tools": toolsPage
        })

    property Component dashboardPage: Component {
        DashboardView {}
    }

    property Component connectionsPage: Component {
        ConnectionsView {}
    }

    // The settings hub opens the other destinations' built pages.
    property Component toolsPage: Component {
        ToolsView {
            pages: ({
                    "connections": shellPages.connectionsPage // qmllint disable unqualified
                })
        }
    }

    // The visible name of a destination.
    function labelText(label) {
        switch (label) {
        case "dashboard":
            return L10n.tr("dashboard");
        case "proxies":
            return L10n.tr("proxies");
        case "profiles":
            return L10n.tr("profiles");
        case "connections":
            return L10n.tr("connections");
        case "dns":
            return L10n.tr("dnsQueries");
        case "resources":
            return L10n.tr("resources");
        case "logs":
            return L10n.tr("logs");
        case "tools":
            return L10n.tr("tools");
        case "requests":
            return L10n.tr("recentRequests");
        }
        return label;
    }
}
