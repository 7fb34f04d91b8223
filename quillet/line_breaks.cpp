/*
 * Turns line breaks into LF with two replacements over a copy.
 */
#include "quillet/line_breaks.h"

namespace quillet {

QString normalizeLineBreaks(const QString &text) {
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    // Pairs go first; otherwise each CR LF would end as two LFs.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

} // namespace quillet
