/*
 * Pure functions behind the selection sheet: one filters the sections, one decides whether search
 * is offered, and one finds the selected value in the filtered result, whose indexes hold only for
 * that list.
 */
#include "veltrin/forms/selection_rules.h"

namespace veltrin::forms {

QList<SelectionSection> matchingSelectionSections(const QList<SelectionSection> &given, const SelectionLabel &label,
                                                  const SearchQuery &query, const QVariantList &removed) {
    QList<SelectionSection> out;
    for (const SelectionSection &section : given) {
        SelectionSection kept{.title = section.title, .values = {}, .subtitle = section.subtitle};
        for (const QVariant &value : section.values) {
            if (removed.contains(value))
                continue;
            // Without search terms the label and subtitle functions aren't called at all.
            if (query.isNotEmpty()) {
                const std::optional<QString> subtitle =
                    section.subtitle ? section.subtitle(value) : std::optional<QString>();
                if (!query.matches({label(value), subtitle}))
                    continue;
            }
            kept.values.append(value);
        }
        if (!kept.values.isEmpty())
            out.append(std::move(kept));
    }
    return out;
}

bool selectionOffersSearch(const QList<SelectionSection> &given, const SearchQuery &query) {
    // The field stays during a search, so the query can still be cleared.
    if (query.isNotEmpty())
        return true;
    qsizetype count = 0;
    for (const SelectionSection &section : given)
        count += section.values.size();
    // Sections of 6 and 4 values reach the limit of 10 together; 5 and 4 don't.
    return count >= kSelectionSearchFrom;
}

SelectionLocation locateSelection(const QList<SelectionSection> &matching, const QVariant &selected) {
    if (!selected.isValid())
        return {};
    // Sections are searched in display order, so a duplicate resolves to its first occurrence.
    for (int s = 0; s < matching.size(); ++s)
        if (const qsizetype index = matching[s].values.indexOf(selected); index >= 0)
            return {.section = s, .index = int(index)};
    return {};
}

} // namespace veltrin::forms
