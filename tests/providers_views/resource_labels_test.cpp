// How imports name rule providers and scripts, and what a script may be
// downloaded from.
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/profiles/resource_labels.h"
#include "veltrin/views/providers/resource_pages.h"

#include <gtest/gtest.h>

namespace veltrin {
namespace {

class ResourceLabels : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The English texts must be loaded because the
    // URL problems below are compared word for word.
    static void SetUpTestSuite() { AppLocalizations::load(l10n::AppLocale(QStringLiteral("en"))); }
};

TEST_F(ResourceLabels, UrlsAreNamedAfterTheirFilesEachOnce) {
    const struct {
        QStringList urls;
        QStringList reserved;
        QStringList labels;
    } cases[] = {
        {{"https://a.example/rules.yaml", "https://b.example/x/rules.yaml", "http://c.example/rules.yaml"},
         {},
         {"rules", "rules(1)", "rules(2)"}},
        {{"https://a.example/rules.yaml"}, {"rules", "rules(1)"}, {"rules(2)"}},
        {{"https://a.example/", "https://b.example"}, {}, {"Rule providers", "Rule providers(1)"}},
        {{"https://a.example/rules(1).txt"}, {"rules(1)"}, {"rules(2)"}},
        {{"https://a.example/.hidden", "https://a.example/set.min.yaml/"}, {}, {".hidden", "set.min"}},
    };
    // A label is the last path segment without its last extension, so set.min.yaml gives set.min,
    // while .hidden stays whole. A URL without a file takes the fallback name. A taken label gets
    // the next free number, and an existing number is counted on: with rules(1) reserved,
    // rules(1).txt becomes rules(2), not rules(1)(1).
    for (const auto &c : cases) {
        SCOPED_TRACE(c.urls.join(u' ').toStdString());
        EXPECT_EQ(labelsForUrls(c.urls, c.reserved, QStringLiteral("Rule providers")), c.labels);
    }
}

TEST_F(ResourceLabels, AnImportKeepsAGivenNameAndNamesTheRestFromTheirUrls) {
    // Joins each label and URL into one string, so a single comparison covers both and their
    // order. Behavior and format are checked on the way, as imports set them to classical and
    // yaml.
    const auto labelsOf = [](const QList<ClashProvider> &providers) {
        QStringList labels;
        for (const ClashProvider &provider : providers) {
            EXPECT_EQ(provider.behavior(), RuleProviderBehavior::classical);
            EXPECT_EQ(provider.format(), RuleProviderFormat::yaml);
            labels.append(provider.label() + u'=' + provider.url());
        }
        return labels;
    };
    const QString url = QStringLiteral("https://a.example/rules.yaml");
    EXPECT_EQ(labelsOf(views::providersForImport({{" mine ", " " + url + " "}}, {})), QStringList{"mine=" + url});
    // A blank name falls back to the URL's file, and the reserved "rules" pushes it to rules(1).
    EXPECT_EQ(labelsOf(views::providersForImport({{"", url}}, {"rules"})), QStringList{"rules(1)=" + url});
    // The query plays no part in the name, so both entries start from "rules", yet it must stay in
    // the stored URL.
    EXPECT_EQ(labelsOf(views::providersForImport({{"", url}, {"", url + "?v=2"}}, {})),
              QStringList({"rules=" + url, "rules(1)=" + url + "?v=2"}));
    // Two entries carry no names: the form's batch gives none.
    const QList<ClashProvider> two = views::providersForImport({{"", url}, {"", url}}, {});
    // Stops the test here on a wrong size, since the next line indexes both elements.
    ASSERT_EQ(two.size(), 2);
    EXPECT_NE(two[0].id(), two[1].id());
}

TEST_F(ResourceLabels, ScriptsAreDownloadedOnlyOverHttpOrHttps) {
    const struct {
        const char *text;
        const char *problem;
    } cases[] = {
        {"https://a.example/s.js", ""},
        {" http://a.example/s.js ", ""},
        {"HTTPS://a.example", ""},
        {"   ", "Value cannot be empty"},
        {"ftp://a.example/s.js", "Value must be a URL"},
        {"file:///etc/passwd", "Value must be a URL"},
        {"javascript:alert(1)", "Value must be a URL"},
        {"https://", "Value must be a URL"},
        {"a.example/s.js", "Value must be a URL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // No problem is read as an empty string, so the rows with "" are the accepted URLs. Spaces
        // around the text and the case of the scheme do not matter, but a host is required.
        EXPECT_EQ(scriptUrlProblem(QString::fromUtf8(c.text)).value_or(QString()), QString::fromUtf8(c.problem));
    }
}

TEST_F(ResourceLabels, ANewScriptHandsTheConfigurationBack) {
    // The split also pins the line ends: a newline after the closing brace would add a fourth,
    // empty entry.
    EXPECT_EQ(QString::fromUtf8(kScriptTemplate).split(u'\n'),
              QStringList({"const main = (config) => {", "  return config;", "}"}));
}

} // namespace
} // namespace veltrin
