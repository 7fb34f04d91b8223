// The French catalogue: complete, consistent with English, its given texts
// exact, French typography throughout, and usable as the running locale.
#include "catalogue_checks.h"

#include "veltrin/l10n/localizations_object.h"

#include <QRegularExpression>
#include <QSet>

namespace veltrin::test::catalogue_fr {
namespace {

using l10n::CatalogueEntry;
using l10n::PluralCategory;

// Typography compares single characters with this value, U+00A0. Any other space before "!", "?"
// or "»", such as the narrow U+202F, fails there, so texts added to the catalogue must use exactly
// this character.
constexpr QChar kNoBreakSpace(0x00A0);

using FrenchCatalogueTest = L10nTest;

// Compares the two catalogues entry by entry: same keys, same argument counts, same argument
// choosing the plural. Along the way it counts the functions, the plurals and the plurals without
// a "one" form, and compares those totals with fixed numbers at the end.
TEST_F(FrenchCatalogueTest, SameKeysAndKindsAsEnglish) {
    const l10n::MessageLookup &en = catalogue("en");
    const l10n::MessageLookup &fr = catalogue("fr");
    EXPECT_EQ(fr.localeName(), "fr");
    // ASSERT rather than EXPECT: the loop below pairs fr.at(i) with en.at(i) by index alone. If
    // the keys differed, every later comparison could be between unrelated messages, so the test
    // stops here.
    ASSERT_EQ(fr.keys(), en.keys());
    // A fixed total on top of the comparison with English. A key added to or dropped from both
    // catalogues alike would still pass the check above, but not this one, so the number has to
    // change together with the key set.
    ASSERT_EQ(fr.size(), 1043);
    int functions = 0, plurals = 0, otherOnly = 0;
    for (int i = 0; i < fr.size(); ++i) {
        const CatalogueEntry &f = fr.at(i);
        const CatalogueEntry &e = en.at(i);
        // Attaches the key to each failure raised in this pass of the loop; the index alone would
        // not tell which message is wrong.
        SCOPED_TRACE(f.key.toString().toStdString());
        // The argument count is compared before fixed texts are skipped, so a message that takes
        // arguments in one language and none in the other is caught as well.
        ASSERT_EQ(f.argCount, e.argCount);
        if (!f.isFunction())
            continue;
        ++functions;
        // Both languages must choose the form by the same argument position, because callers pass
        // one argument list whatever the locale.
        EXPECT_EQ(f.pluralArg, e.pluralArg);
        // A negative index marks a function that has no plural, such as one that only inserts a
        // name. Its plural forms are not examined.
        if (f.pluralArg < 0)
            continue;
        ++plurals;
        // French needs only "one" (0 and 1) and "other".
        EXPECT_TRUE(f.hasForm(PluralCategory::other));
        // Clears the "one" and "other" bits from the mask and expects nothing to remain. A form
        // filed under a third category would leave its bit set and fail, even if "one" and "other"
        // were both present.
        EXPECT_EQ(f.formMask & ~((1u << int(PluralCategory::one)) | (1u << int(PluralCategory::other))), 0u);
        // A missing "one" form is allowed, since "other" is required just above. Such entries are
        // counted, so that a singular lost by accident shows up as a sixth.
        if (!f.hasForm(PluralCategory::one))
            ++otherOnly;
    }
    // The three totals work together. Turning a function into a fixed text in both languages
    // changes the first, turning a plural into a plain function changes the second, and losing a
    // singular form changes the third.
    EXPECT_EQ(functions, 98);
    EXPECT_EQ(plurals, 24);
    EXPECT_EQ(otherOnly, 5); // the short time-ago forms
}

// Every argument English shows, French shows too (or uses it to choose the
// form); no placeholder names an argument the accessor does not pass; fixed
// texts hold no placeholders; a plural keeps its "{plural}" slot.
TEST_F(FrenchCatalogueTest, PlaceholdersAndPluralsFollowEnglish) {
    const l10n::MessageLookup &en = catalogue("en");
    const l10n::MessageLookup &fr = catalogue("fr");
    // Matches "{0}", "{12}" and "{plural}", but not braces around other words. It is static so
    // that the pattern is built once for the whole loop.
    static const QRegularExpression anyPlaceholder(QStringLiteral("\\{(\\d+|plural)\\}"));
    for (int i = 0; i < fr.size(); ++i) {
        const CatalogueEntry &f = fr.at(i);
        const CatalogueEntry &e = en.at(i);
        SCOPED_TRACE(f.key.toString().toStdString());
        // A fixed text is shown without any substitution, so a placeholder left in it would reach
        // the user as literal braces.
        if (!f.isFunction()) {
            EXPECT_FALSE(anyPlaceholder.match(f.text.toString()).hasMatch());
            continue;
        }
        // The argument positions the French texts mention. The plural branch below adds the
        // choosing argument to this set, so it is not yet the full list of arguments in use.
        QSet<int> used = placeholdersOf(f);
        for (int index : used)
            EXPECT_LT(index, f.argCount);
        QSet<int> englishUsed = placeholdersOf(e);
        if (f.pluralArg >= 0) {
            // The count may serve only to choose the form and not be shown. In rulesCount(1500,
            // "1,5 k") the text shows the second argument, and 1500 merely selects "règles".
            // Adding the choosing position on both sides makes it count as used; without this, the
            // size check at the end would fail for such messages.
            used.insert(f.pluralArg);
            englishUsed.insert(e.pluralArg);
            EXPECT_TRUE(f.text.contains(u"{plural}"));
            // Each form shows the count (or its compact text) where English's
            // "other" form does: 0 takes the "one" form in French.
            const QSet<int> otherForm = placeholdersOf(CatalogueEntry{e.key, e.forms[int(PluralCategory::other)]});
            // Each form is checked on its own, because the set for the whole entry would hide a
            // gap: a "one" form without its number would go unnoticed if "other" still had it.
            for (QStringView form : f.forms) {
                // A null view stands for a category the entry does not define, for instance the
                // missing "one" of the short time-ago forms. There is nothing to compare in it.
                if (form.isNull())
                    continue;
                // Wraps the single form in a temporary entry, as its text, so that placeholdersOf
                // looks at this form and no other. English's "other" form was prepared the same
                // way above.
                const QSet<int> shown = placeholdersOf(CatalogueEntry{f.key, form});
                // A "one" form with the number written out as a word would fail here. That matters
                // in French because the form serves 0 as well as 1: a text saying "one" would be
                // wrong for 0.
                EXPECT_EQ(shown, otherForm) << form.toString().toStdString();
            }
        } else {
            // The slot is meaningful only where a plural form is to be filled in. In a plain
            // function it would stay in the shown text.
            EXPECT_FALSE(f.text.contains(u"{plural}"));
        }
        // Sets are compared, not sequences, so French may put the arguments in another order or
        // repeat one, but may not drop or add any.
        EXPECT_EQ(used, englishUsed);
        // Every index in the set is below argCount, as checked above. A set of exactly argCount
        // different indexes therefore holds all of them: with two arguments it must be {0, 1}. An
        // argument the caller passes for nothing is caught here, even if English ignores it too.
        EXPECT_EQ(used.size(), f.argCount);
    }
}

// The message functions, with their arguments, give exactly these texts.
TEST_F(FrenchCatalogueTest, MessageFunctionTexts) {
    const l10n::MessageLookup &fr = catalogue("fr");
    const CallText cases[] = {
        {"accessControlSelectedCount", {0}, "0 sélectionnée"},
        {"accessControlSelectedCount", {1}, "1 sélectionnée"},
        {"accessControlSelectedCount", {2}, "2 sélectionnées"},
        {"addedToLocalProxies", {"A"}, "A ajouté aux proxys locaux"},
        {"alreadyInLocalProxies", {"A"}, "A est déjà dans les proxys locaux"},
        {"batchPreviewTip", {12, 3}, "12 à ajouter, 3 ignorés car déjà présents"},
        {"clearDataFailed", {"A"}, "Impossible d’effacer les données\u00A0: A"},
        {"coreBlockedByPolicyTip",
         {12},
         "Windows a refusé d’exécuter VeltrinCore.exe (erreur 12). Une stratégie de contrôle des applications, telle "
         "que Smart App Control ou AppLocker, bloque les programmes non signés\u00A0; autorisez Orbelith dans cette "
         "stratégie ou désactivez-la, puis réessayez."},
        {"crashDetectedTip",
         {"A"},
         "L’app n’a pas réussi à finir de démarrer deux fois de suite. Pour sortir de cette boucle, le profil A a été "
         "désélectionné et la configuration automatique a été ignorée. Vous pouvez le sélectionner de nouveau à tout "
         "moment."},
        {"customImportDroppedSubRules",
         {0, "0"},
         "0 règle SUB-RULE a été abandonnée, car les profils personnalisés ne prennent pas en charge les sous-règles"},
        {"customImportDroppedSubRules",
         {1, "1"},
         "1 règle SUB-RULE a été abandonnée, car les profils personnalisés ne prennent pas en charge les sous-règles"},
        {"customImportDroppedSubRules",
         {1500, "1,5 k"},
         "1,5 k règles SUB-RULE ont été abandonnées, car les profils personnalisés ne prennent pas en charge les "
         "sous-règles"},
        {"customIssueCoreRejected", {"A"}, "Le cœur ne peut pas analyser ce proxy\u00A0: A"},
        {"customIssueDialerLoop", {"A", "B"}, "A se connecte via B, qui renvoie à A\u00A0; la connexion boucle"},
        {"customIssueDuplicateName", {"A"}, "Le nom A est déjà utilisé par un autre proxy ou groupe de proxys"},
        {"customIssueGroupLoop", {"A"}, "Les groupes de proxys se référencent mutuellement en boucle\u00A0: A"},
        {"customIssueInvalidEmptyFallback",
         {"A"},
         "Le repli si vide doit être un proxy, mais A n’existe pas ou est un groupe de proxys"},
        {"customIssueInvalidFilter", {"A", "B"}, "A n’est pas une regex valide\u00A0: B"},
        {"customIssueMissingDialer", {"A"}, "Le proxy de connexion A n’existe pas"},
        {"customIssueMissingProviders", {"A"}, "Ces fournisseurs de proxys n’existent pas\u00A0: A"},
        {"customIssueMissingProxies", {"A"}, "Ces proxys ou stratégies n’existent pas\u00A0: A"},
        {"customIssueReservedName", {"A"}, "A est un nom de stratégie intégré et ne peut pas être utilisé ici"},
        {"customIssuesSummary", {12}, "12 éléments posent problème, et l’application de ce profil peut échouer"},
        {"daysAgo", {0}, "il y a 0 jour"},
        {"daysAgo", {1}, "il y a 1 jour"},
        {"daysAgo", {2}, "il y a 2 jours"},
        {"daysAgoShort", {0}, "il y a 0 j"},
        {"daysAgoShort", {1}, "il y a 1 j"},
        {"daysAgoShort", {2}, "il y a 2 j"},
        {"deleteMultipTip", {"A"}, "Voulez-vous vraiment supprimer les éléments sélectionnés (A)\u00A0?"},
        {"deleteTip", {"A"}, "Voulez-vous vraiment supprimer cet élément (A)\u00A0?"},
        {"details", {"A"}, "Détails de A"},
        {"dialerProxyLoopStopped",
         {"A"},
         "La connexion via A renvoie au proxy qui l’utilise\u00A0; la connexion a donc été arrêtée"},
        {"emptyTip", {"A"}, "A ne peut pas être vide"},
        {"existsTip", {"A"}, "A existe déjà"},
        {"externalControllerDesc", {"A"}, "Le contrôleur externe permet de piloter le cœur via A."},
        {"failedCount", {12}, "12 éléments en échec"},
        {"failedItem", {"A", "B"}, "A\u00A0: B"},
        {"geoSkipped", {"A"}, "A est déjà à jour"},
        {"geoUpdated", {"A"}, "A mis à jour"},
        {"groupCount", {0}, "0 groupe"},
        {"groupCount", {1}, "1 groupe"},
        {"groupCount", {2}, "2 groupes"},
        {"groupTimeoutCount", {12}, "12 expirés"},
        {"hotkeyConflictWith", {"A"}, "Déjà utilisé par «\u00A0A\u00A0». L’enregistrer le déplace ici."},
        {"hotkeyNeedsModifier", {"A"}, "Incluez au moins l’une de ces touches\u00A0: A"},
        {"hoursAgo", {0}, "il y a 0 heure"},
        {"hoursAgo", {1}, "il y a 1 heure"},
        {"hoursAgo", {2}, "il y a 2 heures"},
        {"hoursAgoShort", {0}, "il y a 0 h"},
        {"hoursAgoShort", {1}, "il y a 1 h"},
        {"hoursAgoShort", {2}, "il y a 2 h"},
        {"invalidPolicy", {"A"}, "A n’est pas une stratégie valide"},
        {"invalidProxy", {"A"}, "A n’est pas un proxy valide"},
        {"invalidProxyProvider", {"A"}, "A n’est pas un fournisseur de proxys valide"},
        {"invalidRuleSet", {"A"}, "A n’est pas un jeu de règles valide"},
        {"invalidSubRule", {"A"}, "A n’est pas un SUB_RULE valide"},
        {"itemsCount", {0}, "0 élément"},
        {"itemsCount", {1}, "1 élément"},
        {"itemsCount", {2}, "2 éléments"},
        {"lineIssueTip", {"A", "B"}, "Ligne A\u00A0: B"},
        {"locationPermissionGuide",
         {"A"},
         "1. Ouvrez Réglages système > Confidentialité et sécurité\n2. Choisissez Service de localisation\n3. Trouvez "
         "A dans la liste et cochez-le\n\nUne fois terminé, revenez dans l’app pour continuer. Merci de votre "
         "coopération."},
        {"maxLengthTip", {"A", 3}, "A ne doit pas dépasser 3 caractères"},
        {"memoryReleasedSize", {"A"}, "A libérés"},
        {"minutesAgo", {0}, "il y a 0 minute"},
        {"minutesAgo", {1}, "il y a 1 minute"},
        {"minutesAgo", {2}, "il y a 2 minutes"},
        {"minutesAgoShort", {0}, "il y a 0 min"},
        {"minutesAgoShort", {1}, "il y a 1 min"},
        {"minutesAgoShort", {2}, "il y a 2 min"},
        {"monthsAgo", {0}, "il y a 0 mois"},
        {"monthsAgo", {1}, "il y a 1 mois"},
        {"monthsAgo", {2}, "il y a 2 mois"},
        {"monthsAgoShort", {0}, "il y a 0 m"},
        {"monthsAgoShort", {1}, "il y a 1 m"},
        {"monthsAgoShort", {2}, "il y a 2 m"},
        {"networkAccessDeniedError",
         {12},
         "Le serveur a refusé l’accès (HTTP 12). Le lien a peut-être expiré, ou les identifiants sont incorrects"},
        {"networkBadResponseError", {12}, "Le serveur a rejeté la requête (HTTP 12)"},
        {"networkNotFoundError",
         {12},
         "Rien n’a été trouvé à cette adresse (HTTP 12). Vérifiez que l’URL est correcte"},
        {"networkRequestFailed", {"A"}, "Échec de la requête réseau\u00A0: A"},
        {"networkServerError", {12}, "Le serveur a rencontré un problème (HTTP 12). Réessayez plus tard"},
        {"nullTip", {"A"}, "Aucun élément (A) pour le moment"},
        {"numberRangeTip", {"A", "B", "C"}, "A doit être compris entre B et C"},
        {"numberTip", {"A"}, "A doit être un nombre"},
        {"portTip", {"A"}, "A doit être compris entre 1024 et 49151"},
        {"portValue", {"A"}, "Port A"},
        {"profileAddedTip", {"A"}, "Profil A ajouté"},
        {"profileDaysFigure", {0}, "0 jour"},
        {"profileDaysFigure", {1}, "1 jour"},
        {"profileDaysFigure", {2}, "2 jours"},
        {"profileHoursFigure", {0}, "0 heure"},
        {"profileHoursFigure", {1}, "1 heure"},
        {"profileHoursFigure", {2}, "2 heures"},
        {"profileLeftOfTotal", {"A"}, "restants sur A"},
        {"profileMinutesFigure", {0}, "0 minute"},
        {"profileMinutesFigure", {1}, "1 minute"},
        {"profileMinutesFigure", {2}, "2 minutes"},
        {"profileUntil", {"A"}, "jusqu'au A"},
        {"providerInUse",
         {"A", "B"},
         "A est encore utilisé par B, qui ne fonctionneront plus correctement s’il est supprimé. Voulez-vous vraiment "
         "le supprimer\u00A0?"},
        {"proxiesCount", {0, "0"}, "0 proxy"},
        {"proxiesCount", {1, "1"}, "1 proxy"},
        {"proxiesCount", {1500, "1,5 k"}, "1,5 k proxys"},
        {"proxiesProfileLabel", {"A", 3}, "A et autres (3 proxys)"},
        {"proxiesRemovedTip",
         {"A"},
         "Ces proxys seront supprimés\u00A0: A. Une ligne dont le nom a changé compte comme un nouveau proxy, et les "
         "profils personnalisés qui nomment les proxys supprimés les signaleront comme manquants. Appliquer quand "
         "même\u00A0?"},
        {"proxiesReplacedTip",
         {"A", "B"},
         "Ces proxys seront supprimés\u00A0: A. Ceux-ci seront ajoutés\u00A0: B. Une ligne dont le nom a changé compte "
         "comme un nouveau proxy, et les profils personnalisés qui nomment les proxys supprimés les signaleront comme "
         "manquants. Appliquer quand même\u00A0?"},
        {"proxyChainIsMatchTarget",
         {"A"},
         "A est la cible MATCH. Choisissez une autre cible avant de la désactiver ou de la supprimer"},
        {"proxyChainIsRuleTarget",
         {"A"},
         "A est la cible de règles ajoutées. Changez leur cible avant de la désactiver ou de la supprimer"},
        {"proxyChainMissingHop", {"A"}, "A n’est pas dans ce profil"},
        {"proxyChainNameTaken", {"A"}, "A est déjà un nom de ce profil"},
        {"proxyChainProviderHop",
         {"A"},
         "A tire ses nœuds d’un fournisseur, ce que les chaînes ne prennent pas encore en charge"},
        {"proxyChainUnchainableHop",
         {"A"},
         "A contient des proxys qui ne peuvent pas passer par un autre saut, comme direct"},
        {"proxyChainUnreadableFilter", {"A"}, "Le filtre de A utilise une syntaxe que l’app ne sait pas encore lire"},
        {"proxyGroupInUse",
         {"A"},
         "A est encore nommé par des règles, des groupes de proxys, des proxys de connexion, le DNS ou le NTP de ce "
         "profil, qui cesseront de fonctionner s’il est supprimé. Voulez-vous vraiment le supprimer\u00A0?"},
        {"proxyGroupsCount", {0, "0"}, "0 groupe de proxys"},
        {"proxyGroupsCount", {1, "1"}, "1 groupe de proxys"},
        {"proxyGroupsCount", {1500, "1,5 k"}, "1,5 k groupes de proxys"},
        {"rulesCount", {0, "0"}, "0 règle"},
        {"rulesCount", {1, "1"}, "1 règle"},
        {"rulesCount", {1500, "1,5 k"}, "1,5 k règles"},
        {"safeModeAppTitle", {"A"}, "A (mode sans échec)"},
        {"secondsCount", {0}, "0 seconde"},
        {"secondsCount", {1}, "1 seconde"},
        {"secondsCount", {2}, "2 secondes"},
        {"sectionsInEffect", {12}, "12 actifs"},
        {"serviceAbnormalCount", {0}, "0 problème"},
        {"serviceAbnormalCount", {1}, "1 problème"},
        {"serviceAbnormalCount", {2}, "2 problèmes"},
        {"settingsCount", {0}, "0 réglage"},
        {"settingsCount", {1}, "1 réglage"},
        {"settingsCount", {2}, "2 réglages"},
        {"shareLinkUnreadable", {"A"}, "Aucun proxy n’a pu être lu dans A"},
        {"singleValueTip", {"A"}, "A doit être un seul élément"},
        {"subscriptionExpiresInDays", {0}, "Votre abonnement expire dans 0 jour"},
        {"subscriptionExpiresInDays", {1}, "Votre abonnement expire dans 1 jour"},
        {"subscriptionExpiresInDays", {2}, "Votre abonnement expire dans 2 jours"},
        {"trafficPeak", {"A"}, "Pic A"},
        {"trafficTotal", {"A"}, "Total A"},
        {"transportHeaders", {"A"}, "En-têtes A"},
        {"urlTip", {"A"}, "A doit être une URL"},
        {"vpnPermissionNotGranted", {"A"}, "Vous n'avez pas autorisé A à se connecter en VPN"},
        {"yearsAgo", {0}, "il y a 0 an"},
        {"yearsAgo", {1}, "il y a 1 an"},
        {"yearsAgo", {2}, "il y a 2 ans"},
        {"yearsAgoShort", {0}, "il y a 0 a"},
        {"yearsAgoShort", {1}, "il y a 1 a"},
        {"yearsAgoShort", {2}, "il y a 2 a"},
    };
    // Starts empty and is handed to expectCallsRead along with the rows. The checks after that
    // call use it as the set of keys the table has exercised.
    QSet<QString> covered;
    expectCallsRead(fr, QStringLiteral("fr"), cases, covered);
    for (int i = 0; i < fr.size(); ++i) {
        const CatalogueEntry &e = fr.at(i);
        // Goes from the catalogue back to the table, so a new message function without a row here
        // fails under its own name. Fixed texts are passed over because they take no arguments.
        if (e.isFunction()) {
            EXPECT_TRUE(covered.contains(e.key.toString())) << e.key.toString().toStdString();
        }
    }
    // The loop has shown that every function is covered. This size, equal to the number of
    // functions counted in the first test, also rules out a covered key that is not a function.
    EXPECT_EQ(covered.size(), 98);
}

// Plural choice under the French rule: 0 and 1 are singular, a million takes
// the other form, and the short forms serve every count.
TEST_F(FrenchCatalogueTest, PluralEdges) {
    // Must come before the accessors are called: they read the locale that was loaded last, not a
    // catalogue passed to them.
    AppLocalizations::load(l10n::AppLocale("fr", QStringLiteral("FR")));
    const AppLocalizations &l = currentAppLocalizations();
    // The accessor calls run while this array is being filled, so each row already holds the
    // produced text. For rulesCount and proxiesCount the number only selects the form, and the
    // separate string is what appears: 1000001 with "1 M" gives "1 M proxys". daysAgo(1.5) stays
    // singular, because the French rule looks at the whole part, 1, and it prints the number with
    // a point, not a comma. monthsAgo reads the same for 1 and 4, since "mois" does not change in
    // the plural.
    const ActualText cases[] = {
        {l.rulesCount(0, "0"), "0 règle"},
        {l.rulesCount(1, "1"), "1 règle"},
        {l.rulesCount(2, "2"), "2 règles"},
        {l.rulesCount(1000000, "1 M"), "1 M règles"},
        {l.proxiesCount(1000001, "1 M"), "1 M proxys"},
        {l.daysAgoShort(1), "il y a 1 j"},
        {l.daysAgo(1.5), "il y a 1.5 jour"},
        {l.monthsAgo(1), "il y a 1 mois"},
        {l.monthsAgo(4), "il y a 4 mois"},
        {l.subscriptionExpiresInDays(1), "Votre abonnement expire dans 1 jour"},
        {l.subscriptionExpiresInDays(5), "Votre abonnement expire dans 5 jours"},
        {l.itemsCount(-1), "-1 éléments"}, // negative counts take "other"
    };
    expectActualTexts(cases);
    // The same messages again, now looked up by key string and argument list instead of typed
    // accessors. 0 and 5 fall on either side of the singular limit, so the plural choice is tested
    // on this path too.
    l10n::LocalizationsObject object;
    EXPECT_EQ(object.text("accessControlSelectedCount", {0}), QString::fromUtf8("0 sélectionnée"));
    EXPECT_EQ(object.text("accessControlSelectedCount", {5}), QString::fromUtf8("5 sélectionnées"));
    // The guide has three numbered steps, an empty line and a closing sentence. split keeps empty
    // parts by default, so the empty line counts and the total is 5. A lost or doubled line break
    // changes it.
    EXPECT_EQ(object.text("locationPermissionGuide", {"Orbelith"}).split('\n').size(), 5);
}

// Fixed texts that other parts of the program show as they are.
TEST_F(FrenchCatalogueTest, GivenFixedTexts) {
    const l10n::MessageLookup &fr = catalogue("fr");
    const KeyText cases[] = {
        {"networkCancelledError", "La requête a été annulée"},
        {"networkConnectionError",
         "Impossible de se connecter au serveur. Vérifiez votre connexion réseau ou vos réglages de proxy"},
        {"networkHostLookupError",
         "Impossible de résoudre l’adresse du serveur. Vérifiez que l’URL est correcte et que le DNS fonctionne"},
        {"networkRateLimitedError", "Trop de requêtes (HTTP 429). Patientez un instant puis réessayez"},
        {"networkTimeoutError", "La requête a expiré. Vérifiez votre réseau ou votre proxy, puis réessayez"},
        {"networkTlsError", "Échec de la connexion sécurisée. Le certificat du serveur est peut-être invalide, ou la "
                            "connexion est interceptée"},
        {"unknownNetworkError", "Erreur réseau inconnue"},
        {"coreBlockedBySmartAppControlTip",
         "Windows Smart App Control a bloqué VeltrinCore.exe car il n’est pas signé. Ouvrez Sécurité Windows → "
         "Contrôle des applications et du navigateur → Paramètres de Smart App Control, choisissez Désactivé, puis "
         "relancez Orbelith. Smart App Control ne peut pas être réactivé sans réinstaller Windows."},
        {"ageSecretKeyRequiredTip",
         "Ce profil est chiffré avec age et nécessite une clé secrète age pour être déchiffré"},
        {"ruleSetEmptyTip", "Le jeu de règles ne contient aucune entrée exploitable"},
        {"ruleSetMixedTip",
         "Le jeu de règles mélange des domaines et des plages d’IP\u00A0: son type est indéterminable"},
        {"ruleSetInvalidTip", "Ce fichier mrs est illisible"},
        {"confirmClearAllData", "Voulez-vous vraiment effacer toutes les données\u00A0?"},
        {"databaseWriteFailedTip", "Échec de l’enregistrement de la modification\u00A0; elle a été annulée"},
        {"changeProxyFailedTip", "Échec du changement de proxy\u00A0; la sélection précédente a été rétablie"},
    };
    expectFixedTexts(fr, cases);
}

// French typography: the single ellipsis character, a no-break space before
// ":", ";", "!", "?" and "»" and after "«", the typographic apostrophe, French
// quotation marks, no doubled spaces.
TEST_F(FrenchCatalogueTest, Typography) {
    const l10n::MessageLookup &fr = catalogue("fr");
    // Two given texts carry the straight apostrophe as written.
    const QSet<QString> straightApostrophe{QStringLiteral("profileUntil"), QStringLiteral("vpnPermissionNotGranted")};
    for (int i = 0; i < fr.size(); ++i) {
        const CatalogueEntry &e = fr.at(i);
        const QString key = e.key.toString();
        for (QStringView view : textsOf(e)) {
            const QString text = view.toString();
            // Shows the text next to the key, because one key can have several texts and the
            // positions reported below refer to this one.
            SCOPED_TRACE(key.toStdString() + ": " + text.toStdString());
            EXPECT_FALSE(text.contains(QLatin1String("...")));
            // Two ordinary spaces in a row. A no-break space beside an ordinary one is not matched
            // here; the character loop judges that case.
            EXPECT_FALSE(text.contains(QLatin1String("  ")));
            EXPECT_FALSE(text.contains(QChar(u'"')));
            EXPECT_FALSE(text.contains(QChar(0x201C)) || text.contains(QChar(0x201D)));
            // The exemption covers the straight apostrophe alone. The two keys still go through
            // all the other checks in this loop.
            if (!straightApostrophe.contains(key)) {
                EXPECT_FALSE(text.contains(QChar(u'\'')));
            }
            // Walks by index because each rule depends on a neighbour. Every look at p - 1 or p +
            // 1 is guarded by a bounds test first, since a mark may be the first or last
            // character.
            for (qsizetype p = 0; p < text.size(); ++p) {
                const QChar c = text[p];
                if (c == kNoBreakSpace) {
                    // Only where the typography wants it.
                    const bool beforeMark = p + 1 < text.size() && QStringLiteral(":;!?»").contains(text[p + 1]);
                    const bool afterQuote = p > 0 && text[p - 1] == QChar(u'«');
                    EXPECT_TRUE(beforeMark || afterQuote) << "stray no-break space at " << p;
                }
                // Second direction, in its mild form: a mark may not follow an ordinary space.
                // Nothing more is asked of ":" and ";" at this point, as they may stand directly
                // after a character inside a token such as any:53.
                if (QStringLiteral(":;!?»").contains(c) && p > 0) {
                    EXPECT_NE(text[p - 1], QChar(u' ')) << "ordinary space before " << c.toLatin1();
                }
                // For these three marks the no-break space is compulsory, so a text that begins
                // with one of them fails as well. ":" and ";" are left out and handled by the
                // pattern after the loop.
                if (QStringLiteral("!?»").contains(c)) {
                    EXPECT_TRUE(p > 0 && text[p - 1] == kNoBreakSpace) << "no no-break space before " << p;
                }
                // The mirror case: the opening quote needs the no-break space after it, and one at
                // the very end of a text fails.
                if (c == QChar(u'«')) {
                    EXPECT_TRUE(p + 1 < text.size() && text[p + 1] == kNoBreakSpace) << "after « at " << p;
                }
            }
            // A colon or semicolon ends a clause with a no-break space before
            // it; one inside an address or a token (any:53, 0.0.0.0:1053) has
            // none.
            static const QRegularExpression bareMark(QStringLiteral("(?<=[\\p{L}\\)])[:;](?=\\s|$)"));
            EXPECT_FALSE(bareMark.match(text).hasMatch());
        }
    }
    // Reads the stored template, with its {0} still unfilled, to confirm that one of the exempted
    // texts really has the straight apostrophe.
    EXPECT_EQ(fr.find(u"profileUntil")->text, u"jusqu'au {0}");
}

// Names of products and technical tokens stay as written: each appears in
// the French text of a key exactly as often as in the English one.
TEST_F(FrenchCatalogueTest, UntranslatedNamesStay) {
    const l10n::MessageLookup &en = catalogue("en");
    const l10n::MessageLookup &fr = catalogue("fr");
    // The spelling and case here are what is searched for. SUB-RULE and SUB_RULE are separate
    // entries because both spellings occur, and neither may be turned into the other in
    // translation.
    const char *names[] = {"Orbelith",  "VeltrinCore.exe",
                           "Windows",   "Smart App Control",
                           "AppLocker", "GitHub",
                           "Mihomo",    "TUN",
                           "DNS",       "VPN",
                           "HWID",      "WebDAV",
                           "SSID",      "Fake-IP",
                           "SUB-RULE",  "SUB_RULE",
                           "MATCH",     "YAML",
                           "HTTP",      "URL",
                           "Android",   "Linux",
                           "ipinfo.io", "IPv6"};
    // Adds up the occurrences over all the texts of an entry. It matches parts of words too, so
    // "HTTP" is also found in "HTTPS"; that does no harm as long as both languages are counted the
    // same way. A plural form that contains a name and exists in one language only would upset the
    // balance.
    auto count = [](const CatalogueEntry &e, const QString &name) {
        int n = 0;
        for (QStringView text : textsOf(e))
            n += int(text.count(name));
        return n;
    };
    for (const char *raw : names) {
        const QString name = QString::fromLatin1(raw);
        int seen = 0;
        for (int i = 0; i < en.size(); ++i) {
            // Entries are paired by index, which relies on both catalogues having the same keys in
            // the same order.
            const int english = count(en.at(i), name);
            seen += english;
            // The counts must be equal, not merely above zero. This catches a name that was
            // translated away as well as one that French adds where English has none.
            EXPECT_EQ(count(fr.at(i), name), english) << raw << " in " << en.at(i).key.toString().toStdString();
        }
        // Without this, a misspelt or outdated name in the list would pass unnoticed: it would be
        // found zero times in both languages, and 0 equals 0 for every key.
        EXPECT_GT(seen, 0) << raw;
    }
}

// The application runs in French: a French locale finds the catalogue, the
// accessors and the views' facade read it, and no key falls back to English.
TEST_F(FrenchCatalogueTest, ApplicationRunsInFrench) {
    // A bare language, two regions and the hyphenated spelling must all lead to the one French
    // catalogue. The addresses are compared, so an equal copy would not do.
    for (const char *name : {"fr", "fr_FR", "fr_CA", "fr-BE"}) {
        EXPECT_EQ(l10n::findGeneratedMessagesFor(QString::fromLatin1(name)), &catalogue("fr")) << name;
    }
    // Created before the French locale is loaded, on purpose or not, the order matters: the checks
    // below show that an existing facade follows a later load.
    l10n::LocalizationsObject object;
    // A region without a catalogue of its own. The messages come from "fr", yet the locale name
    // keeps the region and reads "fr_CA".
    AppLocalizations::load(l10n::AppLocale("fr", QStringLiteral("CA")));
    EXPECT_EQ(object.localeName(), "fr_CA");
    const AppLocalizations &l = currentAppLocalizations();
    // A sample through the typed accessors: plain words, a text ending in an ordinary space after
    // its colon, the single-character ellipsis, and arguments put into the middle or at the end of
    // a sentence.
    EXPECT_EQ(l.about(), QString::fromUtf8("À propos"));
    EXPECT_EQ(l.settings(), QString::fromUtf8("Réglages"));
    EXPECT_EQ(l.proxies(), QString::fromUtf8("Proxys"));
    EXPECT_EQ(l.delete_(), QString::fromUtf8("Supprimer"));
    EXPECT_EQ(l.fr(), QString::fromUtf8("Français"));
    EXPECT_EQ(l.connectivity(), QString::fromUtf8("Connectivité\u00A0: "));
    EXPECT_EQ(l.loading(), QString::fromUtf8("Chargement…"));
    EXPECT_EQ(l.emptyTip(QStringLiteral("Nom")), QString::fromUtf8("Nom ne peut pas être vide"));
    EXPECT_EQ(l.hotkeyConflictWith(QStringLiteral("Quitter")),
              QString::fromUtf8("Déjà utilisé par «\u00A0Quitter\u00A0». L’enregistrer le déplace ici."));
    // The date is inserted as the caller formatted it; the message adds only the words before it.
    EXPECT_EQ(l.profileUntil(QStringLiteral("31/12/2025")), QString::fromUtf8("jusqu'au 31/12/2025"));
    EXPECT_EQ(l.rulesCount(0, QStringLiteral("0")), QString::fromUtf8("0 règle"));
    // The same locale through the facade, by key string. The straight apostrophe is expected here,
    // as this is one of the two texts exempted in the typography test.
    EXPECT_EQ(object.text("vpnPermissionNotGranted", {"Orbelith"}),
              QString::fromUtf8("Vous n'avez pas autorisé Orbelith à se connecter en VPN"));

    // Every key, through the facade the views use, gives the French entry.
    expectFacadeReadsEveryKey(object, catalogue("fr"), 3);
}

} // namespace
} // namespace veltrin::test::catalogue_fr
