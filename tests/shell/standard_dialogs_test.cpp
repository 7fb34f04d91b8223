// The rules of the standard dialogs: what each entry field refuses, with
// which message, and how a batch's failures group for their sheet.
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/shell/standard_dialogs.h"

#include <gtest/gtest.h>

using namespace veltrin::shell;

// The English texts are loaded first because the expected errors are compared word for word. Each
// case pairs an input with its exact message, and an empty message means the text is accepted.
TEST(EntryDialogs, EachKindRefusesWhatItMust) {
    veltrin::AppLocalizations::load(veltrin::l10n::AppLocale(QStringLiteral("en")));
    struct Case {
        EntryKind kind;
        QString text;
        QString error;
    };
    const QString empty = "Value cannot be empty";
    const QString notUrl = "Value must be a URL";
    // Blank is not empty for every kind. Three spaces get the URL message from the url kind, but
    // count as empty for secretKey, as a lone tab does for required. A url also needs a scheme and
    // a host: "mailto:" has no host and is refused, while ftp and an upper-case HTTPS pass.
    for (const Case &c :
         {Case{EntryKind::url, "", empty}, Case{EntryKind::url, "   ", notUrl},
          Case{EntryKind::url, "example.com/sub", notUrl}, Case{EntryKind::url, "mailto:someone@example.com", notUrl},
          Case{EntryKind::url, "ftp://files.example.com/list.yaml", ""},
          Case{EntryKind::url, "HTTPS://Example.com/a?b=1", ""},
          Case{EntryKind::secretKey, "   ", "Age secret key cannot be empty"},
          Case{EntryKind::secretKey, " AGE-SECRET-KEY-1QQ ", ""},
          Case{EntryKind::required, "\t", "Name cannot be empty"}, Case{EntryKind::required, "x", ""}}) {
        // The label "Name" goes in for each kind but shows up only in the message of the required
        // kind.
        EXPECT_EQ(entryError(c.kind, c.text, "Name"), c.error) << c.text.toStdString();
    }
    // QML names the kinds.
    EXPECT_EQ(StandardDialogs().entryError("url", ""), empty);
    EXPECT_EQ(StandardDialogs().entryError("secretKey", " "), "Age secret key cannot be empty");
    EXPECT_EQ(StandardDialogs().entryError("required", "", "Title"), "Title cannot be empty");
}

TEST(FailureDetails, GroupsByMessageInFirstOccurrenceOrder) {
    // "one" fails twice with "A" and is listed twice: labels are not made unique, only messages
    // are.
    const QList<FailureGroup> groups =
        groupFailures({{"one", "A"}, {"two", "B"}, {"three", "A"}, {"one", "A"}, {"four", "C"}});
    const QList<FailureGroup> expected{{"A", {"one", "three", "one"}}, {"B", {"two"}}, {"C", {"four"}}};
    EXPECT_EQ(groups, expected);
    EXPECT_TRUE(groupFailures({}).isEmpty());

    const QVariantList shown = StandardDialogs().failureGroups(
        {QVariantMap{{"label", "a"}, {"message", "M"}}, QVariantMap{{"label", "b"}, {"message", "M"}}});
    // An assert rather than an expect, because the next lines index the first element.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].toMap()["message"].toString(), "M");
    EXPECT_EQ(shown[0].toMap()["labels"].toStringList(), QStringList({"a", "b"}));
}
