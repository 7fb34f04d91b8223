/*
 * Turns plain Json values into readable text and reads integers back from text under one strict
 * syntax. textForm returns a lone text directly and otherwise has appendForm walk the value
 * recursively into one growing string, while coreTextForm keeps the JSON punctuation. Both integer
 * parsers end in parseBareInteger, which answers malformed or overflowing input with an empty
 * optional instead of throwing.
 */
#include "veltrin/records/text_form.h"

#include "veltrin/common/json.h"
#include "veltrin/records/values.h"

#include <cmath>
#include <limits>

namespace veltrin {

namespace {

// Nested texts get no quotes or escapes, so ["a", 2.0, null] becomes [a, 2.0, null]: a form to
// read, not one to parse back.
void appendForm(QString &out, const Json &value) {
    switch (value.type()) {
    case Json::value_t::string:
        out += QString::fromStdString(value.get_ref<const std::string &>());
        return;
    case Json::value_t::number_integer:
        out += QString::number(value.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        out += QString::number(value.get<std::uint64_t>());
        return;
    case Json::value_t::number_float:
        out += detail::doubleText(value.get<double>());
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
        return;
    case Json::value_t::array: {
        out += u'[';
        bool first = true;
        for (const Json &element : value) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            appendForm(out, element);
        }
        out += u']';
        return;
    }
    case Json::value_t::object: {
        out += u'{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            out += QString::fromStdString(it.key());
            out += QStringLiteral(": ");
            appendForm(out, it.value());
        }
        out += u'}';
        return;
    }
    default:
        out += QStringLiteral("null");
        return;
    }
}

} // namespace

QString textForm(const Json &value) {
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    QString out;
    appendForm(out, value);
    return out;
}

std::string coreTextForm(const Json &value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

std::optional<qint64> parseInteger(QStringView text) { return parseBareInteger(text.trimmed()); }

std::optional<qint64> parseBareInteger(QStringView text) {
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (text.front() == u'+' || text.front() == u'-') {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    int base = 10;
    // A bare "0x" is too short to count as hex; it stays decimal and fails at the "x".
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text = text.mid(2);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Accumulate as a negative number so that the smallest value fits.
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    qint64 acc = 0;
    for (const QChar c : text) {
        const int digit = hexDigitValue(c.unicode());
        if (digit < 0 || digit >= base)
            return std::nullopt;
        // Tests before multiplying, since signed overflow is undefined. The division cuts toward
        // zero, which makes the bound exact: with acc at -922337203685477580 a next digit of 8
        // still fits and gives the minimum, while 9 is refused.
        if (acc < (kMin + digit) / base)
            return std::nullopt;
        acc = acc * base - digit;
    }
    if (negative)
        return acc;
    // The minimum has no positive counterpart, so "9223372036854775808" without a minus gives
    // none.
    if (acc == kMin)
        return std::nullopt;
    return -acc;
}

int hexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

std::optional<qint64> integralPart(double value) {
    const double cut = std::trunc(value);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // upper bound is exclusive because 2^63 itself does not fit; -2.7 gives -2.
    if (!(cut >= -9223372036854775808.0 && cut < 9223372036854775808.0))
        return std::nullopt;
    return qint64(cut);
}

} // namespace veltrin
