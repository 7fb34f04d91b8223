// Enumeration labels, the interface kit's texts and the user-facing error
// texts.
#include "l10n_fixture.h"

#include "veltrin/common/message_exception.h"
#include "veltrin/l10n/enum_labels.h"
#include "veltrin/l10n/error_text.h"
#include "veltrin/l10n/localization_delegates.h"

#include <stdexcept>

namespace veltrin::test {
namespace {

using l10n::LabelledEnum;

// Checks the texts shown for enumeration values, locales, the interface kit and failures, mostly
// against English, which the fixture loads before each test. Labels are read by position, by name
// and through a table attached to a C++ enumeration. The error tests register rules for two stages
// and follow exceptions through them to the text a user would see. The loaded locale and the rules
// are shared by the whole process, so the fixtures put them back around each test.
class LabelsTest : public L10nTest {
protected:
    void SetUp() override {
        // The reset has to come before the load, as it would otherwise throw away the English just
        // loaded.
        L10nTest::SetUp();
        AppLocalizations::load(l10n::AppLocale("en"));
    }
};

TEST_F(LabelsTest, EnumerationLabelsByPosition) {
    // Names and labels run in parallel, and the index is the value's position. The two can differ:
    // position 3 of pageLabel is named "tools" but labelled "Settings".
    const struct {
        LabelledEnum type;
        QStringList names;
        QStringList labels;
    } cases[] = {
        {LabelledEnum::pageLabel,
         {"dashboard", "proxies", "profiles", "tools", "logs", "requests", "resources", "connections", "dns"},
         {"Dashboard", "Proxies", "Profiles", "Settings", "Logs", "Recent requests", "Resources", "Connections",
          "DNS queries"}},
        {LabelledEnum::dnsQueryInitiator,
         {"app", "rule", "direct", "proxy", "other"},
         {"App", "Rule", "Direct", "Proxies", "Other"}},
        {LabelledEnum::hotAction,
         {"start", "view", "mode", "proxy", "tun", "ruleMode", "globalMode", "directMode", "delayTest",
          "updateProfiles", "copyEnv", "exit"},
         {"Start/Stop", "Show/Hide", "Switch mode", "System proxy", "TUN", "Rule mode", "Global mode", "Direct mode",
          "Test all delays", "Update profiles", "Copy environment variables", "Exit"}},
        {LabelledEnum::findProcessMode, {"always", "strict", "off"}, {"Always", "When rules need it", "Disabled"}},
        {LabelledEnum::mode, {"rule", "global", "direct"}, {"Rule", "Global", "Direct"}},
        {LabelledEnum::proxyCardType,
         {"loose", "standard", "compact", "oneline"},
         {"Loose", "Standard", "Compact", "Single line"}},
        {LabelledEnum::proxiesType, {"tab", "list"}, {"Tab", "List"}},
        {LabelledEnum::colorStyle,
         {"vivid", "tinted", "soft", "monochrome"},
         {"Vivid", "Tinted", "Soft", "Monochrome"}},
        {LabelledEnum::restoreStrategy, {"compatible", "override"}, {"Compatible", "Override"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.names.first().toStdString());
        EXPECT_EQ(l10n::labelledValueNames(c.type), c.names);
        for (int i = 0; i < c.labels.size(); ++i) {
            EXPECT_EQ(l10n::enumLabel(c.type, i), c.labels[i]);
            EXPECT_EQ(l10n::enumLabelByName(c.type, c.names[i]), c.labels[i]);
        }
        // Positions just outside the table give an empty string instead of failing. For mode, with
        // three labels, these are 3 and -1.
        EXPECT_EQ(l10n::enumLabel(c.type, int(c.labels.size())), QString());
        EXPECT_EQ(l10n::enumLabel(c.type, -1), QString());
    }
}

// The enumerators stand in the same order as the mode row above, so global has the value 1, the
// position labelled "Global".
enum class SampleMode { rule, global, direct };

} // namespace
} // namespace veltrin::test

namespace veltrin::l10n {
// A specialisation has to sit in a namespace that encloses its template, so the test's namespaces
// are closed before it and reopened after it. SampleMode can be named through veltrin::test
// although it is in an unnamed namespace, because this is the same source file.
template <> struct EnumLabelTable<veltrin::test::SampleMode> {
    static constexpr LabelledEnum type = LabelledEnum::mode;
};
} // namespace veltrin::l10n

namespace veltrin::test {
namespace {

TEST_F(LabelsTest, EnumerationAreaAttachesATable) { EXPECT_EQ(l10n::label(SampleMode::global), "Global"); }

TEST_F(LabelsTest, LabelFollowsALaterLocaleChange) {
    const QString before = l10n::enumLabel(LabelledEnum::pageLabel, 0); // fixes currentAppLocalizations
    EXPECT_EQ(before, "Dashboard");
    // The table goes in before the load so that the load can find it.
    l10n::testing::installCatalogueTable(kFrench);
    AppLocalizations::load(l10n::AppLocale("fr"));
    // The same call now gives French, so a label must be looked up on each call and not kept from
    // the first one.
    EXPECT_EQ(l10n::enumLabel(LabelledEnum::pageLabel, 0), "Tableau de bord");
}

TEST_F(LabelsTest, LabelBeforeAnyLoadFails) {
    // Undoes the English load of SetUp, since this test needs the state in which no locale has
    // been loaded.
    resetAll();
    EXPECT_THROW(l10n::enumLabel(LabelledEnum::mode, 0), std::logic_error);
}

TEST_F(LabelsTest, LocaleLabels) {
    using l10n::AppLocale;
    // The label depends on the whole locale, not just its language: "en" is "English", but "en_US"
    // has no label of its own and shows its name. The same goes for zh_TW beside zh_CN.
    const struct {
        AppLocale locale;
        const char *label;
    } cases[] = {
        {AppLocale("en"), "English"},
        {AppLocale("es"), "Spanish"},
        {AppLocale("fr"), "French"},
        {AppLocale("ja"), "Japanese"},
        {AppLocale("ko"), "Korean"},
        {AppLocale("ru"), "Russian"},
        {AppLocale("zh", QString("CN")), "Simplified Chinese"},
        {AppLocale("de"), "de"},
        {AppLocale("zh", QString("TW")), "zh_TW"},
        {AppLocale("en", QString("US")), "en_US"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(l10n::localeLabel(c.locale), c.label);
}

TEST_F(LabelsTest, InterfaceKitTexts) {
    // The kit's texts are read through the application's localisation object, which exists here
    // because SetUp has loaded English.
    const AppUiLocalizations ui(AppLocalizations::current());
    const QStringList actual{ui.search(),      ui.sort(),   ui.back(),         ui.close(),        ui.cancel(),
                             ui.reset(),       ui.submit(), ui.hidePassword(), ui.showPassword(), ui.noSearchResults(),
                             ui.clearSearch(), ui.more(),   ui.showMore(),     ui.showLess()};
    // Same order as the calls above, compared as whole lists. The last two differ in wording from
    // their methods: showMore gives "Expand" and showLess gives "Collapse".
    const QStringList expected{"Search",       "Sort",   "Back",          "Close",         "Cancel",
                               "Reset",        "Submit", "Hide password", "Show password", "No matching results",
                               "Clear search", "More",   "Expand",        "Collapse"};
    EXPECT_EQ(actual, expected);
}

// Stand-ins for the failures higher areas declare.
struct NetworkFailure : std::runtime_error {
    // This message must not reach the user; the test expects the localised connection error in its
    // place.
    NetworkFailure() : std::runtime_error("socket closed") {}
};
// Carries a code beside the message, so a test can tell from the resulting text which of the two
// was used.
struct CoreMethodFailure : std::runtime_error {
    CoreMethodFailure(QString code, const char *message) : std::runtime_error(message), code(std::move(code)) {}
    QString code;
};

class ErrorTextTest : public LabelsTest {
protected:
    void TearDown() override {
        // The rules are kept outside the fixture and would stay in force for later tests, so both
        // are replaced by empty functions.
        l10n::setErrorTextRule(l10n::ErrorTextStage::network, {});
        l10n::setErrorTextRule(l10n::ErrorTextStage::coreFailure, {});
        LabelsTest::TearDown();
    }
};

TEST_F(ErrorTextTest, UserFacingErrorMessage) {
    const AppLocalizations &l = currentAppLocalizations();
    // A rule returns a text to claim the failure, or nullopt to pass it on.
    l10n::setErrorTextRule(l10n::ErrorTextStage::network,
                           [](const std::exception &e, const AppLocalizations &l) -> std::optional<QString> {
                               if (dynamic_cast<const NetworkFailure *>(&e))
                                   return l.networkConnectionError();
                               // The core-failure rule below would claim this failure too.
                               // Answering here with a text of its own lets the test see that the
                               // network stage is asked first.
                               if (dynamic_cast<const CoreMethodFailure *>(&e) &&
                                   static_cast<const CoreMethodFailure &>(e).code == "network")
                                   return QString("from the network rule");
                               return std::nullopt;
                           });
    l10n::setErrorTextRule(l10n::ErrorTextStage::coreFailure,
                           [](const std::exception &e, const AppLocalizations &l) -> std::optional<QString> {
                               const auto *core = dynamic_cast<const CoreMethodFailure *>(&e);
                               if (!core)
                                   return std::nullopt;
                               // A code with a text of its own wins over the message, so
                               // "rule_set_empty" never shows "raw". A code without one, such as
                               // "transport_error", falls back to the message, here "pipe broke".
                               return l10n::coreMethodErrorText(core->code, l).value_or(QString::fromUtf8(e.what()));
                           });
    EXPECT_EQ(l10n::userFacingErrorMessage(NetworkFailure(), l), l.networkConnectionError());
    EXPECT_EQ(l10n::userFacingErrorMessage(CoreMethodFailure("network", "x"), l), "from the network rule");
    EXPECT_EQ(l10n::userFacingErrorMessage(CoreMethodFailure("rule_set_mixed", "raw"), l),
              "The rule set mixes domains and IP ranges, so its type cannot be told");
    EXPECT_EQ(l10n::userFacingErrorMessage(CoreMethodFailure("rule_set_empty", "raw"), l),
              "The rule set has no usable entries");
    EXPECT_EQ(l10n::userFacingErrorMessage(CoreMethodFailure("rule_set_invalid", "raw"), l),
              "This mrs file cannot be read");
    EXPECT_EQ(l10n::userFacingErrorMessage(CoreMethodFailure("transport_error", "pipe broke"), l), "pipe broke");
    // Neither rule claims this exception or the plain runtime_error after it, so their own
    // messages are shown.
    EXPECT_EQ(l10n::userFacingErrorMessage(MessageException("Shown as is"), l), "Shown as is");
    EXPECT_EQ(l10n::userFacingErrorMessage(std::runtime_error("plain"), l), "plain");
    // The pointer holds an int, which has no message to show. A null pointer in the next check
    // gives the same text and must not be rethrown.
    EXPECT_EQ(l10n::userFacingErrorMessage(std::make_exception_ptr(42), l), "Unknown");
    EXPECT_EQ(l10n::userFacingErrorMessage(std::exception_ptr(), l), "Unknown");
}

TEST_F(ErrorTextTest, CoreLaunchBlockedAndDelayTexts) {
    const AppLocalizations &l = currentAppLocalizations();
    for (int code : {225, 577, 1260})
        EXPECT_TRUE(l10n::isPolicyBlockedOsError(code)) << code;
    // 1259 lies right beside the accepted 1260, so the check has to compare single codes and not a
    // range.
    for (int code : {0, 5, 2, 1259})
        EXPECT_FALSE(l10n::isPolicyBlockedOsError(code)) << code;
    // The flag chooses the text: the same code 577 gives the Smart App Control tip when it is
    // true, and the general text with the error number when it is false.
    EXPECT_EQ(l10n::coreLaunchBlockedText(577, true, l), l.coreBlockedBySmartAppControlTip());
    EXPECT_TRUE(l.coreBlockedBySmartAppControlTip().contains("→ App & browser control →"));
    const QString policy = l10n::coreLaunchBlockedText(577, false, l);
    EXPECT_TRUE(policy.startsWith("Windows refused to run VeltrinCore.exe (error 577)."));
    EXPECT_EQ(l10n::delayFailureText(0, l), "Failed");
    // Only -1 means a timeout. 0 and -2 both read "Failed", so a test for negative values would
    // not do.
    EXPECT_EQ(l10n::delayFailureText(-1, l), "Timeout");
    EXPECT_EQ(l10n::delayFailureText(-2, l), "Failed");
}

} // namespace
} // namespace veltrin::test
