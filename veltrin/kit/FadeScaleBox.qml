import QtQuick
import Veltrin.Kit

// A switcher whose children fade and scale from 0.4 about their centre,
// 300 ms always (it keeps its motion when the desktop reduces motion),
// in ease-in-back, out ease-out-back, anchored centre-right.
FadeBox {
    duration: 300
    inCurve: Curves.EaseInBack
    outCurve: Curves.EaseOutBack
    transition: 1
    alignment: Qt.AlignRight | Qt.AlignVCenter
}
