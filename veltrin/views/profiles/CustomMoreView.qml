import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Navigation
import Veltrin.Scaffold
import Veltrin.Views.Settings
import Veltrin.Views.Profiles

// The custom profile editor's "More" page: the dialer links in use, and
// the profile's NTP, sniffer and TUN overrides, each with its state; NTP
// and the sniffer open the profile's override screens.
CommonScaffold {
    id: more

    property CustomProfilePage custom: null

    objectName: "customMorePage"
    title: L10n.tr("more")
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible

    // Components reach the page around them (6.4 lints them unbound).
    // qmllint disable unqualified
    Component {
        id: ntpPage
        OverrideView {
            model: OverridePage {
                profileKey: more.custom ? more.custom.profileKey : ""
                section: "ntp"
            }
        }
    }
    Component {
        id: snifferPage
        OverrideView {
            model: OverridePage {
                profileKey: more.custom ? more.custom.profileKey : ""
                section: "sniffer"
            }
        }
    }
    // qmllint enable unqualified

    Flickable {
        id: body
        anchors.fill: parent
        contentHeight: rows.height + (BottomInsetScope.inset, BuildContextExtension.bottomInset(body)) + 20
        topMargin: (more.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(body))
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ListSection {
            id: rows
            objectName: "customMoreSections"
            x: 16
            width: body.width - 32
            CustomSectionRow {
                objectName: "customDialerRow"
                glyph: "chainLink"
                title: L10n.tr("dialerProxy")
                trailingText: more.custom ? more.custom.dialerState.text : ""
                error: more.custom !== null && more.custom.dialerState.issue
            }
            CustomSectionRow {
                objectName: "customNtpRow"
                glyph: "sun"
                title: "NTP"
                trailingText: more.custom ? more.custom.ntpState.text : ""
                error: more.custom !== null && more.custom.ntpState.issue
                open: () => BaseNavigator.push(more, ntpPage)
            }
            CustomSectionRow {
                objectName: "customSnifferRow"
                glyph: "search"
                title: L10n.tr("sniffer")
                trailingText: more.custom ? more.custom.snifferState.text : ""
                open: () => BaseNavigator.push(more, snifferPage)
            }
            CustomSectionRow {
                objectName: "customTunRow"
                glyph: "shield"
                title: L10n.tr("tun")
                trailingText: more.custom ? more.custom.tunState.text : ""
            }
        }
    }
}
