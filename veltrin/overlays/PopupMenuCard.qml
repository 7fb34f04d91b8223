import QtQuick
import Veltrin.Ui
import Veltrin.Glass

// The card of one level of a popup menu: a rounded superellipse of the fill
// colour or of glass, with its shadows, that grows out of the row that
// opened it (`origin`: that row's top and height in the card, none for the
// root) as `unfold` goes from 0 to 1 (past 1 with the spring's bounce), is
// dimmed while a deeper level covers it, and clips the rows it holds.
// While the popup's platter shows, a glass card draws nothing of its own:
// the morph draws the popup's glass.
Item {
    id: card

    property real unfold: 1
    property var origin: null
    property color fill: "white"
    property color dim: "transparent"
    property bool glass: false
    property var glassStyle: LiquidGlassStyles.menu
    property var rim: AlertLooks.menuRim(Theme.dark)
    property var shadows: LiquidGlassStyles.menuShadows
    property bool platter: false
    default property alias content: inner.data

    // What the card covers now, in its own coordinates: from the opener
    // row's area inside the card's 8 px padding to the whole card.
    readonly property rect drawn: origin ? Qt.rect(8 * (1 - unfold), origin.top * (1 - unfold),
                                                   (width - 16) + (16) * unfold,
                                                   origin.height + (height - origin.height) * unfold)
                                         : Qt.rect(0, 0, width, height)
    readonly property real radius: origin ? Math.max(0, 16 + 8 * unfold) : 24
    readonly property bool empty: !(drawn.width > 0 && drawn.height > 0)

    function contains(x, y) {
        return x >= drawn.x && x <= drawn.x + drawn.width && y >= drawn.y && y <= drawn.y + drawn.height;
    }

    SurfaceShadow {
        x: card.drawn.x
        y: card.drawn.y
        width: card.drawn.width
        height: card.drawn.height
        visible: !card.glass && !card.empty
        radius: card.radius
        shadows: card.shadows
    }

    SuperellipseShape {
        x: card.drawn.x
        y: card.drawn.y
        width: card.drawn.width
        height: card.drawn.height
        visible: !card.glass && !card.empty
        radius: card.radius
        color: card.fill
    }

    LiquidGlass {
        x: card.drawn.x
        y: card.drawn.y
        width: card.drawn.width
        height: card.drawn.height
        visible: card.glass && !card.platter && !card.empty
        radius: card.radius
        style: card.glassStyle
        rim: card.rim
        shadows: card.shadows
        hold: Qt.rect(-card.drawn.x, -card.drawn.y, card.width, card.height)
    }

    // Qt Quick clips to rectangles: the rows are clipped to the card's
    // drawn bounds, their rounded corners come from the rows' own padding.
    Item {
        x: card.drawn.x
        y: card.drawn.y
        width: card.drawn.width
        height: card.drawn.height
        clip: true
        visible: !card.empty

        Item {
            id: inner
            x: -card.drawn.x
            y: -card.drawn.y
            width: card.width
            height: card.height
        }
    }

    SuperellipseShape {
        x: card.drawn.x
        y: card.drawn.y
        width: card.drawn.width
        height: card.drawn.height
        visible: card.dim.a > 0 && !card.empty
        radius: card.radius
        color: card.dim
    }
}
