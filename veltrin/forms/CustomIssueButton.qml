import QtQuick
import Veltrin.Bind
import Veltrin.Forms

// The info button beside an item of a custom profile that has issues: its
// message is the issues' joined message, in the current language.
InfoMessageButton {
    // The item's issues (a list of issues as C++ gives it).
    property var issues: null

    objectName: "customIssueButton"
    message: (TextCatalogue.revision, CustomIssueTexts.message(issues))
}
