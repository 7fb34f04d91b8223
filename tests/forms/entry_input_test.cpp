// The list entry dialog's reading of what is typed: the single field's
// checks in their order, the batch field's preview, issues (three at most)
// and Confirm, and the switch between the two modes.
#include "veltrin/forms/batch_input.h"
#include "veltrin/forms/validators.h"
#include "veltrin/l10n/app_localizations.h"

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::forms;

namespace {

// The dialogs here are built from plain values, so these tests need no window. Expected messages
// are the English texts, compared word for word.
class EntryInput : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, because both texts() and the host validator
    // read the current localization.
    static void SetUpTestSuite() { AppLocalizations::load(l10n::AppLocale(QStringLiteral("en"))); }
    static const AppLocalizations &texts() { return currentAppLocalizations(); }
    // The validator looks the texts up at each call instead of holding a reference to them. Tests
    // that pass {} in its place leave out the host check.
    static ItemValidator hosts() {
        return [](const QString &entry) { return validateHost(entry, currentAppLocalizations()); };
    }
};

} // namespace

TEST_F(EntryInput, TheSingleFieldChecksInOrder) {
    struct Case {
        const char *text;
        // No value means adding; a value is the entry being edited, which may keep its own text.
        std::optional<QString> current;
        const char *message; // nullptr: accepted
        const char *entry;
    };
    const QStringList existing{QStringLiteral("c.com"), QStringLiteral("d.com")};
    // The dash, quotes and trailing comma are stripped before any check, so " , " counts as empty.
    // The long name is a well-formed host, so only the limit of 16 given below can refuse it.
    // "DOMAIN,x.com" gets past the single item check and fails as a host instead.
    const Case cases[] = {
        {"  'a.com'  ", std::nullopt, nullptr, "a.com"},
        {"- a.com,", std::nullopt, nullptr, "a.com"},
        {"", std::nullopt, "Value cannot be empty", nullptr},
        {" , ", std::nullopt, "Value cannot be empty", nullptr},
        {"a.com, b.com", std::nullopt, "Value must be a single item", nullptr},
        {"c.com", std::nullopt, "Value already exists", nullptr},
        {"c.com", QStringLiteral("c.com"), nullptr, "c.com"}, // editing, unchanged
        {"d.com", QStringLiteral("c.com"), "Value already exists", nullptr},
        {"a..com", std::nullopt, "Enter a domain or an IP address", nullptr},
        {"aaaaaaaaaaaaaaaaaaaaa.com", std::nullopt, "Value must be at most 16 characters", nullptr},
        // A rule line stays one entry, commas and all.
        {"DOMAIN,x.com", std::nullopt, "Enter a domain or an IP address", nullptr},
    };
    for (const Case &c : cases) {
        EntryDialogLogic dialog(existing, c.current, 16, QStringLiteral("Hosts"), hosts());
        dialog.setValueText(QString::fromLatin1(c.text));
        const std::optional<QString> error = dialog.valueError(texts());
        // No error and an expected nullptr both become an empty string, so one comparison covers
        // accepted and refused cases.
        EXPECT_EQ(error.value_or(QString()), c.message ? QString::fromLatin1(c.message) : QString()) << c.text;
        const std::optional<QStringList> result = dialog.submit(texts());
        if (c.entry) {
            // Single mode also submits a list, holding just the one cleaned entry.
            EXPECT_EQ(result, QStringList{QString::fromLatin1(c.entry)}) << c.text;
        } else {
            EXPECT_FALSE(result.has_value()) << c.text;
        }
    }
    // With no validator the rule line goes through whole, which shows that its two commas don't
    // split it.
    EntryDialogLogic rule({}, std::nullopt, 64, QStringLiteral("Rules"), {});
    rule.setValueText(QStringLiteral("DOMAIN-SUFFIX,x.com,DIRECT"));
    EXPECT_EQ(rule.submit(texts()), QStringList{QStringLiteral("DOMAIN-SUFFIX,x.com,DIRECT")});
}

