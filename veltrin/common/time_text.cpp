#include "veltrin/common/time_text.h"

namespace veltrin {

namespace {
QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }
} // namespace

QString showFull(const QDateTime &local) {
    const QDate d = local.date();
    const QTime t = local.time();
    return two(d.day()) + u'-' + two(d.month()) + u'-' + QString::number(d.year()) + u' ' + two(t.hour()) + u':' +
           two(t.minute()) + u':' + two(t.second());
}

QString showDate(const QDate &date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

} // namespace veltrin
