import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Sheets
import Veltrin.Controls

// The open row that opens its page itself: on the mobile layout the page
// grows out of the row (the container transform), otherwise the page is
// pushed on the nearest navigator, or, with `forceFull` off, shown in a
// side sheet. `pageClosed(result)` gets the page's
// result once it closes. The row is a ListItem of the open kind: its look,
// its place in a group and its chevron are those of the row.
OpenContainer {
    id: opener

    property string title
    property string subtitle
    property Component leading: null
    property Component trailing: null
    property Component page: null
    property var pageClosed: null
    property bool forceFull: true
    readonly property bool mobile: ViewScope.isMobile
    readonly property int surfaceLevel: SurfaceScope.raisedLevel
    // The badge in force around the row: the row keeps it while the
    // container moves it into the page's route.
    readonly property Component lock: TitleBadge.lock

    width: parent ? parent.width : implicitWidth
    closedColor: ItemPositionProvider.position >= 0 ? (Theme.surface, Theme.surfaceColor(surfaceLevel)) : Theme.page
    openComponent: page

    function report(result) {
        const handler = pageClosed;
        if (typeof handler === "function")
            handler(result);
    }
    function openPage() {
        if (page === null)
            return;
        if (mobile) {
            open();
            return;
        }
        const pushed = forceFull ? BaseNavigator.push(opener, page) : Sheets.showExtend(opener, page, {
            "forceFull": false
        });
        if (pushed !== null)
            pushed.finished.connect(report);
    }
    onClosed: result => report(result)

    closedComponent: Component {
        // The container hands itself to the row it makes (`container`).
        ListItem {
            property var container: null
            objectName: "openRow"
            kind: ListItem.Open
            title: container ? container.title : ""
            subtitle: container ? container.subtitle : ""
            leading: container ? container.leading : null
            trailing: container ? container.trailing : null
            opened: container && container.page !== null ? container.openPage : null
            TitleBadge.lock: container ? container.lock : null
        }
    }
}
