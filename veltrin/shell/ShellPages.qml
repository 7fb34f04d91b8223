pragma Singleton
import QtQml
import Veltrin.Bind

// The screens of the home destinations: a page component per label
// ("dashboard", "proxies", …), from the screens registered with
// orbelith_screen (ScreenPages, generated). A destination without one
// shows a placeholder titled by its label.
QtObject {
    readonly property var components: ScreenPages.components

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
