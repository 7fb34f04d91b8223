import QtQuick
import Veltrin.Ui
import Veltrin.Controls
import Veltrin.Views.Connection

// An outbound's name as a chip: toned by what it does (direct, reject,
// pass, a proxy) or, untoned, on the neutral surface. A tap hands the name
// to `tapped`.
TonalChip {
    id: chip

    property string name
    property bool toned: true
    readonly property int tone: toned ? ConnectionTexts.tone(name) : ConnectionTexts.Neutral

    label: name
    backgroundColor: {
        switch (tone) {
        case ConnectionTexts.Success:
            return Theme.successContainer;
        case ConnectionTexts.Error:
            return (Theme.surface, Theme.role("errorContainer"));
        case ConnectionTexts.Primary:
            return Theme.primaryContainer;
        }
        return (Theme.surface, Theme.surfaceColor(surfaceLevel));
    }
    foregroundColor: {
        switch (tone) {
        case ConnectionTexts.Success:
            return Theme.onSuccessContainer;
        case ConnectionTexts.Error:
            return (Theme.surface, Theme.role("onErrorContainer"));
        case ConnectionTexts.Primary:
            return Theme.onPrimaryContainer;
        }
        return Theme.onSurfaceVariant;
    }
}
