pragma Singleton
import QtQml
import Veltrin.Bind
import Veltrin.Views.Dashboard

// The screens of the home destinations: a page component per label
// ("dashboard", "proxies", …). A destination without one shows a
// placeholder titled by its label; each screen puts its own here.
//
// The first page is compiled with the shell; every other screen's types
// are loaded only when its page is first made (reading its entry makes
// the component), so a screen never shown costs neither the start nor
// memory.
QtObject {
    id: pages

    property var components: ({
            "dashboard": dashboardPage,
            get connections() {
                return pages.later("connections", "Views/Connection/ConnectionsView.qml");
            }
        })

    property Component dashboardPage: Component {
        DashboardView {}
    }

    // The components made so far, by label.
    property var made: ({})
    function later(label, file) {
        if (!made[label])
            made[label] = Qt.createComponent("qrc:/qt-project.org/imports/Veltrin/" + file,
                                             Component.PreferSynchronous, pages);
        return made[label];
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
