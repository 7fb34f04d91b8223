// The settings screens' rules as case tables: the ports form's check of
// one field, the account text, what switching authentication and the
// controller writes, the test URL, the excluded Wi-Fi names' dialog.
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/views/settings/on_demand.h"
#include "veltrin/views/settings/settings_rules.h"

#include <gtest/gtest.h>

namespace veltrin::settings_views {
namespace {

class SettingsRules : public ::testing::Test {
protected:
    // The messages in the tables are compared as English texts, which have to be loaded before the
    // first check.
    static void SetUpTestSuite() { AppLocalizations::load(l10n::AppLocale(QStringLiteral("en"))); }
};

QString u(const char *text) { return QString::fromUtf8(text); }

TEST_F(SettingsRules, APortIsCheckedInOrder) {
    // acceptsZero says whether 0 is allowed for this port, and others holds the texts of the other
    // ports as typed. The conflict check compares numbers: " 8080 " clashes with 8080 despite its
    // blanks, while "x8080" is no number and clashes with nothing. A 0 does not clash with another
    // 0.
    struct Case {
        const char *text;
        bool acceptsZero, locked;
        QStringList others;
        const char *problem; // "" when valid
    } cases[] = {
        {"7890", false, false, {u("0"), u("0"), u("0"), u("0")}, ""},
        {"1023", false, false, {}, "Mixed port must be between 1024 and 49151"},
        {"49152", false, false, {}, "Mixed port must be between 1024 and 49151"},
        {"1024", false, false, {}, ""},
        {"49151", false, false, {}, ""},
        {"0", false, false, {}, "Mixed port must be between 1024 and 49151"},
        {"0", true, false, {u("0")}, ""},
        {"", false, false, {}, "Mixed port cannot be empty"},
        {"12a", false, false, {}, "Mixed port must be a number"},
        {"8080", true, false, {u("7890"), u(" 8080 ")}, "Please enter a different port"},
        {"8080", true, false, {u("x8080")}, ""},
        // A port the provider set keeps its value, even out of range, and
        // still takes part in the conflict check.
        {"80", false, true, {u("0")}, ""},
        {"80", false, true, {u("80")}, "Please enter a different port"},
    };
    // The problem is a missing value for a valid port, turned into an empty string here to match
    // the table. The label is passed in because it opens the messages about range, emptiness and
    // digits.
    for (const Case &c : cases)
        EXPECT_EQ(portProblem(u("Mixed port"), u(c.text), c.acceptsZero, c.locked, c.others).value_or(QString()),
                  u(c.problem))
            << c.text;
}

TEST_F(SettingsRules, TheAccountAndTheTestUrl) {
    // Blanks at the ends and the colon are both taken out. The colon separates user from password
    // where the two are written as one text, so it cannot be part of either.
    EXPECT_EQ(normalisedAccount(u(" a:b ")), u("ab"));
    EXPECT_EQ(normalisedAccount(u(":")), QString());
    // What decides is a host, not the scheme: ftp with a host passes, while https with three
    // slashes and mailto have none and fail. Blanks alone count as empty and get the other
    // message.
    const std::pair<const char *, const char *> urls[] = {
        {"ftp://example.com/x", ""},
        {"https:///generate_204", "Test URL must be a URL"},
        {"mailto:someone@example.com", "Test URL must be a URL"},
        {"  ", "Test URL cannot be empty"},
        {"https://example.com/generate_204", ""},
    };
    for (const auto &[url, problem] : urls)
        EXPECT_EQ(testUrlProblem(u(url)).value_or(QString()), u(problem)) << url;
}

TEST_F(SettingsRules, SwitchingAuthenticationAndTheControllerWritesInOneUpdate) {
    // A predictable generator: the texts have the length asked for, so the checks on size show
    // which length was requested for which field.
    const auto random = [](int n) { return QString(n, u'x'); };
    // First time on: the whole record with a user of 8 and a password of 16.
    QList<forms::FieldWrite> writes = authenticationWrites(true, {{u("enable"), false}}, random);
    // The first switch on writes the record as a whole under one key, so the switch cannot be on
    // while the user and the password are still missing.
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].key, u("networkSetting.authentication"));
    const QVariantMap record = writes[0].value.toMap();
    EXPECT_EQ(record.value(u("enable")), true);
    EXPECT_EQ(record.value(u("username")).toString().size(), 8);
    EXPECT_EQ(record.value(u("password")).toString().size(), 16);
    // With a user stored only the switch changes (off and on again keeps the pair).
    for (bool on : {true, false}) {
        writes = authenticationWrites(on, {{u("username"), u("ab")}, {u("password"), u("p")}}, random);
        ASSERT_EQ(writes.size(), 1);
        // The key now ends in enable, which leaves the stored user and password out of the write
        // altogether.
        EXPECT_EQ(writes[0].key, u("networkSetting.authentication.enable"));
        EXPECT_EQ(writes[0].value, on);
    }

