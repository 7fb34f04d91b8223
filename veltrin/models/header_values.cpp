/*
 * Reads numbers from text and decides which links may be opened. Text that does not match the
 * expected syntax gives an empty optional, never a partly read number. parseFiniteDouble filters
 * the result of parseDouble, and the link check narrows what webUri accepts.
 */
#include "veltrin/models/header_values.h"

#include "veltrin/common/text_ext.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace veltrin::headervalues {

std::optional<qint64> parseInteger(const QString &text) {
    QStringView rest(text);
    bool negative = false;
    if (rest.startsWith(u'+') || rest.startsWith(u'-')) {
        negative = rest.front() == u'-';
        rest = rest.mid(1);
    }
    int base = 10;
    // A bare "0x" is too short for this branch, stays decimal and then fails on the x.
    if (rest.size() > 2 && rest[0] == u'0' && (rest[1] == u'x' || rest[1] == u'X')) {
        base = 16;
        rest = rest.mid(2);
    }
    if (rest.isEmpty())
        return std::nullopt;
    // toULongLong also tolerates surrounding blanks and a plus sign, so without this check "-+5"
    // would be read as -5.
    for (QChar c : rest) {
        const bool ok = base == 10 ? c.isDigit() && c.unicode() < 128 : QStringLiteral("0123456789abcdefABCDEF").contains(c);
        if (!ok)
            return std::nullopt;
    }
    bool ok = false;
    const quint64 magnitude = rest.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    if (negative) {
        // The negative range reaches one further: "-9223372036854775808" has magnitude 2^63, which
        // passes here, and the unsigned 0 - 2^63 wraps to the bits of the lowest qint64.
        if (magnitude > quint64(std::numeric_limits<qint64>::max()) + 1)
            return std::nullopt;
        return qint64(0 - magnitude);
    }
    if (magnitude > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return qint64(magnitude);
}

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
    // webUri lets ftp through as well, so the scheme is checked again.
    const QString scheme = url->scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace veltrin::headervalues
