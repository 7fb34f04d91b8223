#pragma once

#include <QString>

namespace quillet {

// The editor's one line-break rule: CR LF and a lone CR become LF in every
// text that enters the editor, so the rope and all line arithmetic see LF
// only. Gives the same string when it holds no CR.
QString normalizeLineBreaks(const QString &text);

} // namespace quillet