    // The controller on without a secret gets one in the same update.
    writes = controllerWrites(true, QString(), random);
    // The address comes first and the secret second, both in one list, so the controller is not
    // opened in one update and given its secret in another.
    ASSERT_EQ(writes.size(), 2);
    EXPECT_EQ(writes[0].value, u("127.0.0.1:9090"));
    EXPECT_EQ(writes[1].key, u("patchClashConfig.secret"));
    EXPECT_EQ(writes[1].value.toString().size(), kGeneratedSecretLength);
    // A secret that is already there is kept, and the address is the single write left.
    EXPECT_EQ(controllerWrites(true, u("kept"), random).size(), 1);
    writes = controllerWrites(false, QString(), random);
    // Switching off is an empty address and nothing else. The secret is not among the writes, so
    // it is still there when the controller is switched on again.
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].value, QString());
}

TEST_F(SettingsRules, AWifiNameIsAtMost32CharactersAndListedOnce) {
    const QStringList names{u("A"), u("B"), u("C")};
    // edited is the name being changed, or no value when a name is added. after is the list to
    // store, where no value means that there is nothing to write, be it for a refused name or an
    // unchanged one.
    struct Case {
        const char *text;
        std::optional<QString> edited;
        const char *problem; // "" when accepted
        std::optional<QStringList> after;
    } cases[] = {
        {"", std::nullopt, "SSID cannot be empty", std::nullopt},
        {"B", std::nullopt, "SSID already exists", std::nullopt},
        {"B", u("A"), "SSID already exists", std::nullopt},
        // Taken as typed: blanks are a name, case counts.
        {"  ", std::nullopt, "", QStringList{u("A"), u("B"), u("C"), u("  ")}},
        {"b", std::nullopt, "", QStringList{u("A"), u("B"), u("C"), u("b")}},
        {"12345678901234567890123456789012", std::nullopt, "",
         QStringList{u("A"), u("B"), u("C"), u("12345678901234567890123456789012")}},
        {"123456789012345678901234567890123", std::nullopt, "SSID must be at most 32 characters", std::nullopt},
        // An edited name moves to the end; an unchanged one writes nothing.
        {"D", u("A"), "", QStringList{u("B"), u("C"), u("D")}},
        {"A", u("A"), "", std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ssidProblem(u(c.text), names, c.edited).value_or(QString()), u(c.problem)) << c.text;
        // Runs for refused names too: the function checks for itself and gives no list, so a
        // caller that skips ssidProblem still cannot store a bad name. The two long names have 32
        // and 33 characters and stand on either side of the limit.
        EXPECT_EQ(ssidsAfterEdit(names, c.edited, u(c.text)), c.after) << c.text;
    }
    // Duplicates already stored are dropped on the next write.
    EXPECT_EQ(ssidsAfterEdit({u("A"), u("A"), u("B")}, std::nullopt, u("C")), (QStringList{u("A"), u("B"), u("C")}));
}

TEST_F(SettingsRules, TheNetworkPagesTypedValuesAreChecked) {
    const forms::FormSchema schema = networkSchema();
    // The checks get a form without values or locks, so the outcome depends on the typed text
    // alone.
    struct NoForm : forms::FormView {
        QVariant valueOf(const QString &) const override { return {}; }
        bool lockedOf(const QString &) const override { return false; }
    } form;
    const auto problem = [&](const char *key, const char *typed) {
        for (const forms::FieldSpec &field : schema.fields)
            if (field.key == QString::fromLatin1(key)) {
                // A field without a normaliser is checked on the raw text. Where there is one it
                // has to run first, as the check is written for its result.
                const QVariant value = field.normalise ? field.normalise(QString::fromUtf8(typed)) : QVariant(typed);
                return field.validate ? field.validate(value, form).value_or(QString()) : QString();
            }
        // Matches no expected text, so a key that is missing from the schema or misspelt in the
        // table fails.
        return QStringLiteral("no field");
    };
    // The upper bound is the largest number that 32 bits hold without a sign. The text must be
    // read into something wider, because 4294967296 cut to 32 bits would become 0 and pass.
    const QString range = QStringLiteral("TCP keep-alive idle must be between 0 and 4294967295");
    struct Case {
        const char *key, *typed;
        QString problem;
    } cases[] = {
        {"patchClashConfig.keepAliveIdle", "0", {}},
        {"patchClashConfig.keepAliveIdle", " 4294967295 ", {}},
        {"patchClashConfig.keepAliveIdle", "-1", range},
        {"patchClashConfig.keepAliveIdle", "4294967296", range},
        {"patchClashConfig.keepAliveIdle", "12a", QStringLiteral("TCP keep-alive idle must be a number")},
        {"patchClashConfig.interfaceName", "   ", QStringLiteral("Interface name cannot be empty")},
        {"patchClashConfig.interfaceName", " eth0 ", {}},
    };
    // Blanks around a value are no error, as " 4294967295 " and " eth0 " show, but a name made of
    // blanks alone counts as empty.
    for (const Case &c : cases)
        EXPECT_EQ(problem(c.key, c.typed), c.problem) << c.key << " '" << c.typed << "'";
    // Fails as soon as a key is added to or taken from the managed ones, so this number has to
    // change together with that list.
    EXPECT_EQ(networkManagedKeys().size(), 11);
}

} // namespace
} // namespace veltrin::settings_views
