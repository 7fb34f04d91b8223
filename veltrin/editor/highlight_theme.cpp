/*
 * Builds a style map in two passes: a fixed table gives each highlight class its dark or light
 * colour, then further inserts copy finished styles to other class names. The second pass reads
 * what the first stored, so it has to come after it, and a later insert under the same name
 * replaces the earlier one. Nothing is kept between calls, so a changed scheme or language needs a
 * new theme.
 */
#include "veltrin/editor/highlight_theme.h"

namespace veltrin::editor {

using quillet::TextStyle;

namespace {

struct Entry {
    const char *name;
    QRgb dark;
    QRgb light;
    bool italic = false;
};

// Class name, colour on dark, colour on light.
constexpr Entry kEntries[] = {
    {"comment", 0x5c6370, 0xa0a1a7, true},
    {"quote", 0x5c6370, 0xa0a1a7, true},
    {"doctag", 0xc678dd, 0xa626a4},
    {"keyword", 0xc678dd, 0xa626a4},
    {"formula", 0xc678dd, 0xa626a4},
    {"section", 0xe06c75, 0xe45649},
    {"name", 0xe06c75, 0xe45649},
    {"selector-tag", 0xe06c75, 0xe45649},
    {"deletion", 0xe06c75, 0xe45649},
    {"subst", 0xe06c75, 0xe45649},
    {"literal", 0x56b6c2, 0x0184bb},
    {"string", 0x98c379, 0x50a14f},
    {"regexp", 0x98c379, 0x50a14f},
    {"addition", 0x98c379, 0x50a14f},
    {"attribute", 0x98c379, 0x50a14f},
    {"meta", 0x61aeee, 0x4078f2},
    {"built_in", 0xe6c07b, 0xc18401},
    {"title.class_", 0xe6c07b, 0xc18401},
    {"attr", 0xd19a66, 0x986801},
    {"variable", 0xd19a66, 0x986801},
    {"template-variable", 0xd19a66, 0x986801},
    {"type", 0xd19a66, 0x986801},
    {"selector-class", 0xd19a66, 0x986801},
    {"number", 0xd19a66, 0x986801},
    {"symbol", 0x61aeee, 0x4078f2},
    {"bullet", 0x61aeee, 0x4078f2},
    {"link", 0x61aeee, 0x4078f2},
    {"selector-id", 0x61aeee, 0x4078f2},
    {"title", 0x61aeee, 0x4078f2},
};

} // namespace

quillet::EditorTheme highlightTheme(bool dark, quillet::Language language, const QColor &onSurface,
                                    const QColor &surface) {
    quillet::EditorTheme theme;
    // With dark set, "attr" leaves this loop as 0xd19a66 and ends as 0xe06c75, the colour of
    // "name", through the alias below.
    for (const Entry &entry : kEntries) {
        TextStyle style;
        // fromRgb ignores the alpha byte, so the table's six-digit values come out opaque.
        style.color = QColor::fromRgb(dark ? entry.dark : entry.light);
        if (entry.italic)
            style.italic = true;
        theme.insert(QString::fromLatin1(entry.name), style);
    }
    // The tokenisers' class names that the published theme spells
    // differently.
    theme.insert(QStringLiteral("attr"), theme.value(QStringLiteral("name")));
    theme.insert(QStringLiteral("property"), theme.value(QStringLiteral("name")));
    theme.insert(QStringLiteral("title.function"), theme.value(QStringLiteral("title")));
    theme.insert(QStringLiteral("title.class"), theme.value(QStringLiteral("title.class_")));
    theme.insert(QStringLiteral("title.class.inherited"), theme.value(QStringLiteral("title.class_")));
    theme.insert(QStringLiteral("variable.language"), theme.value(QStringLiteral("built_in")));
    // JSON keywords take the literal colour: on dark, 0x56b6c2 in place of 0xc678dd.
    if (language == quillet::Language::json)
        theme.insert(QStringLiteral("keyword"), theme.value(QStringLiteral("literal")));
    // The only entry with a background; the table's styles set just the text colour and, for some,
    // italics.
    TextStyle root;
    root.color = onSurface;
    root.backgroundColor = surface;
    theme.insert(QStringLiteral("root"), root);
    return theme;
}

} // namespace veltrin::editor
