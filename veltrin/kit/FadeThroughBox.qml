import QtQuick
import Veltrin.Kit

// A switcher in the fade-through pattern: the old child fades out, then
// the new one fades in while growing slightly; 300 ms (none while motion
// is reduced), anchored centre-left unless given.
FadeBox {
    transition: 2
    alignment: Qt.AlignLeft | Qt.AlignVCenter
}
