// The selection sheet's rules as case tables: the search field from ten
// values on (and while a query has terms), what a query and the values
// already taken leave of the sections (the subtitle matched too, empty
// sections dropped), and the selected value's first place.
#include "veltrin/forms/selection_rules.h"

#include <gtest/gtest.h>

namespace veltrin::forms {
namespace {

QVariantList numbers(int from, int to) {
    QVariantList out;
    for (int i = from; i <= to; ++i)
        out.append(QStringLiteral("v%1").arg(i));
    return out;
}

const SelectionLabel byText = [](const QVariant &value) { return value.toString(); };

TEST(SelectionRules, TheSearchShowsFromTenValuesOrWhileAQueryHasTerms) {
    struct Case {
        QList<int> sizes;
        QString query;
        bool offered;
    } cases[] = {
        {{9}, {}, false},
        {{10}, {}, true},
        {{4, 5}, {}, false},
        {{4, 6}, {}, true},
        {{}, {}, false},
        // Typing keeps the field although the list it leaves is short.
        {{3}, QStringLiteral("zz"), true},
        {{9}, QStringLiteral("  "), false},
    };
    for (const Case &c : cases) {
        QList<SelectionSection> sections;
        int next = 0;
        for (int size : c.sizes) {
            sections.append({.title = {}, .values = numbers(next, next + size - 1), .subtitle = {}});
            next += size;
        }
        EXPECT_EQ(selectionOffersSearch(sections, SearchQuery(c.query)), c.offered)
            << c.sizes.size() << " sections, query '" << c.query.toStdString() << "'";
    }
}

TEST(SelectionRules, AQueryAndTheRemovedValuesLeaveTheMatchingSections) {
    const QList<SelectionSection> given = {
        {.title = QStringLiteral("Groups"),
         .values = {QStringLiteral("Auto"), QStringLiteral("Fallback")},
         .subtitle = [](const QVariant &v) -> std::optional<QString> {
             return v.toString() == QStringLiteral("Auto") ? std::optional<QString>(QStringLiteral("Lowest delay"))
                                                           : std::nullopt;
         }},
        {.title = QStringLiteral("Proxies"),
         .values = {QStringLiteral("Tokyo"), QStringLiteral("Auto")},
         .subtitle = {}},
    };
    struct Case {
        QString query;
        QVariantList removed;
        QList<QStringList> shown; // per section left: title then values
    } cases[] = {
        {{}, {}, {{"Groups", "Auto", "Fallback"}, {"Proxies", "Tokyo", "Auto"}}},
        // Terms are all needed, in any case and order, label or subtitle.
        {QStringLiteral("DELAY"), {}, {{"Groups", "Auto"}}},
        {QStringLiteral("auto lowest"), {}, {{"Groups", "Auto"}}},
        {QStringLiteral("to"), {}, {{"Groups", "Auto"}, {"Proxies", "Tokyo", "Auto"}}},
        {QStringLiteral("nothing"), {}, {}},
        // A removed value leaves every section it stands in.
        {{}, {QStringLiteral("Auto")}, {{"Groups", "Fallback"}, {"Proxies", "Tokyo"}}},
        {{}, {QStringLiteral("Auto"), QStringLiteral("Fallback")}, {{"Proxies", "Tokyo"}}},
    };
    for (const Case &c : cases) {
        QList<QStringList> shown;
        for (const SelectionSection &section :
             matchingSelectionSections(given, byText, SearchQuery(c.query), c.removed)) {
            QStringList line{section.title};
            for (const QVariant &value : section.values)
                line.append(value.toString());
            shown.append(line);
        }
        EXPECT_EQ(shown, c.shown) << "query '" << c.query.toStdString() << "'";
    }
}

TEST(SelectionRules, TheSelectedValueStandsAtItsFirstPlace) {
    const QList<SelectionSection> sections = {
        {.title = {}, .values = numbers(0, 2), .subtitle = {}},
        {.title = {}, .values = numbers(2, 40), .subtitle = {}},
    };
    struct Case {
        QVariant selected;
        SelectionLocation at;
    } cases[] = {
        {QStringLiteral("v1"), {0, 1}},
        // Listed twice: the first section holds the reveal.
        {QStringLiteral("v2"), {0, 2}},
        {QStringLiteral("v40"), {1, 38}},
        {QStringLiteral("v41"), {}},
        {QVariant(), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(locateSelection(sections, c.selected), c.at) << c.selected.toString().toStdString();
}

} // namespace
} // namespace veltrin::forms
