import QtQuick
import Veltrin.Ui
import Veltrin.Bind
import Veltrin.Views.Dashboard

// The current profile's announcement, its web links tappable. The text is
// our own markup over the provider's words (every character of theirs is
// escaped; links are found by AnnouncementText); a tapped link opens only
// after the "External link" question, and only on the web. No card while
// the profile carries no announcement.
DashboardCard {
    id: card

    readonly property string announcement: typeof source.value === "string" ? source.value : ""

    objectName: "announcementCard"
    visible: announcement !== ""
    semanticLabel: L10n.tr("announcement")

    CellValue {
        id: source
        cell: "announcement"
    }
    Command {
        id: openUrl
        name: "dialogs.openUrl"
    }
    AnnouncementText {
        id: spans
        text: card.announcement
        linkColor: Theme.primary
    }

    Column {
        width: parent.width
        spacing: 8

        DashboardCardHeader {
            width: parent.width
            glyph: "info"
            title: L10n.tr("announcement")
        }
        Text {
            id: body
            objectName: "announcementText"
            width: parent.width
            text: spans.markup
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            color: Theme.onSurface
            AppText.style: AppText.Subheadline
            Accessible.role: Accessible.StaticText
            Accessible.name: card.announcement
            Accessible.ignored: !visible
            onLinkActivated: link => {
                const url = spans.linkOf(link);
                if (url !== "")
                    openUrl.run([url]);
            }

            HoverHandler {
                cursorShape: body.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
        }
    }
}
