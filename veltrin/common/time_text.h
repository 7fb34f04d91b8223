#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace veltrin {

// Display forms of dates and times shared by every screen and file name.
// Every form is taken in local time.

// "yyyy-MM-dd", the year padded to four digits (file names, log days).
QString show(const QDateTime &time);
QString show(const QDate &date);

// "dd-MM-yyyy", the year in plain digits (dates on data screens).
QString showDate(const QDateTime &time);

// "HH:mm:ss", 24-hour clock.
QString showTime(const QDateTime &time);

// "dd-MM-yyyy HH:mm:ss" (the form log records carry).
QString showFull(const QDateTime &time);

// Whether the time lies strictly before now.
bool isBeforeNow(const QDateTime &time);

// A run time "HH:mm:ss" with at least two hour digits; "00:00:00" when
// absent; "999:59:59" once the hours pass 999.
QString getTimeText(std::optional<qint64> milliseconds);

// The last two characters of "0" + the number: 5 -> "05", 42 -> "42".
QString getDateStringLast2(int number);

// How long ago a time was, in the unit its text uses: the localisation
// layer turns it into "3 days ago", "Just now" or "Unknown".
struct LastUpdateAge {
    enum class Unit { unknown, justNow, minutes, hours, days, months, years };
    Unit unit = Unit::unknown;
    qint64 count = 0;

    bool operator==(const LastUpdateAge &) const = default;
};

// Times in 1970 or earlier are unknown; a future time is "just now".
LastUpdateAge lastUpdateAge(const QDateTime &time, const QDateTime &now = QDateTime::currentDateTime());

} // namespace veltrin
