import QtQuick
import Veltrin.Ui

// A text whose emoji are set in the colour emoji font, whatever the
// interface font: `content` is split into emoji and other runs (complete
// sequences with modifiers, joiners, flags and keycaps stay whole). Clipped
// by default; maximumLineCount and elide as on any Text.
Text {
    property string content

    text: Emoji.markup(content)
    textFormat: Text.RichText
    clip: true
}
