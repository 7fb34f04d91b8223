// The English catalogue and the accessors generated from it.
#include "l10n_fixture.h"

#include "veltrin/l10n/localizations_object.h"

#include <QRegularExpression>
#include <QSet>

namespace veltrin::test {
namespace {

using l10n::CatalogueEntry;
using l10n::PluralCategory;

using CatalogueTest = L10nTest;

// The totals are pinned on purpose: adding or removing an English message means changing 1043
// here, the sums in KindsOfEntriesAddUp, and the same numbers in the Chinese tests.
TEST_F(CatalogueTest, EnglishHoldsEveryKeyOnceInCodeOrder) {
    const l10n::MessageLookup &en = catalogue("en");
    EXPECT_EQ(&en, l10n::findExact(QStringLiteral("en"))); // made once, shared
    EXPECT_EQ(en.localeName(), "en");
    const QStringList keys = en.keys();
    // A wrong size stops the test here, since first() and last() below need a list that is not
    // empty.
    ASSERT_EQ(keys.size(), 1043);
    EXPECT_EQ(keys.first(), "about");
    EXPECT_EQ(keys.last(), "zhCN");
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 1043);
    // Each key is compared with the one before it. The comparison is strict, so a repeated key
    // fails here just as a misplaced one does.
    for (int i = 1; i < keys.size(); ++i)
        ASSERT_LT(keys[i - 1], keys[i]) << keys[i].toStdString();
    // Code order puts capital letters before small ones. At the fourth character of
    // addToLocalProxies and addedRules, T (U+0054) comes before e (U+0065); sorting without regard
    // to case would swap the two. The next two pairs turn on V before s and on U before d in the
    // same way.
    EXPECT_LT(keys.indexOf("addToLocalProxies"), keys.indexOf("addedRules"));
    EXPECT_LT(keys.indexOf("portValue"), keys.indexOf("ports"));
    EXPECT_LT(keys.indexOf("geoUpdated"), keys.indexOf("geodataLoader"));

