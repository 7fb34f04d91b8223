#pragma once

#include <QString>
#include <QStringList>

namespace veltrin {

// Display forms of numbers shared by every screen.

// A byte amount split for display: the number text and the unit (B, KB,
// MB, GB or TB, in steps of 1024); shown as value immediately followed by
// unit ("1.5KB"). The data model's TrafficShow is made from it.
struct TrafficText {
    QString value;
    int unitIndex = 0; // 0 = B ... 4 = TB
    QString unit;

    QString show() const { return value + unit; }
    bool operator==(const TrafficText &) const = default;
};

// "B", "KB", "MB", "GB", "TB".
const QStringList &trafficUnitNames();

// At most one decimal (traffic, speeds).
TrafficText traffic(double bytes);
// At most two decimals (subscription usage and totals).
TrafficText quota(double bytes);

// `decimals` decimals, then trailing zeros after the point and a trailing
// "." removed: fixed(2.50, 2) = "2.5", fixed(3.0, 1) = "3".
QString fixed(double value, int decimals);

// The count in the short compact notation of the locale current when the
// formatter was first used ("1.2K", "3M" in English).
QString compact(qint64 value);

} // namespace veltrin
