/*
 * Formats numbers for display: byte amounts are scaled to a unit and trimmed by fixed(), while
 * counts go through ICU's compact notation.
 */
#include "veltrin/common/num_ext.h"

#include <QLocale>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>

namespace veltrin {

namespace {

TrafficText byteAmount(double bytes, int decimals) {
    double amount = bytes;
    int index = 0;
    // 1536 is divided once and becomes 1.5 with index 1, KB. Stopping at index 4 keeps larger
    // amounts in TB and the index inside the name list.
    while (amount >= 1024 && index < 4) {
        amount /= 1024;
        ++index;
    }
    return {fixed(amount, decimals), index, trafficUnitNames()[index]};
}

} // namespace

const QStringList &trafficUnitNames() {
    static const QStringList names{QStringLiteral("B"), QStringLiteral("KB"), QStringLiteral("MB"),
                                   QStringLiteral("GB"), QStringLiteral("TB")};
    return names;
}

TrafficText traffic(double bytes) { return byteAmount(bytes, 1); }
TrafficText quota(double bytes) { return byteAmount(bytes, 2); }

QString fixed(double value, int decimals) {
    QString text = QString::number(value, 'f', decimals);
    // Without a point the zeros belong to the number: "100" must not become "1".
    if (!text.contains(u'.'))
        return text;
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

QString compact(qint64 value) {
    // Formatting with a finished formatter is thread-safe.
    static const icu::number::LocalizedNumberFormatter formatter =
        icu::number::NumberFormatter::withLocale(icu::Locale(QLocale().name().toLatin1().constData()))
            .notation(icu::number::Notation::compactShort());
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = formatter.formatInt(value, status).toString(status);
    // ICU calls do nothing once status holds a failure, so one check covers both steps.
    if (U_FAILURE(status))
        return QString::number(value);
    // Both sides are UTF-16; QString copies the characters before text is destroyed.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace veltrin
