#pragma once

// Text forms of plain configuration values (what a value "reads as" when a
// text is wanted: a group name given as a number, a port given as a text)
// and the one integer syntax the configuration model accepts.

#include "veltrin/common/json_fwd.h"

#include <QString>
#include <QStringView>
#include <optional>
#include <string>

namespace veltrin {

// A text as it is; integers in decimal; reals with a point ("2.5", "2.0");
// "true"/"false"; "null"; lists as "[a, b]" and maps as "{k: v}" of the
// members' text forms.
QString textForm(const Json &value);

// The text form of a value as the core's text fields take it: a text as it
// is, anything else as its compact JSON ("80", "[1,2]").
std::string coreTextForm(const Json &value);

// An integer written with an optional sign, in decimal or as "0x" hex,
// blanks around it ignored, within the signed 64-bit range; anything else
// (an empty text, "2.5", "1e3", an overflow) gives none.
std::optional<qint64> parseInteger(QStringView text);
// The same syntax without the blanks: a blank anywhere gives none.
std::optional<qint64> parseBareInteger(QStringView text);

// The value of a hexadecimal digit (either letter case), or -1.
int hexDigitValue(char16_t c);

// The integral part of a real number, cut toward zero, when it lies within
// the signed 64-bit range (NaN and the infinities do not).
std::optional<qint64> integralPart(double value);

} // namespace veltrin
