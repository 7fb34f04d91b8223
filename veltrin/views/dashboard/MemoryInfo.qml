import QtQuick
import Veltrin.Views.Dashboard
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Sheets

// The memory card: what the application and the core use together, split
// into the two by a bar, read every 2 seconds while the card shows. Its
// details open in a sheet (the whole card is the button on a phone); the
// card leaves the reading to the sheet while it is open and reads again
// at once when it closes.
DashboardCard {
    id: card

    readonly property bool mobile: DashboardDensityScope.mobile
    readonly property MemoryInfoState memoryState: memory

    function showDetail() {
        if (memory.detailOpen)
            return;
        memory.detailOpen = true;
        const result = Sheets.showSheet(card, detailSheet, {});
        if (!result) {
            memory.detailOpen = false;
            return;
        }
        result.finished.connect(function () {
            if (memory)
                memory.detailOpen = false;
        });
    }

    semanticLabel: L10n.tr("memoryInfo")
    tapped: mobile ? function () {
        card.showDetail();
    } : null

    MemoryInfoState {
        id: memory
        host: card
    }

    Component {
        id: detailSheet

        MemoryDetailSheet {
            source: memory // qmllint disable unqualified
        }
    }

    Column {
        width: parent ? parent.width : 0
        spacing: 0

        DashboardCardHeader {
            width: parent.width
            glyph: "memoryChip"
            title: L10n.tr("memoryInfo")
            chevron: card.mobile
            // Elsewhere than on a phone the chevron is a button of its own.
            trailing: DashboardIconButton {
                objectName: "memoryDetails"
                visible: !card.mobile
                glyph: "dashboardChevron"
                size: 18
                tooltip: L10n.tr("details", [L10n.tr("memoryInfo")])
                activated: function () {
                    card.showDetail();
                }
                transform: Translate {
                    x: 8
                }
            }
        }
        Item {
            width: 1
            height: card.mobile ? 12 : (DashboardDensityScope.density === DashboardDensityScope.Compact ? 4 : 6)
        }
        MemorySummary {
            width: parent.width
            memory: memory
            mobile: card.mobile
        }
    }
}
