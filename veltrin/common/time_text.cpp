/*
 * Turns dates, moments and durations into text, or into a unit with a count. Moments are converted
 * with toLocalTime() before their date or clock part is taken, and then pass through the shared
 * helpers `dayFirst` and `clock`, which rely on `two` for padding. No state is kept between calls.
 */
#include "veltrin/common/time_text.h"

namespace veltrin {

namespace {
// The width is a minimum: 5 gives "05", while 123 keeps its three digits, which getTimeText needs
// for long runs.
QString two(qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

QString dayFirst(const QDate &d) { return two(d.day()) + u'-' + two(d.month()) + u'-' + QString::number(d.year()); }

QString clock(const QTime &t) { return two(t.hour()) + u':' + two(t.minute()) + u':' + two(t.second()); }
} // namespace

QString show(const QDate &date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString show(const QDateTime &time) { return show(time.toLocalTime().date()); }

QString showDate(const QDateTime &time) { return dayFirst(time.toLocalTime().date()); }

QString showTime(const QDateTime &time) { return clock(time.toLocalTime().time()); }

QString showFull(const QDateTime &time) {
    const QDateTime local = time.toLocalTime();
    return dayFirst(local.date()) + u' ' + clock(local.time());
}

bool isBeforeNow(const QDateTime &time) { return time < QDateTime::currentDateTime(); }

QString getTimeText(std::optional<qint64> milliseconds) {
    if (!milliseconds)
        return QStringLiteral("00:00:00");
    // 3725000 ms is 3725 s: 1 hour, 62 % 60 = 2 minutes and 5 seconds, so "01:02:05".
    const qint64 totalSeconds = *milliseconds / 1000;
    const qint64 hours = totalSeconds / 3600;
    if (hours > 999)
        return QStringLiteral("999:59:59");
    return two(hours) + u':' + two(totalSeconds / 60 % 60) + u':' + two(totalSeconds % 60);
}

QString getDateStringLast2(int number) { return (u'0' + QString::number(number)).right(2); }

LastUpdateAge lastUpdateAge(const QDateTime &time, const QDateTime &now) {
    using Unit = LastUpdateAge::Unit;
    // An invalid time has year 0 here, so it counts as unknown too.
    if (time.toLocalTime().date().year() <= 1970)
        return {Unit::unknown, 0};
    const qint64 ms = time.msecsTo(now);
    const qint64 days = ms / 86400000; // towards zero
    // Limits and divisors fit together so that a count is at least 1: 364 days give 364 / 30 = 12
    // months, 365 days give 1 year. A future time makes ms negative, fails each test and ends as
    // justNow.
    if (days > 364)
        return {Unit::years, days / 365};
    if (days > 29)
        return {Unit::months, days / 30};
    if (days >= 1)
        return {Unit::days, days};
    if (ms / 3600000 >= 1)
        return {Unit::hours, ms / 3600000};
    if (ms / 60000 >= 1)
        return {Unit::minutes, ms / 60000};
    return {Unit::justNow, 0};
}

} // namespace veltrin
