#pragma once

// Small text helpers shared by the self-update's files.

#include "veltrin/common/json.h"

#include <QRegularExpression>
#include <QString>
#include <optional>

namespace veltrin::updatetext {

// The pattern matched against the whole text (no trailing line feed slips
// through as it would with "$"). Patterns write digits as [0-9]: "\d" also
// takes other scripts' digits.
inline QRegularExpression anchored(const QString &pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

// A JSON string's text, or nothing for any other value.
inline std::optional<QString> stringOf(const Json &value) {
    if (!value.is_string())
        return std::nullopt;
    return QString::fromStdString(value.get<std::string>());
}

// A JSON value as text: a string as itself, a missing value as "null",
// anything else as JSON.
inline QString valueText(const Json &value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

inline const Json &memberOf(const Json &object, const char *key) {
    static const Json none;
    if (!object.is_object())
        return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

} // namespace veltrin::updatetext
