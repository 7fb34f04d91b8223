/*
 * Checks the spelling of a number against fixed patterns before converting it, and the scheme of a
 * link before it may be opened.
 */
#include "veltrin/profiles/header_values.h"

#include "veltrin/common/text_ext.h"
#include "veltrin/records/text_form.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace veltrin::headervalues {

std::optional<qint64> parseInteger(const QString &text) { return parseBareInteger(text); }

std::optional<double> parseDouble(const QString &text) {
    static const QRegularExpression decimal(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    static const QRegularExpression special(QStringLiteral(R"(^([+-]?)(NaN|Infinity)$)"));
    if (decimal.match(text).hasMatch()) {
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (ok)
            return value;
        // Beyond the range of doubles: an infinity of that sign.
        return text.startsWith(u'-') ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity();
    }
    const auto m = special.match(text);
    if (m.hasMatch()) {
        // A sign before NaN is accepted and dropped. Both words are matched in exactly this letter
        // case.
        if (m.captured(2) == QLatin1String("NaN"))
            return std::numeric_limits<double>::quiet_NaN();
        return m.captured(1) == QLatin1String("-") ? -std::numeric_limits<double>::infinity()
                                                   : std::numeric_limits<double>::infinity();
    }
    return std::nullopt;
}

std::optional<double> parseFiniteDouble(const QString &text) {
    const auto value = parseDouble(text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

bool isOpenableLink(const QString &text) {
    const auto url = veltrin::webUri(text);
    if (!url)
        return false;
    // Lower-casing first makes the comparison independent of how the scheme was written.
    const QString scheme = url->scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace veltrin::headervalues
