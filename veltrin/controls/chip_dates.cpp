/*
 * Checks validity before either helper sees the time, so an invalid expiry has no text and never
 * counts as expired.
 */
#include "veltrin/controls/chip_dates.h"

#include "veltrin/common/time_text.h"

namespace veltrin::controls {

QString ChipDates::dateText(const QDateTime &time) const { return time.isValid() ? showDate(time) : QString(); }

bool ChipDates::expired(const QDateTime &time) const { return time.isValid() && isBeforeNow(time); }

} // namespace veltrin::controls
