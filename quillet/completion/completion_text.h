/*
 * Trims white space on one side of a text and builds suggestions that carry a label and at most a
 * detail, without a snippet, so that sources need not spell out the empty members.
 */
#pragma once

// Small text and suggestion helpers the completion sources share.
#include "quillet/completion_records.h"

#include <QStringList>

namespace quillet {

inline QString leftTrimmed(const QString &text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}

// Takes its text by value because it chops that copy; a text of white space only ends up empty.
inline QString rightTrimmed(QString text) {
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

inline QuilletSuggestion plainSuggestion(const QString &label, std::optional<QString> detail = std::nullopt) {
    return {label, std::move(detail), std::nullopt};
}

inline std::vector<QuilletSuggestion> plainSuggestions(const QStringList &labels) {
    std::vector<QuilletSuggestion> out;
    out.reserve(labels.size());
    for (const QString &label : labels)
        out.push_back(plainSuggestion(label));
    return out;
}

} // namespace quillet