    // The two constants differ by 83, so the number of accessors cannot stand in for the number of
    // keys.
    EXPECT_EQ(AppLocalizations::kMessageKeyCount, 1043);
    EXPECT_EQ(AppLocalizations::kAccessorCount, 960);
}

TEST_F(CatalogueTest, EveryCarriedCatalogueHasTheEnglishKeys) {
    const QStringList englishKeys = catalogue("en").keys();
    for (const l10n::CatalogueTable &table : l10n::catalogueTables()) {
        const l10n::MessageLookup *lookup = l10n::findExact(table.localeName.toString());
        ASSERT_NE(lookup, nullptr) << table.localeName.toString().toStdString();
        // List equality compares order as well as content. Other tests build on this: they pair
        // the entries of two catalogues by index and use the result of find() for a known key
        // without checking it.
        EXPECT_EQ(lookup->keys(), englishKeys) << table.localeName.toString().toStdString();
    }
}

// The chains section tells where chains are kept as the backups do: every
// language says they go into backups.
TEST_F(CatalogueTest, TheChainsDescriptionSaysChainsAreInBackups) {
    const std::pair<const char16_t *, const char16_t *> says[] = {
        {u"en", u"are included in backups"},
        {u"es", u"y se incluyen en las copias de seguridad"},
        {u"fr", u"et figurent dans les sauvegardes"},
        {u"ja", u"バックアップにも含まれます"},
        {u"ko", u"백업에도 포함됩니다"},
        {u"ru", u"и входят в резервные копии"},
        {u"zh_CN", u"并包含在备份中"},
    };
    for (const auto &[locale, phrase] : says) {
        const l10n::MessageLookup *lookup = l10n::findExact(QString::fromUtf16(locale));
        ASSERT_NE(lookup, nullptr) << QString::fromUtf16(locale).toStdString();
        // The phrase is matched literally, so rewording this sentence in a catalogue means
        // updating the phrase for that language in the table above.
        EXPECT_TRUE(lookup->find(u"proxyChainsDesc")->text.toString().contains(QString::fromUtf16(phrase)))
            << QString::fromUtf16(locale).toStdString();
    }
}

// The consent page shows every term of every language: none is empty, and
// the licence term names the licence and the core whose licence differs.
TEST_F(CatalogueTest, EveryCatalogueCarriesTheDisclaimerTerms) {
    for (const l10n::CatalogueTable &table : l10n::catalogueTables()) {
        const l10n::MessageLookup *lookup = l10n::findExact(table.localeName.toString());
        ASSERT_NE(lookup, nullptr);
        const std::string locale = table.localeName.toString().toStdString();
        for (const char16_t *key : {u"disclaimerDesc", u"disclaimerSoftwareContent", u"disclaimerResponsibilityContent",
                                    u"disclaimerLicenseContent"}) {
            // The text is trimmed first, so a term made up only of white space counts as empty.
            EXPECT_FALSE(lookup->find(key)->text.trimmed().isEmpty())
                << locale << ' ' << QString::fromUtf16(key).toStdString();
        }
        const QString licence = lookup->find(u"disclaimerLicenseContent")->text.toString();
        EXPECT_TRUE(licence.contains(u"Mihomo")) << locale;
        // The name of the licence is required in these three languages only; for the others the
        // check above, that the core is named, is the whole requirement.
        if (table.localeName == u"en" || table.localeName == u"es" || table.localeName == u"fr") {
            EXPECT_TRUE(licence.contains(u"GPL-3.0")) << locale;
        }
    }
}

TEST_F(CatalogueTest, KindsOfEntriesAddUp) {
    const l10n::MessageLookup &en = catalogue("en");
    int fixed = 0, functions = 0, plurals = 0, pluralsWithOne = 0;
    int byArgs[4] = {};
    // A set keeps one copy of each text, so its size falls below the number of fixed entries when
    // several keys read alike.
    QSet<QString> fixedTexts;
    for (int i = 0; i < en.size(); ++i) {
        const CatalogueEntry &e = en.at(i);
        if (!e.isFunction()) {
            ++fixed;
            fixedTexts.insert(e.text.toString());
            continue;
        }
        ++functions;
        // The bound protects byArgs, which has four slots for 0 to 3 arguments; a larger count
        // ends the test before it can index past the array.
        ASSERT_LE(e.argCount, 3);
        ++byArgs[e.argCount];
        // A negative pluralArg marks a function whose text does not depend on a count.
        if (e.pluralArg >= 0) {
            ++plurals;
            if (e.hasForm(PluralCategory::one))
                ++pluralsWithOne;
        }
    }
    // The totals check one another. 945 fixed entries and 98 functions make the 1043 keys, and 84
    // + 13 + 1 makes the 98 functions, which leaves none for byArgs[0]. The 931 different texts
    // mean that 14 fixed entries repeat a text already seen. Of the 24 plurals, 6 have no separate
    // form for one.
    EXPECT_EQ(fixed, 945);
    EXPECT_EQ(fixedTexts.size(), 931);
    EXPECT_EQ(functions, 98);
    EXPECT_EQ(plurals, 24);
    EXPECT_EQ(pluralsWithOne, 18);
    EXPECT_EQ(byArgs[1], 84);
    EXPECT_EQ(byArgs[2], 13);
    EXPECT_EQ(byArgs[3], 1);
}

// Every argument of a function appears in its texts (or chooses the plural
// form), and no placeholder names an argument the function lacks.
TEST_F(CatalogueTest, PlaceholdersMatchArguments) {
    const l10n::MessageLookup &en = catalogue("en");
    // Matches {0}, {12} or {plural} and captures what stands between the braces, so the loop below
    // can tell an argument number from the plural marker.
    static const QRegularExpression placeholder(QStringLiteral("\\{(\\d+|plural)\\}"));
    for (int i = 0; i < en.size(); ++i) {
        const CatalogueEntry &e = en.at(i);
        const std::string key = e.key.toString().toStdString();
        QList<QStringView> texts{e.text};
        // A null view is a plural form the entry does not give. The forms that exist are searched
        // together with the main text, so an argument may appear in just one of them.
        for (QStringView form : e.forms) {
            if (!form.isNull())
                texts.append(form);
        }
        QSet<int> used;
        bool hasPluralMarker = false;
        for (QStringView text : texts) {
            for (const auto &m : placeholder.globalMatch(text.toString())) {
                if (m.captured(1) == "plural") {
                    hasPluralMarker = true;
                    continue;
                }
                const int index = m.captured(1).toInt();
                EXPECT_LT(index, e.argCount) << key;
                used.insert(index);
            }
        }
        if (!e.isFunction()) {
            EXPECT_TRUE(used.isEmpty() && !hasPluralMarker) << key;
            continue;
        }
        EXPECT_EQ(hasPluralMarker, e.pluralArg >= 0) << key;
        if (e.pluralArg >= 0) {
            // The plural argument counts as used even if no text shows it. With two arguments,
            // pluralArg 0 and a text holding only {1}, the set grows from {1} to {0, 1} and its
            // size matches argCount.
            used.insert(e.pluralArg);
            EXPECT_TRUE(e.hasForm(PluralCategory::other)) << key;
        }
        // With each index below argCount, a set of that size must hold every index from 0 up, so
        // an argument that is never shown is caught here.
        EXPECT_EQ(used.size(), e.argCount) << key;
    }
}

// Texts that must read exactly so, through the accessors, with the English
// catalogue installed and with only the accessors' own texts.
TEST_F(CatalogueTest, SampleOutputs) {
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "English catalogue installed" : "own texts only");
        // The reset comes before the optional load, so that neither round reads a catalogue left
        // over from earlier.
        resetAll();
        if (installed)
            AppLocalizations::load(l10n::AppLocale("en", QStringLiteral("US")));
        AppLocalizations l;
        // The expected text shows P twice and D once, so one argument may fill several places in a
        // pattern.
        const QString dialerLoop = l.customIssueDialerLoop(QStringLiteral("P"), QStringLiteral("D"));
        // Only a count of exactly 1 takes the singular: 0, 1.5 and -1 all read "days".
        // proxiesCount(1, "one") gives "1 proxy", so the singular form ignores the caller's text,
        // while rulesCount(1500, "1.5K") shows it. customIssuesSummary and failedCount have one
        // wording for all counts, hence "1 items". Numbers get no grouping, as 12000 shows, and an
        // empty argument leaves its place empty, space included.
        const struct {
            QString actual;
            const char *expected;
        } cases[] = {
            {l.about(), "About"},
            {l.daysAgo(1), "1 day ago"},
            {l.daysAgo(0), "0 days ago"},
            {l.daysAgo(2), "2 days ago"},
            {l.daysAgo(1.5), "1.5 days ago"},
            {l.daysAgo(-1), "-1 days ago"},
            {l.daysAgoShort(1), "1d ago"},
            {l.minutesAgoShort(1), "1m ago"},
            {l.yearsAgoShort(7), "7y ago"},
            {l.itemsCount(1), "1 item"},
            {l.itemsCount(0), "0 items"},
            {l.proxiesCount(5, QStringLiteral("5")), "5 proxies"},
            {l.proxiesCount(1, QStringLiteral("one")), "1 proxy"},
            {l.rulesCount(1500, QStringLiteral("1.5K")), "1.5K rules"},
            {l.groupCount(2), "2 groups"},
            {l.subscriptionExpiresInDays(1), "Your subscription expires in 1 day"},
            {l.subscriptionExpiresInDays(3), "Your subscription expires in 3 days"},
            {dialerLoop, "P dials through D, which leads back to P, so the dial loops"},
            {l.customIssuesSummary(1), "1 items have problems, and applying this profile may fail"},
            {l.failedCount(1), "1 items failed"},
            {l.portTip(QStringLiteral("Mixed port")), "Mixed port must be between 1024 and 49151"},
            {l.batchPreviewTip(12000, 0), "12000 to add, 0 skipped as existing"},
            {l.numberRangeTip("Size", "1", "9"), "Size must be between 1 and 9"},
            {l.networkServerError(503), "The server ran into a problem (HTTP 503). Try again later"},
            {l.lineIssueTip(4, QStringLiteral("bad")), "Line 4: bad"},
            {l.emptyTip(QString()), " cannot be empty"},
            {l.hotkeyConflictWith("Exit"), "Already used by “Exit”. Saving moves it here."},
            {l.connectivity(), "Connectivity: "},
            {l.delete_(), "Delete"},
            {l.zhCN(), "Simplified Chinese"},
        };
        for (const auto &c : cases)
            EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
        EXPECT_TRUE(l.coreBlockedByPolicyTip(577).contains("(error 577)"));
        EXPECT_TRUE(l.disclaimerResponsibilityContent().contains("\n\n"));
        EXPECT_TRUE(l.disclaimerSoftwareContent().contains("\n\n"));
        EXPECT_TRUE(l.locationPermissionDesc().contains("\"Allow all the time\""));
        // Two separate keys share one English text here; the Chinese catalogue keeps them alike
        // too.
        EXPECT_EQ(l.custom(), l.profileTypeCustom());
    }
}

