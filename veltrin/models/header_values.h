#pragma once

// Value syntax shared by the profile record, the subscription headers and
// the panel offers: numbers as providers write them, web links, and the
// link check that decides whether a link from outside may be opened or
// fetched.

#include <QString>
#include <QUrl>
#include <functional>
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

// The text as a URL with scheme http, https or ftp (any case) and a
// non-empty host; a first failed parse is retried with every "@" before
// the last one of the authority written as "%40".
std::optional<QUrl> webUri(const QString &text);
bool isUrl(const QString &text);

// Whether a link from outside (headers, profiles) may be opened or fetched:
// a web URL whose scheme is http or https. ftp and every other scheme are
// refused.
bool isOpenableLink(const QString &text);

// The text trimmed when present and not blank, else the first candidate
// that is not blank, trimmed; else "".
QString takeFirstValid(const std::optional<QString> &text, const QList<std::optional<QString>> &candidates);

// A label the test reports as free: the trimmed label (or fallback), cut to
// 64 UTF-16 units; when taken, a counter "(n)" is appended without a blank,
// continuing from a counter it already ends with, the base cut so that the
// whole stays within 64 units.
QString uniqueLabelFor(const QString &label, const QString &fallback,
                       const std::function<bool(const QString &)> &isTaken);

} // namespace veltrin::headervalues
