#pragma once

// The text form of group and provider filters: several regular
// expressions in one text, separated by backticks ("`"); empty pieces
// carry no meaning.

#include <QString>
#include <QStringList>
#include <optional>

namespace veltrin {

// The expressions of a filter text, empty pieces dropped, in order; none
// for an absent text.
QStringList filterParts(const std::optional<QString> &text);
// The filter text of the expressions; none for no expression, so that an
// emptied filter is stored as absent rather than as an empty text.
std::optional<QString> joinFilterParts(const QStringList &parts);

} // namespace veltrin
