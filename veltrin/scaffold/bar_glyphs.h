#pragma once

// The app bar's own glyphs on the 24 x 24 grid: search, cross (close and
// cancel), the back arrow and chevron (mirrored in right-to-left text),
// the overflow dots, the title menu's chevron and the search field's
// clear mark (a filled disc with the cross cut out). QML: `BarGlyphs.search`.

#include "veltrin/widgets/glyph_icon.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace veltrin::scaffold {

class BarGlyphs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(veltrin::widgets::GlyphRef search READ search CONSTANT)
    Q_PROPERTY(veltrin::widgets::GlyphRef cross READ cross CONSTANT)
    Q_PROPERTY(veltrin::widgets::GlyphRef back READ back CONSTANT)
    Q_PROPERTY(veltrin::widgets::GlyphRef backChevron READ backChevron CONSTANT)
    Q_PROPERTY(veltrin::widgets::GlyphRef more READ more CONSTANT)
    Q_PROPERTY(veltrin::widgets::GlyphRef titleChevron READ titleChevron CONSTANT)
    Q_PROPERTY(veltrin::widgets::GlyphRef clearSearch READ clearSearch CONSTANT)
public:
    explicit BarGlyphs(QObject *parent = nullptr) : QObject(parent) {}

    static widgets::GlyphRef search();
    static widgets::GlyphRef cross();
    static widgets::GlyphRef back();
    static widgets::GlyphRef backChevron();
    static widgets::GlyphRef more();
    static widgets::GlyphRef titleChevron();
    static widgets::GlyphRef clearSearch();
};

} // namespace veltrin::scaffold
