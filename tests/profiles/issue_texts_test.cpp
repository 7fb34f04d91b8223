// The texts of custom-profile issues in every language the catalogues
// ship, and the filter text's pieces.
#include "tests/support/qt_print.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/profiles/custom_issue.h"
#include "veltrin/profiles/filter_text.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// The order matters: the test below reads position 7 as the group loop, so a kind inserted before
// it shifts that index. InvalidPayloadIssue appears once for each of three errors because its text
// depends on the error.
QList<CustomIssue> everyKind() {
    return {EmptyNameIssue{},
            ReservedNameIssue{"DIRECT"},
            DuplicateNameIssue{"A"},
            CoreRejectedIssue{"bad"},
            MissingProxiesIssue{{"a", "b"}},
            MissingProvidersIssue{{"p"}},
            NoProxySourceIssue{},
            GroupLoopIssue{{"A", "B", "C"}},
            InvalidEmptyFallbackIssue{"F"},
            InvalidFilterIssue{"Filter", "missing )"},
            InvalidPayloadIssue{RulePayloadError::network},
            InvalidPayloadIssue{RulePayloadError::numberRange},
            InvalidPayloadIssue{RulePayloadError::dscpRange},
            MissingRuleSetIssue{"set"},
            MissingSubRuleIssue{"sub"},
            MissingTargetIssue{"T"},
            MissingDialerIssue{"D"},
            DialerLoopIssue{"p", "g"}};
}

TEST(IssueTexts, EveryKindHasItsOwnTextInEveryLanguage) {
    QStringList english;
    AppLocalizations::load(l10n::AppLocale("en"));
    // message() takes no locale and uses the language loaded last, so the English texts must be
    // collected before the loop loads another one.
    for (const CustomIssue &issue : everyKind())
        english.append(issue.message());
    EXPECT_EQ(english[7], QString::fromUtf8("Proxy groups reference each other in a loop: A › B › C"));
    for (const char *locale : {"es", "fr", "ja", "ko", "ru", "zh_CN"}) {
        AppLocalizations::load(l10n::AppLocale(QString::fromLatin1(locale)));
        const QList<CustomIssue> issues = everyKind();
        // Both lists come from everyKind(), so equal positions hold the same issue. The check for
        // a left-over brace works because no sample value contains one.
        for (qsizetype i = 0; i < issues.size(); ++i) {
            const QString text = issues[i].message();
            // The language's own text, its placeholders filled.
            EXPECT_NE(text, english[i]) << locale << " " << issues[i].toString().toStdString();
            EXPECT_FALSE(text.contains(u'{')) << locale << " " << text.toStdString();
        }
        // The names keep the loop's own separator in every language.
        EXPECT_TRUE(issues[7].message().contains(QString::fromUtf8("A › B › C"))) << locale;
    }
    // The loaded language outlives this test, so English is put back for tests that run later in
    // the same process.
    AppLocalizations::load(l10n::AppLocale("en"));
}

TEST(FilterText, PiecesAndTheirJoin) {
    struct Case {
        // Absent and empty text both give no pieces, and empty pieces between backticks are
        // dropped: "a``b`" gives just "a" and "b".
        std::optional<QString> text;
        QStringList parts;
    } cases[] = {
        {std::nullopt, {}}, {QString(), {}},       {"``", {}},
        {"^HK", {"^HK"}},   {"a``b`", {"a", "b"}}, {"`(?i)us`jp", {"(?i)us", "jp"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(filterParts(c.text), c.parts) << c.text.value_or("(none)").toStdString();
    // Joining no pieces gives an absent text, not an empty one.
    EXPECT_EQ(joinFilterParts({}), std::nullopt);
    EXPECT_EQ(joinFilterParts({"a", "b"}), QString("a`b"));
}

} // namespace