// The accessors read the same entries the English catalogue holds: every key
// gives the same text before any load (own texts) and with English loaded.
TEST_F(CatalogueTest, OwnTextsEqualTheEnglishCatalogue) {
    const l10n::MessageLookup &en = catalogue("en");
    l10n::LocalizationsObject object;
    QStringList before;
    // These texts must be collected before the load below, while the accessors still have only
    // their own texts to read.
    for (const QString &key : en.keys()) {
        const CatalogueEntry *e = en.find(key);
        before.append(object.text(key, sampleArguments(*e, 3)));
    }
    AppLocalizations::load(l10n::AppLocale("en"));
    // Without this check a load that changed nothing would let the second loop compare the own
    // texts with themselves and pass.
    ASSERT_FALSE(l10n::testing::lookupIsPlaceholder());
    int i = 0;
    for (const QString &key : en.keys()) {
        const CatalogueEntry *e = en.find(key);
        // Both passes use the same sample arguments, so a difference can come only from the text.
        // The index moves on inside this check, which is why the next one reads before[i - 1] for
        // the same key.
        EXPECT_EQ(object.text(key, sampleArguments(*e, 3)), before[i++]) << key.toStdString();
        if (!e->isFunction()) {
            EXPECT_EQ(before[i - 1], e->text.toString());
        }
    }
}

TEST_F(CatalogueTest, ArgumentTextForms) {
    // Whole doubles lose their fraction (2.0 gives "2"), large integers get no separators, very
    // large doubles turn to exponent form, and an invalid QVariant gives an empty text rather than
    // an error.
    const struct {
        QVariant value;
        const char *expected;
    } cases[] = {
        {QVariant(qint64(1234567)), "1234567"},
        {QVariant(-5), "-5"},
        {QVariant(2.0), "2"},
        {QVariant(0.1), "0.1"},
        {QVariant(true), "true"},
        {QVariant(QString("a b")), "a b"},
        {QVariant(), ""},
        {QVariant(1e20), "1e+20"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(l10n::argumentText(c.value), c.expected) << c.expected;
}

} // namespace
} // namespace veltrin::test
