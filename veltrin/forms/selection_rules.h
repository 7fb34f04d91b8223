#pragma once
// The selection sheet's rules, apart from its page: which values a search
// and the values already taken leave in each section, when the search
// field is offered, and where the selected value stands so the page can
// bring its row into view.
#include "veltrin/common/text_ext.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace veltrin::forms {

struct SelectionSection {
    QString title;
    QVariantList values;
    // The text under a value's label, when the section gives one.
    std::function<std::optional<QString>(const QVariant &)> subtitle;
};

// A value's row: its section among the matching ones and its index there.
struct SelectionLocation {
    int section = -1;
    int index = -1;
    bool found() const { return section >= 0; }
    bool operator==(const SelectionLocation &) const = default;
};

using SelectionLabel = std::function<QString(const QVariant &)>;

// The search field shows from this many values on (counted before any
// filtering), and stays while the query has terms.
inline constexpr int kSelectionSearchFrom = 10;

// The sections as shown: without the removed values, only the values whose
// label and subtitle match the query, and no section left empty.
QList<SelectionSection> matchingSelectionSections(const QList<SelectionSection> &given, const SelectionLabel &label,
                                                  const SearchQuery &query, const QVariantList &removed = {});

bool selectionOffersSearch(const QList<SelectionSection> &given, const SearchQuery &query);

// The first matching section holding the selected value and its index; not
// found for no selection or a value not listed.
SelectionLocation locateSelection(const QList<SelectionSection> &matching, const QVariant &selected);

} // namespace veltrin::forms
