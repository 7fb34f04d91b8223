// Choosing, matching and loading locales; plural choice; the process-wide
// localisation object.
#include "l10n_fixture.h"

#include "veltrin/l10n/localization_delegates.h"
#include "veltrin/l10n/localizations_object.h"
#include "veltrin/l10n/plural_rules.h"

#include <QSet>

namespace veltrin::test {
namespace {

using l10n::AppLocale;

std::optional<QString> none() { return std::nullopt; }

TEST(LocaleNames, GetLocaleForString) {
    EXPECT_EQ(l10n::getLocaleForString(none()), std::nullopt);
    EXPECT_EQ(l10n::getLocaleForString(QString("ja")), AppLocale("ja"));
    EXPECT_EQ(l10n::getLocaleForString(QString("zh_CN")), AppLocale("zh", QString("CN")));
    // With three parts the middle one is the script, which the constructor takes last. Four parts
    // fit no form and give no locale, just as a missing string does.
    EXPECT_EQ(l10n::getLocaleForString(QString("zh_Hans_CN")), AppLocale("zh", QString("CN"), QString("Hans")));
    EXPECT_EQ(l10n::getLocaleForString(QString("a_b_c_d")), std::nullopt);
}

TEST(LocaleNames, NameForms) {
    const struct {
        // canonical turns "en-us" into "en_US" but changes only the first separator of
        // "zh-hant-tw" and leaves its longer rest in lower case. languageAndRegion drops a script,
        // so "zh_Hans_CN" becomes "zh_CN", yet leaves "en-us" as it is. language cuts at a
        // separator after two or three letters, otherwise after two letters, so "invalid" gives
        // "in"; "x-abcdef" and "e" stay whole.
        const char *name, *canonical, *languageAndRegion, *language;
    } cases[] = {
        {"C", "en_ISO", "C", "C"},
        {"en", "en", "en", "en"},
        {"EN", "EN", "EN", "en"},
        {"en-us", "en_US", "en-us", "en"},
        {"en_US", "en_US", "en_US", "en"},
        {"es-419", "es_419", "es-419", "es"},
        {"zh_Hans_CN", "zh_Hans_CN", "zh_CN", "zh"},
        {"zh-hant-tw", "zh_hant-tw", "zh_TW", "zh"},
        {"fil_PH", "fil_PH", "fil_PH", "fil"},
        {"x-abcdef", "x-abcdef", "x-abcdef", "x-abcdef"},
        {"invalid", "invalid", "invalid", "in"},
        {"e", "e", "e", "e"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(l10n::canonicalizedLocale(c.name), c.canonical);
        EXPECT_EQ(l10n::languageAndRegionOnly(c.name), c.languageAndRegion);
        EXPECT_EQ(l10n::shortLocale(c.name), c.language);
    }
}

TEST(LocaleNames, MatchingChain) {
    // A fixed set takes the place of the carried catalogues, so the result does not depend on
    // which translations the program has.
    const QSet<QString> catalogues{"en", "es", "fr", "ja", "ko", "ru", "zh_CN", "he", "nb"};
    auto exists = [&](const QString &n) { return catalogues.contains(n); };
    const struct {
        // The requested name is tried in ever looser forms: "zh_Hans_CN" finds "zh_CN" once the
        // script is dropped, and "en_US" finds "en". "zh_TW" finds nothing, because neither it nor
        // "zh" is in the set and matching does not move to another region. Old codes are replaced
        // on the way, so "iw_IL" reaches "he".
        const char *name;
        const char *match; // nullptr: none
    } cases[] = {
        {"en", "en"},       {"en_US", "en"},         {"EN", "en"},       {"zh_CN", "zh_CN"},
        {"zh-cn", "zh_CN"}, {"zh_Hans_CN", "zh_CN"}, {"zh_TW", nullptr}, {"de_DE", nullptr},
        {"iw", "he"},       {"iw_IL", "he"},         {"no", "nb"},       {"", nullptr},
    };
    for (const auto &c : cases) {
        const auto match = l10n::verifiedLocale(c.name, exists);
        if (c.match) {
            // The QString is built only in this branch, as the other rows hold a null pointer.
            EXPECT_EQ(match, QString(c.match)) << c.name;
        } else {
            EXPECT_EQ(match, std::nullopt) << c.name;
        }
    }
    // "fallback" is the last candidate.
    EXPECT_EQ(l10n::verifiedLocale("xx", [](const QString &n) { return n == "fallback"; }), QString("fallback"));
}

TEST(LocaleNames, LoadNameReplacesDeprecatedCodes) {
    // The old language code is replaced and the region kept. In the next check it is the region
    // that is replaced, DD by DE.
    EXPECT_EQ(l10n::localeLoadName(AppLocale("iw", QString("IL"))), "he_IL");
    EXPECT_EQ(l10n::localeLoadName(AppLocale("de", QString("DD"))), "de_DE");
    // An empty region counts as none, so no trailing underscore appears.
    EXPECT_EQ(l10n::localeLoadName(AppLocale("en", QString(""))), "en");
    EXPECT_EQ(l10n::localeLoadName(AppLocale("zh", QString("CN"), QString("Hans"))), "zh_Hans_CN");
    EXPECT_EQ(l10n::replaceDeprecatedLanguage("yuu"), "yug");
}

TEST(LocaleNames, SupportAndResolution) {
    // Support is decided by language alone: zh_TW counts as supported although it resolves to
    // zh_CN below.
    EXPECT_TRUE(l10n::isSupportedLocale(AppLocale("zh", QString("TW"))));
    EXPECT_TRUE(l10n::isSupportedLocale(AppLocale("en", QString("GB"))));
    EXPECT_FALSE(l10n::isSupportedLocale(AppLocale("de", QString("DE"))));
    const struct {
        // The list is in order of preference. For de followed by fr_CA, de is not supported and is
        // passed over, and fr_CA then resolves to fr by its language. An empty list, or one
        // without a supported language, gives English.
        QList<AppLocale> preferred;
        AppLocale resolved;
    } cases[] = {
        {{AppLocale("zh", QString("TW"))}, AppLocale("zh", QString("CN"))},
        {{AppLocale("de", QString("DE"))}, AppLocale("en")},
        {{AppLocale("de"), AppLocale("fr", QString("CA"))}, AppLocale("fr")},
        {{AppLocale("en", QString("US"))}, AppLocale("en")},
        {{}, AppLocale("en")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(l10n::resolveSupportedLocale(c.preferred), c.resolved);
    // Tags may be separated by hyphens or by underscores.
    EXPECT_EQ(l10n::localeFromTag("zh-Hans-CN"), AppLocale("zh", QString("CN"), QString("Hans")));
    EXPECT_EQ(l10n::localeFromTag("en_US"), AppLocale("en", QString("US")));
    // The content depends on the machine running the test, so only the presence of an entry is
    // checked.
    EXPECT_FALSE(l10n::platformPreferredLocales().isEmpty());
}

TEST(PluralRules, CategoriesByLocale) {
    using C = l10n::PluralCategory;
    // The sign and the fraction count: -1 is "other" in English, and 1.5 is "other" in Russian but
    // "one" in French. Russian goes by the last digits, with the teens set apart: 21 is "one" and
    // 22 "few", but 11 and 12 are "many". Spanish and French have "many" for whole millions.
    // German has no rule here, so even 1 gives "other".
    const struct {
        const char *locale;
        double count;
        C category;
    } cases[] = {
        {"en", 1, C::one},     {"en_US", 1, C::one},  {"en", 0, C::other},      {"en", 1.5, C::other},
        {"en", -1, C::other},  {"es", 1, C::one},     {"es", 1000000, C::many}, {"es", 2, C::other},
        {"fr", 0, C::one},     {"fr", 1.5, C::one},   {"fr", 2, C::other},      {"fr", 2000000, C::many},
        {"ru", 1, C::one},     {"ru", 21, C::one},    {"ru", 11, C::many},      {"ru", 2, C::few},
        {"ru", 22, C::few},    {"ru", 12, C::many},   {"ru", 5, C::many},       {"ru", 1.5, C::other},
        {"ru", -21, C::other}, {"ja", 1, C::other},   {"ko", 1, C::other},      {"zh_Hans_CN", 1, C::other},
        {"de", 1, C::other},   {"en", 2.0, C::other},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(l10n::pluralCategory(c.locale, c.count), c.category) << c.locale << " " << c.count;
    }
}

class LoadTest : public L10nTest {};

TEST_F(LoadTest, BeforeAnyLoad) {
    EXPECT_EQ(l10n::defaultLocaleName(), "en_US");
    EXPECT_TRUE(l10n::testing::lookupIsPlaceholder());
    // current() reports the missing object by a null pointer, while currentAppLocalizations()
    // throws.
    EXPECT_EQ(AppLocalizations::current(), nullptr);
    EXPECT_THROW(currentAppLocalizations(), std::logic_error);
    // An object made directly can read English even with nothing loaded.
    EXPECT_EQ(AppLocalizations().about(), "About");
}

TEST_F(LoadTest, MessagesExistOnlyForExactCatalogueNames) {
    EXPECT_TRUE(l10n::messagesExistFor("en"));
    // Neither case nor region is adjusted here, unlike in the matching chain, which takes both
    // "en_US" and "EN" to "en".
    for (const char *name : {"en_US", "EN", "de", ""})
        EXPECT_FALSE(l10n::messagesExistFor(name)) << name;
    l10n::testing::installCatalogueTable(kChinese);
    EXPECT_TRUE(l10n::messagesExistFor("zh_CN"));
    EXPECT_FALSE(l10n::messagesExistFor("zh"));
}

// Start-up loads without resolution; the interface resolves first.
TEST_F(LoadTest, LocaleChoiceTable) {
    // Only the zh_TW row separates the two paths. Start-up asks for zh_TW, matches no catalogue
    // and shows "About", while the interface first resolves it to zh_CN and shows Chinese.
    // startupName is the requested name and not that of the matched catalogue, hence "zh_Hans_CN".
    // The four-part setting cannot be parsed, so the platform's fr_FR is used.
    const struct {
        const char *what;
        std::optional<QString> setting;
        AppLocale platform;
        const char *startupName;
        const char *startupAbout;
        const char *interfaceAbout;
    } cases[] = {
        {"platform en_US", none(), AppLocale("en", QString("US")), "en_US", "About", "About"},
        {"setting zh_CN", QString("zh_CN"), AppLocale("en", QString("US")), "zh_CN", "关于", "关于"},
        {"platform zh_Hans_CN", none(), AppLocale("zh", QString("CN"), QString("Hans")), "zh_Hans_CN", "关于", "关于"},
        {"platform de_DE", none(), AppLocale("de", QString("DE")), "de_DE", "About", "About"},
        {"platform zh_TW", none(), AppLocale("zh", QString("TW")), "zh_TW", "About", "关于"},
        {"four-part setting", QString("a_b_c_d"), AppLocale("fr", QString("FR")), "fr_FR", "À propos", "À propos"},
        {"setting fr", QString("fr"), AppLocale("ja"), "fr", "À propos", "À propos"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole table, so each row clears the locale left by the row
        // before. This removes the installed tables too, and both have to be put back.
        resetAll();
        l10n::testing::installCatalogueTable(kChinese);
        l10n::testing::installCatalogueTable(kFrench);
        const auto startup = l10n::loadStartupLocale(c.setting, c.platform);
        ASSERT_NE(startup, nullptr);
        // Read before the interface load below, because a load sets this name.
        EXPECT_EQ(l10n::defaultLocaleName(), c.startupName);
        EXPECT_EQ(startup->about(), QString::fromUtf8(c.startupAbout));
        EXPECT_EQ(startup->addProfile(), "Add profile"); // missing from every test catalogue

        const auto ui = l10n::loadInterfaceLocale(c.setting, {c.platform});
        ASSERT_NE(ui.localizations, nullptr);
        ASSERT_NE(ui.uiLocalizations, nullptr);
        EXPECT_EQ(ui.localizations->about(), QString::fromUtf8(c.interfaceAbout));
    }
}

TEST_F(LoadTest, UnmatchedFirstLoadKeepsThePlaceholder) {
    AppLocalizations::load(AppLocale("de", QString("DE")));
    EXPECT_TRUE(l10n::testing::lookupIsPlaceholder());
    // The failed match still changes the default name and creates an object; only the lookup stays
    // as it was. The en_GB load then matches "en" and replaces the placeholder.
    EXPECT_EQ(l10n::defaultLocaleName(), "de_DE");
    EXPECT_NE(AppLocalizations::current(), nullptr);
    AppLocalizations::load(AppLocale("en", QString("GB")));
    EXPECT_FALSE(l10n::testing::lookupIsPlaceholder());
}

TEST_F(LoadTest, BothDelegatesInstallTheCatalogueOnce) {
    AppLocalizationDelegate::load(AppLocale("en", QString("US")));
    const int registered = l10n::testing::registrySize();
    EXPECT_EQ(registered, 1); // "en" (its own canonical form)
    AppUiLocalizationsDelegate::load(AppLocale("en", QString("US")));
    // The second delegate finds "en" already registered and must not add it again.
    EXPECT_EQ(l10n::testing::registrySize(), registered);
    EXPECT_FALSE(AppLocalizationDelegate::shouldReload());
    EXPECT_FALSE(AppUiLocalizationsDelegate::shouldReload());
}

TEST_F(LoadTest, SwitchingLocaleChangesTheProcessWideObject) {
    l10n::testing::installCatalogueTable(kFrench);
    AppLocalizations::load(AppLocale("en"));
    // This first read settles which object the process keeps; the later checks all go through this
    // reference.
    const AppLocalizations &process = currentAppLocalizations();
    EXPECT_EQ(process.dashboard(), "Dashboard");
    EXPECT_EQ(process.daysAgo(3), "3 days ago");

    const auto french = AppLocalizations::load(AppLocale("fr", QString("FR")));
    EXPECT_EQ(&currentAppLocalizations(), &process); // fixed at its first read
    // current() moves on to the object of the latest load, whereas the reference stays with the
    // first.
    EXPECT_NE(AppLocalizations::current().get(), &process);
    // The older object speaks French as well, since texts are looked up at the time of the call.
    EXPECT_EQ(process.dashboard(), "Tableau de bord");
    EXPECT_EQ(process.daysAgo(3), "il y a 3 jours");
    // 1 chooses the "one" form, which spells out its number. 3 chose "other", where {0} is filled
    // in.
    EXPECT_EQ(process.daysAgo(1), "il y a 1 jour");
    EXPECT_EQ(process.emptyTip(QString("Nom")), "Nom ne peut pas être vide");
    EXPECT_EQ(process.addProfile(), "Add profile"); // key the catalogue lacks

    AppLocalizations::load(AppLocale("en"));
    EXPECT_EQ(process.dashboard(), "Dashboard");
}

TEST_F(LoadTest, PluralFormsFollowTheLocale) {
    l10n::testing::installCatalogueTable(kRussian);
    AppLocalizations::load(AppLocale("ru"));
    const AppLocalizations &l = currentAppLocalizations();
    // The Russian rule picks the form: 1 and 21 are "one", 3 is "few" and 5 is "many".
    EXPECT_EQ(l.itemsCount(1), "1 элемент");
    EXPECT_EQ(l.itemsCount(3), "3 элемента");
    EXPECT_EQ(l.itemsCount(5), "5 элементов");
    EXPECT_EQ(l.itemsCount(21), "21 элемент");
    EXPECT_EQ(l.itemsCount(-3), "-3 элемента"); // negative: other
    // English own forms under a locale whose catalogue lacks the key: chosen
    // by the English rule, so 21 is not taken for "1 group" (Russian rule) and
    // 0 not for "1 group" (French rule).
    EXPECT_EQ(l.groupCount(1), "1 group");
    EXPECT_EQ(l.groupCount(21), "21 groups");
    // The small French stand-in lacks groupCount (the carried French
    // catalogue has every key).
    l10n::testing::installCatalogueTable(kFrench);
    AppLocalizations::load(AppLocale("fr"));
    EXPECT_EQ(l.groupCount(0), "0 groups");
    // A locale whose rule knows only "other" (the small Chinese stand-in
    // lacks groupCount too).
    l10n::testing::installCatalogueTable(kChinese);
    AppLocalizations::load(AppLocale("zh", QString("CN")));
    // The Chinese rule would choose "other" and give "1 groups", so the singular shows that the
    // English rule was applied to the English text.
    EXPECT_EQ(l.groupCount(1), "1 group");
    EXPECT_EQ(l.groupCount(0), "0 groups");
}

TEST_F(LoadTest, QmlFacadeFollowsLoads) {
    l10n::testing::installCatalogueTable(kFrench);
    // Made before any load, so it has to answer in English first and then follow the change.
    l10n::LocalizationsObject object;
    int changes = 0;
    QObject::connect(&object, &l10n::LocalizationsObject::localeChanged, [&] { ++changes; });
    EXPECT_EQ(object.text("daysAgo", {2}), "2 days ago");
    AppLocalizations::load(AppLocale("fr"));
    EXPECT_EQ(changes, 1);
    // The revision rises with the load, in step with the signal.
    EXPECT_EQ(object.revision(), 1);
    EXPECT_EQ(object.localeName(), "fr");
    EXPECT_EQ(object.text("daysAgo", {2}), "il y a 2 jours");
    // An unknown key comes back as its own name. A known key called without its argument does the
    // same in the next check, so no raw {0} is shown.
    EXPECT_EQ(object.text("noSuchKey"), "noSuchKey");
    EXPECT_EQ(object.text("daysAgo"), "daysAgo"); // missing argument
    EXPECT_EQ(object.argumentCount("proxiesCount"), 2);
    EXPECT_TRUE(object.hasKey("accessControl")); // catalogue-only keys are readable too
}

} // namespace
} // namespace veltrin::test
