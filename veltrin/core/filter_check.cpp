/*
 * Lets the core judge a filter list, turning exceptions and answers of the wrong length into
 * nullopt; an empty list passes all_of and returns empty.
 */
#include "veltrin/core/filter_check.h"

#include <algorithm>

namespace veltrin {

QCoro::Task<std::optional<QStringList>> checkFilters(CoreController &core, QStringList filters) {
    if (std::all_of(filters.cbegin(), filters.cend(), [](const QString &filter) { return filter.isEmpty(); }))
        co_return QStringList(filters.size(), QString());
    // Taken before the move below, which leaves filters unspecified.
    const qsizetype count = filters.size();
    try {
        auto asking = core.validateFilters(std::move(filters));
        QStringList answer = co_await asking;
        if (answer.size() != count)
            co_return std::nullopt;
        co_return answer;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace veltrin
