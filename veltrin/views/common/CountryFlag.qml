import QtQuick
import Veltrin.Views.Common

// The flag of a two-letter country code, covering its box; nothing for a
// code without a picture (only codes of the set ever name a file).
FlagPicture {
    Accessible.role: Accessible.Graphic
    Accessible.name: code.toUpperCase()
    Accessible.ignored: !visible
}
