#pragma once

// The app bar's own glyphs on the 24 x 24 grid: search, cross (close and
// cancel), the back arrow and chevron (mirrored in right-to-left text),
// the overflow dots, the title menu's chevron and the search field's
// clear mark (a filled disc with the cross cut out). QML: `BarGlyphs.search`.

#include "veltrin/kit/glyph_icon.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace veltrin::scaffold {

class BarGlyphs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(veltrin::kit::GlyphRef search READ search CONSTANT)
    Q_PROPERTY(veltrin::kit::GlyphRef cross READ cross CONSTANT)
    Q_PROPERTY(veltrin::kit::GlyphRef back READ back CONSTANT)
    Q_PROPERTY(veltrin::kit::GlyphRef backChevron READ backChevron CONSTANT)
    Q_PROPERTY(veltrin::kit::GlyphRef more READ more CONSTANT)
    Q_PROPERTY(veltrin::kit::GlyphRef titleChevron READ titleChevron CONSTANT)
    Q_PROPERTY(veltrin::kit::GlyphRef clearSearch READ clearSearch CONSTANT)
public:
    explicit BarGlyphs(QObject *parent = nullptr) : QObject(parent) {}

    static kit::GlyphRef search();
    static kit::GlyphRef cross();
    static kit::GlyphRef back();
    static kit::GlyphRef backChevron();
    static kit::GlyphRef more();
    static kit::GlyphRef titleChevron();
    static kit::GlyphRef clearSearch();
};

} // namespace veltrin::scaffold
