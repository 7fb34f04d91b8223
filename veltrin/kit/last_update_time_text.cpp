/*
 * Turns a time stamp into a text of its age and keeps that text current with a timer. Each setter
 * that changes something emits its own signal and then calls refresh, as the timer does, so
 * refresh is the one place where the text changes and the timer starts or stops.
 */
#include "veltrin/kit/last_update_time_text.h"

#include "veltrin/common/time_text.h"
#include "veltrin/l10n/app_localizations.h"

namespace veltrin::kit {

QString lastUpdateTimeDesc(const QDateTime &time, bool isShort, const QDateTime &now) {
    const AppLocalizations &texts = currentAppLocalizations();
    const LastUpdateAge age = lastUpdateAge(time, now);
    const double n = double(age.count);
    switch (age.unit) {
    case LastUpdateAge::Unit::unknown:
        return texts.unknown();
    case LastUpdateAge::Unit::justNow:
        return texts.justNow();
    case LastUpdateAge::Unit::minutes:
        return isShort ? texts.minutesAgoShort(n) : texts.minutesAgo(n);
    case LastUpdateAge::Unit::hours:
        return isShort ? texts.hoursAgoShort(n) : texts.hoursAgo(n);
    case LastUpdateAge::Unit::days:
        return isShort ? texts.daysAgoShort(n) : texts.daysAgo(n);
    case LastUpdateAge::Unit::months:
        return isShort ? texts.monthsAgoShort(n) : texts.monthsAgo(n);
    case LastUpdateAge::Unit::years:
        return isShort ? texts.yearsAgoShort(n) : texts.yearsAgo(n);
    }
    // Reached only by a unit value outside the enum, as each case returns.
    return {};
}

LastUpdateTimeText::LastUpdateTimeText(QObject *parent) : QObject(parent) {
    tick_.setInterval(kPeriodMs);
    connect(&tick_, &QTimer::timeout, this, &LastUpdateTimeText::refresh);
}

void LastUpdateTimeText::setDateTime(const QVariant &value) {
    if (value == dateTime_)
        return;
    dateTime_ = value;
    emit dateTimeChanged();
    refresh();
}

void LastUpdateTimeText::setShort(bool value) {
    if (value == isShort_)
        return;
    isShort_ = value;
    emit isShortChanged();
    refresh();
}

void LastUpdateTimeText::setActive(bool value) {
    if (value == active_)
        return;
    active_ = value;
    emit activeChanged();
    refresh();
}

// The text is worked out even while inactive; only the ticking depends on active_. Becoming active
// therefore corrects a stale text at once.
void LastUpdateTimeText::refresh() {
    const QDateTime time = dateTime_.toDateTime();
    const QString next = time.isValid() ? lastUpdateTimeDesc(time, isShort_) : QString();
    // Starting a running timer restarts its period, so the next tick comes a full 60 seconds after
    // the latest refresh, not on the clock's minute.
    if (time.isValid() && active_)
        tick_.start();
    else
        tick_.stop();
    if (next == text_)
        return;
    text_ = next;
    emit textChanged();
}

} // namespace veltrin::kit
