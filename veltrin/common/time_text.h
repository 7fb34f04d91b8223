#pragma once

#include <QDateTime>
#include <QString>

namespace veltrin {

// Display forms of dates and times shared by every screen and file name.

// "dd-MM-yyyy HH:mm:ss" in 24-hour time (the form log records carry).
QString showFull(const QDateTime &local);

// "yyyy-MM-dd", the year padded to four digits (file names, log day text).
QString showDate(const QDate &date);

} // namespace veltrin
