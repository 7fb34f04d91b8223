import QtQuick
import Veltrin.Bind
import Veltrin.Forms

// An editor's issues above it: the error banner with their joined
// message, no banner (no height) without an issue.
ErrorBanner {
    // The editor's issues (a list of issues as C++ gives it).
    property var issues: null

    objectName: "customIssuesBanner"
    text: (TextCatalogue.revision, CustomIssueTexts.message(issues))
}
