// The named URL form's reading as case tables: the URL checks, the single
// entry's problem order, batch mode (carried URL, repeats, existing URLs,
// several URLs on a line, a share link kept whole, the length limit, at
// most three issues) and what a submit closes with.
#include "veltrin/forms/named_url_form.h"
#include "veltrin/l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace veltrin::forms {
namespace {

class NamedUrlForm : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AppLocalizations::load(l10n::AppLocale(QStringLiteral("en"))); }
};

QString u(const char *text) { return QString::fromUtf8(text); }

TEST_F(NamedUrlForm, TheUrlChecks) {
    const QString empty = u("URL cannot be empty");
    const QString notUrl = u("URL must be a URL");
    const QString remote = u("Only remote providers are supported");
    struct Case {
        const char *text;
        std::optional<QString> own;
        std::optional<QString> remoteOnly;
    } cases[] = {
        {"  ", empty, empty},
        {"https://example.com/a.yaml", std::nullopt, std::nullopt},
        {" http://example.com ", std::nullopt, std::nullopt},
        {"ftp://files.example.com/x", std::nullopt, remote},
        {"/etc/rules.yaml", notUrl, remote},
        {"file:///etc/rules.yaml", notUrl, remote},
        {"example.com", notUrl, remote},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(namedUrlProblem(u(c.text)), c.own) << c.text;
        EXPECT_EQ(remoteProviderUrlProblem(u(c.text)), c.remoteOnly) << c.text;
    }
}

TEST_F(NamedUrlForm, OneEntryIsCheckedAfterASubmitAndClosesTrimmed) {
    const TextCheck taken = [](const QString &label) -> std::optional<QString> {
        return label == u("used") ? std::optional<QString>(u("Already used")) : std::nullopt;
    };
    NamedUrlFormLogic form(u("used"), u(""), taken, {}, false, {});
    EXPECT_EQ(form.error(), std::nullopt);
    EXPECT_EQ(form.submit(), std::nullopt);
    // The label's problem comes first, then the URL's.
    EXPECT_EQ(form.problem(), (NamedUrlFormLogic::Problem{NamedUrlFormLogic::Field::label, u("Already used")}));
    EXPECT_EQ(form.error(), u("Already used"));
    form.setLabel(u(""));
    EXPECT_EQ(form.error(), u("URL cannot be empty"));
    form.setUrl(u(" https://example.com/r.yaml "));
    EXPECT_EQ(form.error(), std::nullopt);
    // The label is optional.
    EXPECT_EQ(form.submit(), (QList<NamedUrl>{{u(""), u("https://example.com/r.yaml")}}));
}

TEST_F(NamedUrlForm, BatchModeReadsTheBoxSkipsWhatExistsAndNamesTheLines) {
    NamedUrlFormLogic form({}, u(" https://a.example/1 "), {}, TextCheck(remoteProviderUrlProblem), true,
                           {u("https://b.example/2")});
    form.toggleBatch();
    // The typed URL is carried into the box.
    EXPECT_EQ(form.batchText(), u("https://a.example/1"));
    ASSERT_TRUE(form.parsed());
    EXPECT_EQ(form.parsed()->entries, QList<QString>{u("https://a.example/1")});

    form.setBatchText(u("https://a.example/1 https://c.example/3\nhttps://a.example/1\nhttps://b.example/2\n"
                        "ss://YWVzOmtleQ@h.example:8388#my node"));
    EXPECT_EQ(form.error(), u("Line 4: Only remote providers are supported"));
    form.setBatchText(u("https://a.example/1 https://c.example/3\nhttps://a.example/1\nhttps://b.example/2"));
    EXPECT_EQ(form.parsed()->entries, (QList<QString>{u("https://a.example/1"), u("https://c.example/3")}));
    EXPECT_EQ(form.parsed()->existingCount, 1);
    EXPECT_EQ(form.error(), std::nullopt);
    const std::optional<QList<NamedUrl>> added = form.submit();
    ASSERT_TRUE(added);
    EXPECT_EQ(*added, (QList<NamedUrl>{{QString(), u("https://a.example/1")}, {QString(), u("https://c.example/3")}}));

    // At most three issues; a URL over the limit says so.
    const QString longUrl = u("https://a.example/") + QString(2049 - 18, u'x');
    form.setBatchText(u("x1\nx2\n") + longUrl + u("\nx4"));
    EXPECT_EQ(form.error(), u("Line 1: Only remote providers are supported\nLine 2: Only remote providers are "
                              "supported\nLine 3: URL must be at most 2048 characters"));
    EXPECT_EQ(form.submit(), std::nullopt);

    // Nothing to add: after a submit, the empty message.
    form.setBatchText(u("https://b.example/2"));
    EXPECT_EQ(form.submit(), std::nullopt);
    EXPECT_EQ(form.error(), u("URL cannot be empty"));
    // Back to single mode: nothing shown until the next submit.
    form.toggleBatch();
    EXPECT_EQ(form.error(), std::nullopt);
}

} // namespace
} // namespace veltrin::forms
