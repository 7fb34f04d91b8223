// The settings rows' rules as tables: a text row's subtitle (a secret never
// in clear), its dialog check (empty refused unless allowed, after
// trimming), its write (nothing for a cancelled dialog or an unchanged
// value); a list row's subtitle and write.
#include "veltrin/forms/config_item.h"
#include "veltrin/forms/validators.h"
#include "veltrin/l10n/app_localizations.h"

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::forms;

namespace {
class ConfigRows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AppLocalizations::load(l10n::AppLocale(QStringLiteral("en"))); }
};
} // namespace

TEST_F(ConfigRows, TextRows) {
    EXPECT_EQ(textRowSubtitle(QStringLiteral("7890"), false), QStringLiteral("7890"));
    EXPECT_EQ(textRowSubtitle(QString(), false), QString());
    EXPECT_EQ(textRowSubtitle(QString(), true), QString());
    const QString masked = textRowSubtitle(QStringLiteral("hunter2"), true);
    EXPECT_FALSE(masked.isEmpty());
    EXPECT_FALSE(masked.contains(QStringLiteral("hunter2")));

    const ItemValidator hosts = [](const QString &t) { return validateHost(t, currentAppLocalizations()); };
    struct Case {
        const char *text;
        bool allowEmpty;
        const char *error; // "" when accepted
    };
    const Case checks[] = {
        {"", false, "Test URL cannot be empty"},
        {"   ", false, "Test URL cannot be empty"},
        {"   ", true, ""},
        {"example.com", false, ""},
        {" example.com ", false, ""},
        {"a..b", false, "Enter a domain or an IP address"},
    };
    for (const Case &c : checks)
        EXPECT_EQ(textRowError(QString::fromLatin1(c.text), true, c.allowEmpty, QStringLiteral("Test URL"), hosts)
                      .value_or(QString()),
                  QString::fromLatin1(c.error))
            << c.text;

    EXPECT_FALSE(textRowWrite(QStringLiteral("a"), QVariant(), true).has_value());            // cancelled
    EXPECT_FALSE(textRowWrite(QStringLiteral("a"), QStringLiteral(" a "), true).has_value()); // unchanged once trimmed
    EXPECT_EQ(textRowWrite(QStringLiteral("a"), QStringLiteral(" b "), true), QStringLiteral("b"));
    EXPECT_EQ(textRowWrite(QStringLiteral("a"), QStringLiteral(" a "), false), QStringLiteral(" a "));
}

TEST_F(ConfigRows, ListRows) {
    EXPECT_EQ(listRowSubtitle(0), QStringLiteral("None"));
    EXPECT_EQ(listRowSubtitle(1), QStringLiteral("1 item"));
    EXPECT_EQ(listRowSubtitle(5), QStringLiteral("5 items"));
    const QStringList current{QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_FALSE(listRowWrite(current, QVariant()).has_value());
    EXPECT_FALSE(listRowWrite(current, QStringLiteral("a")).has_value()); // not a list
    EXPECT_FALSE(listRowWrite(current, QStringList{QStringLiteral("a"), QStringLiteral("b")}).has_value());
    EXPECT_EQ(listRowWrite(current, QStringList{QStringLiteral("b"), QStringLiteral("a")}),
              (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(listRowWrite(current, QVariantList{QStringLiteral("c")}), QStringList{QStringLiteral("c")});
}
