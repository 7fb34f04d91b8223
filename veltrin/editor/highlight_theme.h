#pragma once

// The editor's highlight theme for a colour scheme: the Atom One Dark or
// Light colours by highlight class, with the aliases the tokenisers' class
// names need, and "root" from the scheme's on-surface and surface colours.
#include "quillet/code_area/styling.h"
#include "quillet/syntax_highlighter.h"

namespace veltrin::editor {

quillet::EditorTheme highlightTheme(bool dark, quillet::Language language, const QColor &onSurface,
                                    const QColor &surface);

} // namespace veltrin::editor
