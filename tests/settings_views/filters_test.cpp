// The filter form's checks and the list's edits as case tables: the first
// problem on the trimmed texts in order (a label of spaces is empty, a
// label taken by another filter is refused, the core's complaint comes
// last), and an edit that replaces every filter of the former label in
// place while an addition goes last.
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/views/settings/filters_page.h"

#include <gtest/gtest.h>

namespace veltrin::settings_views {
namespace {

class Filters : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AppLocalizations::load(l10n::AppLocale(QStringLiteral("en"))); }
};

Filter filter(const char *label, const char *regex) {
    return Filter({.label = QString::fromUtf8(label), .regex = QString::fromUtf8(regex)});
}

TEST_F(Filters, TheFormShowsItsFirstProblemOnTheTrimmedTexts) {
    const QStringList taken{QStringLiteral("Japan")};
    struct Case {
        const char *label;
        const char *regex;
        std::optional<QString> coreError;
        std::optional<FilterProblem> expected;
    } cases[] = {
        {"   ", "", std::nullopt, FilterProblem{FilterField::label, "Label cannot be empty"}},
        {" Japan ", "jp", std::nullopt, FilterProblem{FilterField::label, "Label already exists"}},
        {"Hong Kong", "  ", QStringLiteral("bad"), FilterProblem{FilterField::regex, "Regex cannot be empty"}},
        {"Hong Kong", "(x", QStringLiteral("missing )"), FilterProblem{FilterField::regex, "missing )"}},
        {"japan", "jp", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(filterProblem(QString::fromUtf8(c.label), QString::fromUtf8(c.regex), taken, c.coreError), c.expected)
            << c.label << " / " << c.regex;
}

TEST_F(Filters, AnEditReplacesEveryFilterOfItsFormerLabelInPlace) {
    const QList<Filter> stored{filter("HK", "hk"), filter("JP", "jp"), filter("HK", "hong")};
    struct Case {
        const char *name;
        std::optional<QString> former;
        QList<Filter> expected;
    } cases[] = {
        {"renamed in place, both copies",
         QStringLiteral("HK"),
         {filter("Hong Kong", "hk|hong"), filter("JP", "jp"), filter("Hong Kong", "hk|hong")}},
        {"added at the end",
         std::nullopt,
         {filter("HK", "hk"), filter("JP", "jp"), filter("HK", "hong"), filter("Hong Kong", "hk|hong")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(filtersAfterEdit(stored, c.former, filter("Hong Kong", "hk|hong")), c.expected) << c.name;
}

} // namespace
} // namespace veltrin::settings_views