TEST_F(EntryInput, TheBatchFieldPreviewsAndBlocksOnIssues) {
    struct Case {
        const char *text;
        // An empty string here stands for the general tip, shown while the text is blank.
        const char *help;
        const char *error; // nullptr: none
        QStringList accepted;
        bool canSubmit;
    };
    const QString tip = QStringLiteral("One item per line, or separated by commas");
    const Case cases[] = {
        {"a.com, b.com\nb.com\n- 'c.com',",
         "2 to add, 1 skipped as existing",
         nullptr,
         {QStringLiteral("a.com"), QStringLiteral("b.com")},
         true},
        {"a.com\nb.com\n"
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.com",
         "2 to add, 0 skipped as existing",
         "Line 3: Value must be at most 64 characters",
         {QStringLiteral("a.com"), QStringLiteral("b.com")},
         false},
        {"-a\n-b\n-c\n-d\n-e",
         "0 to add, 0 skipped as existing",
         "Line 1: Enter a domain or an IP address\nLine 2: Enter a domain or an IP address\n"
         "Line 3: Enter a domain or an IP address",
         {},
         false},
        {"   \n  ", "", nullptr, {}, false},
        {",,,", "0 to add, 0 skipped as existing", nullptr, {}, false},
        {"c.com", "0 to add, 1 skipped as existing", nullptr, {}, false},
    };
    for (const Case &c : cases) {
        EntryDialogLogic dialog({QStringLiteral("c.com")}, std::nullopt, 64, QStringLiteral("Hosts"), hosts());
        // A dialog opens in single mode, so it must be switched before the batch text is read.
        dialog.toggleBatch();
        ASSERT_TRUE(dialog.batch());
        dialog.setBatchText(QString::fromLatin1(c.text));
        EXPECT_EQ(dialog.batchHelp(texts()), *c.help ? QString::fromLatin1(c.help) : tip) << c.text;
        EXPECT_EQ(dialog.batchError(texts()).value_or(QString()), c.error ? QString::fromLatin1(c.error) : QString())
            << c.text;
        EXPECT_EQ(dialog.canSubmit(), c.canSubmit) << c.text;
        EXPECT_EQ(dialog.parsed()->entries, c.accepted) << c.text;
        // In batch mode submit gives a result exactly when Confirm is enabled.
        EXPECT_EQ(dialog.submit(texts()).has_value(), c.canSubmit) << c.text;
        EXPECT_EQ(dialog.title(texts()), QStringLiteral("Batch add"));
    }
}

TEST_F(EntryInput, SwitchingModesCarriesTheSingleTextOverOnce) {
    EntryDialogLogic dialog({}, std::nullopt, 64, QStringLiteral("Hosts"), {});
    EXPECT_EQ(dialog.title(texts()), QStringLiteral("Add"));
    // The tooltip names the mode a press leads to, not the current one.
    EXPECT_EQ(dialog.toggleTooltip(texts()), QStringLiteral("Batch add"));
    dialog.setValueText(QStringLiteral("  a.com, b.com  "));
    dialog.toggleBatch();
    // The carried text is trimmed at its ends but not split; parsing it then finds two entries.
    EXPECT_EQ(dialog.batchText(), QStringLiteral("a.com, b.com"));
    EXPECT_EQ(dialog.batchHelp(texts()), QStringLiteral("2 to add, 0 skipped as existing"));
    EXPECT_EQ(dialog.toggleTooltip(texts()), QStringLiteral("Single add"));
    dialog.setBatchText(QStringLiteral("x.com"));
    dialog.toggleBatch();
    EXPECT_FALSE(dialog.batch());
    // This holds although the field still has "a.com, b.com", which submit would refuse as more
    // than one item.
    EXPECT_TRUE(dialog.canSubmit()); // the single form decides on submit
    dialog.setValueText(QStringLiteral("y.com"));
    dialog.toggleBatch();
    EXPECT_EQ(dialog.batchText(), QStringLiteral("x.com")); // a typed batch text stays

    EntryDialogLogic editing({QStringLiteral("a")}, QStringLiteral("a"), 64, QStringLiteral("Hosts"), {});
    EXPECT_FALSE(editing.batchOffered());
    EXPECT_EQ(editing.title(texts()), QStringLiteral("Edit"));
    // Calling the switch directly has no effect while editing, so the mode doesn't depend on a
    // button being hidden.
    editing.toggleBatch();
    EXPECT_FALSE(editing.batch());
}

TEST_F(EntryInput, BatchInputErrorReportsEmptyOnlyWhenAsked) {
    const BatchInput<QString> input = listBatchInput({}, 64, QStringLiteral("Hosts"), {}, texts());
    // A lone comma parses to no entries and no issues, so only the last argument of errorOf
    // decides whether that is an error.
    const ParsedInput<QString> none = input.parse(QStringLiteral(" , "));
    EXPECT_FALSE(input.errorOf(texts(), none, false).has_value());
    EXPECT_EQ(input.errorOf(texts(), none, true), QStringLiteral("Hosts cannot be empty"));
    // Input that was never parsed is reported like input that parsed to nothing.
    EXPECT_EQ(input.errorOf(texts(), std::nullopt, true), QStringLiteral("Hosts cannot be empty"));
    EXPECT_FALSE(input.errorOf(texts(), input.parse(QStringLiteral("a")), true).has_value());
}
