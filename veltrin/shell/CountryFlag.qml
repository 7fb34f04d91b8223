import QtQuick
import Veltrin.Shell

// The flag of a two-letter country code, covering its box; nothing for a
// code without a flag (only codes of the set ever name a file).
Image {
    property string code

    source: CountryFlags.source(code)
    fillMode: Image.PreserveAspectCrop
    sourceSize.width: width * 2
    sourceSize.height: height * 2
    asynchronous: true
    smooth: true
}
