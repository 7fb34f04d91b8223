#pragma once

// Value syntax shared by the profile record, the subscription headers and
// the panel offers: numbers as providers write them, and the link check
// that decides whether a link from outside may be opened or fetched (web
// URLs themselves: webUri / isUrl in veltrin/common/text_ext.h).

#include <QString>
#include <optional>

namespace veltrin::headervalues {

// An integer: decimal with an optional sign, or hexadecimal after "0x"
// (after the sign, either letter case). No blanks; out of range fails.
std::optional<qint64> parseInteger(const QString &text);
// A finite real number in decimal or exponent notation ("1.9e3", ".5",
// "-2."); "NaN" and "Infinity" are read but are not finite, so fail here.
std::optional<double> parseFiniteDouble(const QString &text);
// A real number as above, but infinite and not-a-number values are kept.
std::optional<double> parseDouble(const QString &text);

// Whether a link from outside (headers, profiles) may be opened or fetched:
// a web URL whose scheme is http or https. ftp and every other scheme are
// refused.
bool isOpenableLink(const QString &text);

} // namespace veltrin::headervalues
