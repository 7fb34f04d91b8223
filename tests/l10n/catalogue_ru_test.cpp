// The Russian catalogue: the shape of English, the four plural forms that
// Russian counts need, the texts that must read exactly so, Russian
// typography and spelling, the names that stay in Latin letters, and the
// application running in Russian.
#include "catalogue_checks.h"
#include "platform_locale_child.h"

#include "veltrin/l10n/localization_delegates.h"
#include "veltrin/l10n/localizations_object.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace veltrin::test::catalogue_ru {
namespace {

using l10n::CatalogueEntry;
using l10n::PluralCategory;

// Entries that choose among plural forms; every one but proxiesCount gives
// all four.
const QSet<QString> kPluralKeys{
    "customImportDroppedSubRules",
    "daysAgo",
    "groupCount",
    "hoursAgo",
    "itemsCount",
    "minutesAgo",
    "monthsAgo",
    "profileDaysFigure",
    "profileHoursFigure",
    "profileMinutesFigure",
    "proxiesCount",
    "proxyGroupsCount",
    "rulesCount",
    "secondsCount",
    "serviceAbnormalCount",
    "settingsCount",
    "subscriptionExpiresInDays",
    "yearsAgo",
    "yearsAgoShort",
};
// Count entries that show their count in one pattern for every count.
const QSet<QString> kSinglePatternCountKeys{"accessControlSelectedCount", "daysAgoShort", "hoursAgoShort",
                                            "minutesAgoShort", "monthsAgoShort"};
// Entries whose count only picks the word: the caller's count text is shown.
const QSet<QString> kCountTextKeys{"customImportDroppedSubRules", "proxiesCount", "proxyGroupsCount", "rulesCount"};

// Fixed texts that must read exactly so: the core vocabulary, the language
// names, and the texts that name the product, the release host or controls.
constexpr KeyText kExactTexts[] = {
    {"about", "О программе"},
    {"actionDelayTest", "Проверить все задержки"},
    {"actionDirectMode", "Прямой режим"},
    {"actionGlobalMode", "Глобальный режим"},
    {"actionProxy", "Системный прокси"},
    {"actionRuleMode", "Режим правил"},
    {"actionStart", "Старт/Стоп"},
    {"actionTun", "TUN"},
    {"addProfile", "Добавить профиль"},
    {"backup", "Резервное копирование"},
    {"connections", "Соединения"},
    {"core", "Ядро"},
    {"delayTest", "Тест задержки"},
    {"direct", "Прямой"},
    {"global", "Глобальный"},
    {"hotkeyManagement", "Горячие клавиши"},
    {"logs", "Логи"},
    {"mode", "Режим"},
    {"profile", "Профиль"},
    {"profiles", "Профили"},
    {"proxies", "Прокси"},
    {"proxyGroup", "Группа прокси"},
    {"requests", "Запросы"},
    {"resources", "Ресурсы"},
    {"restore", "Восстановить"},
    {"rule", "Правило"},
    {"settings", "Настройки"},
    {"systemProxy", "Системный прокси"},
    {"theme", "Тема"},
    {"tools", "Настройки"},
    {"tun", "TUN"},
    {"update", "Обновить"},
    {"sync", "Обновить"},
    {"no", "Нет"},
    {"none", "Нет"},
    {"exit", "Выход"},
    {"outboundExit", "Выход"},
    {"proxyChainExit", "Выход"},
    {"en", "Английский"},
    {"es", "Испанский"},
    {"fr", "Французский"},
    {"ja", "Японский"},
    {"ko", "Корейский"},
    {"ru", "Русский"},
    {"zhCN", "Упрощённый китайский"},
    {"beta", "Beta"},
    {"geoResources", "Geo"},
    {"hex", "Hex"},
    {"ipAsn", "ASN"},
    {"ipFlagTor", "Tor"},
    {"ipFlagVpn", "VPN"},
    {"matchTarget", "MATCH-TARGET"},
    {"preChannelTipTitle", "Orbelith Pre"},
    {"url", "URL"},
    {"fakeipTtl", "TTL Fake-IP"},
    {"stableImportTitle", "Перенос профилей Orbelith"},
    {"sendFromPhonePageTitle", "Отправить ссылку в Orbelith"},
    {"helperCorruptTip", "Служба Helper недоступна, поэтому TUN-режим включить нельзя. Переустановите Orbelith."},
    {"stableImportTip", "Orbelith Pre пока не смог забрать профили и настройки Orbelith. Если Orbelith запущен, "
                        "закройте его и повторите."},
    {"updateViewOnGitHub", "Открыть на GitHub"},
    {"updateUnsupported", "Эта копия не может обновиться сама. Скачайте новую версию на GitHub."},
    {"updateErrorUntrustedHost", "Загрузку перенаправили на адрес вне GitHub."},
    {"detectionTip", "Использует сторонний API — ipinfo.io"},
    {"connecting", "Подключение…"},
    {"loading", "Загрузка…"},
    {"startVpn", "Запуск VPN…"},
    {"stopVpn", "Остановка VPN…"},
    {"suspended", "Приостановлено…"},
    {"connectivity", "Подключение: "},
    {"hours", "ч"},
    {"minutes", "мин"},
    {"seconds", "с"},
    {"groupCountUnit", "групп"},
    {"settingEntries", "параметры"},
    {"backupAndRestore", "Резервное копирование и восстановление"},
    {"copyLink", "Копировать ссылку"},
    {"agree", "Я согласен"},
    {"updateInstall", "Установить"},
    {"customProfileResources", "Ресурсы пользовательских профилей"},
    {"iconSets", "Наборы значков"},
};

// Groups of fixed texts that read alike; every other fixed text is unique.
const QList<QStringList> kSharedTexts = {
    {"actionProxy", "systemProxy"},
    {"actionTun", "tun"},
    {"autoUpdateInterval", "resourceUpdateInterval"},
    {"customProfile", "profileTypeCustom"},
    {"delayFailed", "error"},
    {"disabled", "disconnected"},
    {"edit", "takeOver"},
    {"exit", "outboundExit", "proxyChainExit"},
    {"file", "profileTypeFile"},
    {"fontSize", "size"},
    {"interfaceNameModeClear", "reset"},
    {"ipFlagProxy", "proxies"},
    {"key", "secretKey"},
    {"no", "none"},
    {"noData", "noInfo"},
    {"redo", "retry", "stableImportRetry"},
    {"send", "submit"},
    {"settings", "tools"},
    {"sync", "update"},
};

// Names and technical words that stay in Latin letters, as often in each
// Russian text as in the English one.
const char *const kKeptNames[] = {
    "Orbelith",  "VeltrinCore.exe",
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
    "ipinfo.io", "IPv6",
    "NTP",       "UDP",
    "TCP",       "ICMP",
    "QUIC",      "TLS",
    "Wi-Fi",     "gvisor",
    "any:53",    "0.0.0.0:1053",
    "8000-9000", "DIRECT",
};

// How often each text names the product; no other text does.
const QMap<QString, int> kProductNamed{
    {"coreBlockedBySmartAppControlTip", 1},
    {"disclaimerDesc", 1},
    {"helperCorruptTip", 1},
    {"initFailedTip", 1},
    {"preChannelTip", 2},
    {"preChannelTipTitle", 1},
    {"sendFromPhonePageTitle", 1},
    {"sendFromPhonePermissionDenied", 1},
    {"shareQrcodeTip", 1},
    {"stableImportTip", 3},
    {"stableImportTitle", 1},
    {"coreBlockedByPolicyTip", 1},
};

// Message functions that put their first argument in guillemets.
const char *const kQuotedFirstArgument[] = {
    "addedToLocalProxies", "alreadyInLocalProxies", "deleteTip",      "emptyTip", "existsTip",
    "maxLengthTip",        "numberRangeTip",        "numberTip",      "portTip",  "profileAddedTip",
    "providerInUse",       "proxyGroupInUse",       "singleValueTip", "urlTip",   "hotkeyConflictWith",
};

using RussianCatalogueTest = L10nTest;

// The keys of English in its order; the kind, arguments and plural slot of
// each entry; which count entries choose a form and which forms they give.
TEST_F(RussianCatalogueTest, HasTheShapeOfEnglish) {
    // Both catalogues are held by reference and read in parallel for the whole test. Index i names
    // the same entry in each only because the key lists are compared, in order, before the loop
    // starts.
    const l10n::MessageLookup &en = catalogue("en");
    const l10n::MessageLookup &ru = catalogue("ru");
    // This compares addresses, not contents. An equal but separately built Russian catalogue would
    // fail here, because callers are meant to share a single object.
    EXPECT_EQ(&ru, l10n::findExact(QStringLiteral("ru"))); // made once, shared
    EXPECT_EQ(ru.localeName(), "ru");
    // An ASSERT rather than an EXPECT, because the loop below pairs ru.at(i) with en.at(i). With a
    // key added, dropped or moved, the later checks would compare unrelated entries. The tests for
    // Latin texts, typography and kept names pair entries by index in the same way, without
    // repeating this check.
    ASSERT_EQ(ru.keys(), en.keys());
    // The total ties in with the tallies after the loop: 945 fixed texts and 98 functions make
    // 1043. Adding one entry to the catalogues means changing this number and the tally for its
    // kind together.
    ASSERT_EQ(ru.size(), 1043);
    // byArgs has a slot for zero, one, two, and three or more arguments. Slot 0 is not compared by
    // itself, but 84 + 13 + 1 is already 98, the number of functions, so a function without
    // arguments would upset the totals.
    int fixed = 0, functions = 0, byArgs[4] = {};
    QStringList plurals, fourForms;
    for (int i = 0; i < ru.size(); ++i) {
        const CatalogueEntry &r = ru.at(i);
        const CatalogueEntry &e = en.at(i);
        const QString key = r.key.toString();
        // The trace adds the key to failures inside this pass of the loop, which otherwise would
        // show only the two differing values and not the entry they came from.
        SCOPED_TRACE(key.toStdString());
        // The argument count is checked ahead of the split into fixed texts and functions, so a
        // mismatch ends the test before it can distort the tallies.
        ASSERT_EQ(r.argCount, e.argCount);
        if (!r.isFunction()) {
            ++fixed;
            continue;
        }
        ++functions;
        // The cap at 3 keeps the index inside the four slots: an entry with five arguments would
        // be counted in slot 3 and not written past the end of the array.
        ++byArgs[std::min<int>(r.argCount, 3)];
        // These five entries differ from English on purpose: English chooses a form by argument 0,
        // while Russian has -1, meaning no plural slot. They must leave the loop here, since the
        // equality check on pluralArg further down would reject them.
        if (kSinglePatternCountKeys.contains(key)) {
            EXPECT_EQ(r.pluralArg, -1); // one pattern, whatever the count
            EXPECT_EQ(e.pluralArg, 0);
            continue;
        }
        // From here on both languages must choose by the same argument. A different index would
        // make Russian pick its form from some other value than English does, though the finished
        // text might still look plausible for some samples.
        EXPECT_EQ(r.pluralArg, e.pluralArg);
        if (r.pluralArg < 0)
            continue;
        // Only entries with a plural slot get this far, so the list gathered here should be
        // exactly the nineteen keys of kPluralKeys.
        plurals.append(key);
        // The mask has one bit for each form an entry gives, at the position of its PluralCategory
        // value. The comparison is for equality, so a missing form fails it and so does a form for
        // any further category. The shifts have to fit in the eight bits of quint8.
        const quint8 all = (1u << int(PluralCategory::one)) | (1u << int(PluralCategory::few)) |
                           (1u << int(PluralCategory::many)) | (1u << int(PluralCategory::other));
        if (r.formMask == all) {
            fourForms.append(key);
            // Only a fraction reaches "other", and it reads as "few".
            EXPECT_EQ(form(r, PluralCategory::other), form(r, PluralCategory::few));
        } else {
            // An entry without all four forms may give only "other". That fits proxiesCount, whose
            // noun "прокси" does not change with the number. An entry with, say, only "one" and
            // "other" fails here, as it would lack the words for 3 and 5.
            EXPECT_EQ(r.formMask, 1u << int(PluralCategory::other));
        }
    }
    EXPECT_EQ(fixed, 945);
    EXPECT_EQ(functions, 98);
    EXPECT_EQ(byArgs[1], 84);
    EXPECT_EQ(byArgs[2], 13);
    EXPECT_EQ(byArgs[3], 1);
    // kPluralKeys is a QSet, whose iteration order is arbitrary, while plurals follows catalogue
    // order. The comparison therefore depends on listed() giving the same result for the same keys
    // in any order.
    EXPECT_EQ(listed(plurals), listed(QStringList(kPluralKeys.begin(), kPluralKeys.end())));
    QStringList expectedFour(kPluralKeys.begin(), kPluralKeys.end());
    // Taking out the one entry with a single form leaves 18 of the 19 plural keys. If another
    // entry is reduced to "other" alone, the mask check in the loop accepts it, and this list is
    // what reports the change.
    expectedFour.removeAll(QStringLiteral("proxiesCount"));
    EXPECT_EQ(listed(fourForms), listed(expectedFour));
}

// No fixed text holds a placeholder; each function shows every argument
// that English shows, except that the four count-text entries show the
// caller's count text and never the count itself.
TEST_F(RussianCatalogueTest, PlaceholdersFollowTheArguments) {
    const l10n::MessageLookup &ru = catalogue("ru");
    // This matches a number in braces, such as {0}, or the word {plural}. A fixed text is shown
    // without arguments, so either one would reach the user literally.
    static const QRegularExpression anyPlaceholder(QStringLiteral("\\{(\\d+|plural)\\}"));
    for (int i = 0; i < ru.size(); ++i) {
        const CatalogueEntry &r = ru.at(i);
        const QString key = r.key.toString();
        SCOPED_TRACE(key.toStdString());
        if (!r.isFunction()) {
            EXPECT_FALSE(anyPlaceholder.match(r.text.toString()).hasMatch());
            continue;
        }
        // The indices are gathered into a set, so an argument shown twice, or once in several
        // forms, counts once. The checks below compare this set with the entry's argument count.
        QSet<int> used = placeholdersOf(r);
        // An index equal to argCount or above has no argument to fill it: with two arguments only
        // {0} and {1} are valid.
        for (int index : used)
            EXPECT_LT(index, r.argCount);
        // The marker and the plural slot must come together. A marker without a slot has no form
        // to replace it, and a slot without a marker chooses a form that the text never shows.
        EXPECT_EQ(r.text.contains(u"{plural}"), r.pluralArg >= 0);
        // For these entries argument 0 picks the word and argument 1 is the text shown, as in 1000
        // with "1K", which reads "1K правил". Index 0 must be absent, and is then added by hand so
        // that the size check below holds: for rulesCount {1} becomes {0, 1}, which is two, its
        // argument count.
        if (kCountTextKeys.contains(key)) {
            EXPECT_FALSE(used.contains(0)) << "the count itself is never shown";
            used.insert(0);
        } else if (r.pluralArg >= 0) {
            // Each form shows the count.
            for (QStringView f : r.forms) {
                // A null form is a category the entry does not give, so there is nothing to look
                // at. subscriptionExpiresInDays is exempt from having the count inside each form,
                // but the size check below still requires the count to appear somewhere in the
                // entry.
                if (!f.isNull() && key != u"subscriptionExpiresInDays") {
                    EXPECT_TRUE(placeholdersIn(f).contains(0)) << f.toString().toStdString();
                }
            }
        }
        // Since each index is below argCount, a set of argCount different indices can only be 0 up
        // to argCount - 1. Together the two checks prove that no argument is dropped, whatever
        // order the Russian sentence puts them in.
        EXPECT_EQ(used.size(), r.argCount);
    }
}

// Every message function, with sample arguments, reads exactly so.
TEST_F(RussianCatalogueTest, MessageFunctionsReadExactly) {
    const l10n::MessageLookup &ru = catalogue("ru");
    // Plural entries are called with 1, 3 and 5, which take "one", "few" and "many". Three of the
    // count-text entries end with {12, "x"}: the 12 picks "many" despite its last digit 2, and the
    // x shows that the caller's text is printed, as in "x правил". Text arguments are mostly plain
    // letters, so their place in the sentence is easy to see.
    const CallText cases[] = {
        {"accessControlSelectedCount", {1}, "Выбрано: 1"},
        {"accessControlSelectedCount", {3}, "Выбрано: 3"},
        {"accessControlSelectedCount", {5}, "Выбрано: 5"},
        {"addedToLocalProxies", {"A"}, "«A» добавлен в локальные прокси"},
        {"alreadyInLocalProxies", {"A"}, "«A» уже есть в локальных прокси"},
        {"batchPreviewTip", {12, 3}, "Будет добавлено: 12, пропущено (уже есть): 3"},
        {"clearDataFailed", {"A"}, "Не удалось очистить данные: A"},
        {"coreBlockedByPolicyTip",
         {12},
         "Windows отказалась запускать VeltrinCore.exe (ошибка 12). Политики контроля приложений, такие как Smart App "
         "Control или AppLocker, блокируют неподписанные программы; разрешите Orbelith в этой политике или отключите "
         "её и повторите попытку."},
        {"crashDetectedTip",
         {"A"},
         "Приложение два раза подряд не смогло завершить запуск. Чтобы разорвать цикл, профиль A снят с выбора, а "
         "автоматическая настройка пропущена. Вы можете выбрать его снова в любой момент."},
        {"customImportDroppedSubRules",
         {1, "1"},
         "Отброшено 1 правило SUB-RULE: пользовательские профили не поддерживают подправила"},
        {"customImportDroppedSubRules",
         {3, "3"},
         "Отброшено 3 правила SUB-RULE: пользовательские профили не поддерживают подправила"},
        {"customImportDroppedSubRules",
         {12, "x"},
         "Отброшено x правил SUB-RULE: пользовательские профили не поддерживают подправила"},
        {"customIssueCoreRejected", {"A"}, "Ядро не может разобрать этот прокси: A"},
        {"customIssueDialerLoop",
         {"A", "B"},
         "A подключается через B, а B снова ведёт к A, поэтому подключение зацикливается"},
        {"customIssueDuplicateName", {"A"}, "Имя A уже занято другим прокси или группой прокси"},
        {"customIssueGroupLoop", {"A"}, "Группы прокси ссылаются друг на друга по кругу: A"},
        {"customIssueInvalidEmptyFallback",
         {"A"},
         "Резервом для пустой группы может быть только прокси, а A не существует или является группой прокси"},
        {"customIssueInvalidFilter", {"A", "B"}, "A: недопустимое регулярное выражение: B"},
        {"customIssueMissingDialer", {"A"}, "Прокси для подключения A не существует"},
        {"customIssueMissingProviders", {"A"}, "Эти провайдеры прокси не существуют: A"},
        {"customIssueMissingProxies", {"A"}, "Эти прокси или политики не существуют: A"},
        {"customIssueReservedName", {"A"}, "A — встроенное имя политики, его нельзя использовать"},
        {"customIssuesSummary", {12}, "Проблем: 12, применение профиля может завершиться ошибкой"},
        {"daysAgo", {1}, "1 день назад"},
        {"daysAgo", {3}, "3 дня назад"},
        {"daysAgo", {5}, "5 дней назад"},
        {"daysAgoShort", {1}, "1 дн. назад"},
        {"daysAgoShort", {3}, "3 дн. назад"},
        {"daysAgoShort", {5}, "5 дн. назад"},
        {"deleteMultipTip", {"A"}, "Удалить выбранные элементы (A)?"},
        {"deleteTip", {"A"}, "Удалить «A»?"},
        {"details", {"A"}, "Сведения: A"},
        {"dialerProxyLoopStopped",
         {"A"},
         "Подключение через A ведёт обратно к прокси, который его использует, поэтому соединение остановлено"},
        {"emptyTip", {"A"}, "Поле «A» не может быть пустым"},
        {"existsTip", {"A"}, "«A» уже существует"},
        {"externalControllerDesc", {"A"}, "Внешний контроллер позволяет управлять ядром по адресу A."},
        {"failedCount", {12}, "Ошибок: 12"},
        {"failedItem", {"A", "B"}, "A: B"},
        {"geoSkipped", {"A"}, "A: уже последняя версия"},
        {"geoUpdated", {"A"}, "A: обновлено"},
        {"groupCount", {1}, "1 группа"},
        {"groupCount", {3}, "3 группы"},
        {"groupCount", {5}, "5 групп"},
        {"groupTimeoutCount", {12}, "Тайм-аут: 12"},
        {"hotkeyConflictWith", {"A"}, "Уже используется для «A». При сохранении будет перенесено сюда."},
        {"hotkeyNeedsModifier", {"A"}, "Добавьте хотя бы одну из клавиш: A"},
        {"hoursAgo", {1}, "1 час назад"},
        {"hoursAgo", {3}, "3 часа назад"},
        {"hoursAgo", {5}, "5 часов назад"},
        {"hoursAgoShort", {1}, "1 ч назад"},
        {"hoursAgoShort", {3}, "3 ч назад"},
        {"hoursAgoShort", {5}, "5 ч назад"},
        {"invalidPolicy", {"A"}, "A — недопустимая политика"},
        {"invalidProxy", {"A"}, "A — недопустимый прокси"},
        {"invalidProxyProvider", {"A"}, "A — недопустимый провайдер прокси"},
        {"invalidRuleSet", {"A"}, "A — недопустимый набор правил"},
        {"invalidSubRule", {"A"}, "A — недопустимый SUB_RULE"},
        {"itemsCount", {1}, "1 элемент"},
        {"itemsCount", {3}, "3 элемента"},
        {"itemsCount", {5}, "5 элементов"},
        {"lineIssueTip", {"A", "B"}, "Строка A: B"},
        {"maxLengthTip", {"A", 3}, "«A» — не более 3 символов"},
        {"memoryReleasedSize", {"A"}, "Освобождено A"},
        {"minutesAgo", {1}, "1 минуту назад"},
        {"minutesAgo", {3}, "3 минуты назад"},
        {"minutesAgo", {5}, "5 минут назад"},
        {"minutesAgoShort", {1}, "1 мин назад"},
        {"minutesAgoShort", {3}, "3 мин назад"},
        {"minutesAgoShort", {5}, "5 мин назад"},
        {"monthsAgo", {1}, "1 месяц назад"},
        {"monthsAgo", {3}, "3 месяца назад"},
        {"monthsAgo", {5}, "5 месяцев назад"},
        {"monthsAgoShort", {1}, "1 мес. назад"},
        {"monthsAgoShort", {3}, "3 мес. назад"},
        {"monthsAgoShort", {5}, "5 мес. назад"},
        {"networkAccessDeniedError",
         {12},
         "Сервер запретил доступ (HTTP 12). Возможно, ссылка устарела или учётные данные неверны"},
        {"networkBadResponseError", {12}, "Сервер отклонил запрос (HTTP 12)"},
        {"networkNotFoundError", {12}, "По этому адресу ничего не найдено (HTTP 12). Проверьте правильность URL"},
        {"networkRequestFailed", {"A"}, "Сетевой запрос не выполнен: A"},
        {"networkServerError", {12}, "На сервере произошла ошибка (HTTP 12). Повторите попытку позже"},
        {"nullTip", {"A"}, "A: пока пусто"},
        {"numberRangeTip", {"A", "B", "C"}, "Значение «A» должно быть от B до C"},
        {"numberTip", {"A"}, "Значение «A» должно быть числом"},
        {"portTip", {"A"}, "Значение «A» должно быть от 1024 до 49151"},
        {"portValue", {"A"}, "Порт A"},
        {"profileAddedTip", {"A"}, "Профиль «A» добавлен"},
        {"profileDaysFigure", {1}, "1 день"},
        {"profileDaysFigure", {3}, "3 дня"},
        {"profileDaysFigure", {5}, "5 дней"},
        {"profileHoursFigure", {1}, "1 час"},
        {"profileHoursFigure", {3}, "3 часа"},
        {"profileHoursFigure", {5}, "5 часов"},
        {"profileLeftOfTotal", {"A"}, "осталось из A"},
        {"profileMinutesFigure", {1}, "1 минута"},
        {"profileMinutesFigure", {3}, "3 минуты"},
        {"profileMinutesFigure", {5}, "5 минут"},
        {"profileUntil", {"A"}, "до A"},
        {"providerInUse",
         {"A", "B"},
         "«A» ещё используется профилями: B. После удаления они будут работать неправильно. Удалить?"},
        {"proxiesCount", {1, "1"}, "1 прокси"},
        {"proxiesCount", {3, "3"}, "3 прокси"},
        {"proxiesCount", {12, "x"}, "x прокси"},
        {"proxiesProfileLabel", {"A", 3}, "A и другие (3 прокси)"},
        {"proxiesRemovedTip",
         {"A"},
         "Будут удалены прокси: A. Строка с изменённым именем считается новым прокси, а пользовательские профили, "
         "ссылающиеся на удалённые, пометят их как отсутствующие. Применить?"},
        {"proxiesReplacedTip",
         {"A", "B"},
         "Будут удалены прокси: A. Будут добавлены: B. Строка с изменённым именем считается новым прокси, а "
         "пользовательские профили, ссылающиеся на удалённые, пометят их как отсутствующие. Применить?"},
        {"proxyChainIsMatchTarget",
         {"A"},
         "A выбрана целью MATCH. Сначала выберите другую цель, потом выключайте или удаляйте"},
        {"proxyChainIsRuleTarget",
         {"A"},
         "A выбрана целью добавленных правил. Сначала смените им цель, потом выключайте или удаляйте"},
        {"proxyChainMissingHop", {"A"}, "A нет в профиле"},
        {"proxyChainNameTaken", {"A"}, "Имя A уже занято в профиле"},
        {"proxyChainProviderHop", {"A"}, "A берёт узлы из провайдера, такие звенья пока не поддерживаются"},
        {"proxyChainUnchainableHop",
         {"A"},
         "В A есть узлы, которые не подключаются через другое звено, например direct"},
        {"proxyChainUnreadableFilter",
         {"A"},
         "Фильтр группы A использует синтаксис, который приложение пока не читает"},
        {"proxyGroupInUse",
         {"A"},
         "На «A» ещё ссылаются правила, группы прокси, прокси для подключения, DNS или NTP этого профиля, после "
         "удаления эти ссылки перестанут работать. Удалить?"},
        {"proxyGroupsCount", {1, "1"}, "1 группа прокси"},
        {"proxyGroupsCount", {3, "3"}, "3 группы прокси"},
        {"proxyGroupsCount", {12, "x"}, "x групп прокси"},
        {"rulesCount", {1, "1"}, "1 правило"},
        {"rulesCount", {3, "3"}, "3 правила"},
        {"rulesCount", {12, "x"}, "x правил"},
        {"safeModeAppTitle", {"A"}, "A (Безопасный режим)"},
        {"secondsCount", {1}, "1 секунда"},
        {"secondsCount", {3}, "3 секунды"},
        {"secondsCount", {5}, "5 секунд"},
        {"sectionsInEffect", {12}, "Действуют: 12"},
        {"serviceAbnormalCount", {1}, "1 проблема"},
        {"serviceAbnormalCount", {3}, "3 проблемы"},
        {"serviceAbnormalCount", {5}, "5 проблем"},
        {"settingsCount", {1}, "1 настройка"},
        {"settingsCount", {3}, "3 настройки"},
        {"settingsCount", {5}, "5 настроек"},
        {"shareLinkUnreadable", {"A"}, "Не удалось прочитать прокси из A"},
        {"singleValueTip", {"A"}, "«A» — только одно значение"},
        {"subscriptionExpiresInDays", {1}, "Ваша подписка истекает через 1 день"},
        {"subscriptionExpiresInDays", {3}, "Ваша подписка истекает через 3 дня"},
        {"subscriptionExpiresInDays", {5}, "Ваша подписка истекает через 5 дней"},
        {"trafficPeak", {"A"}, "Пик A"},
        {"trafficTotal", {"A"}, "Всего A"},
        {"transportHeaders", {"A"}, "Заголовки A"},
        {"urlTip", {"A"}, "Значение «A» должно быть URL"},
        {"vpnPermissionNotGranted", {"A"}, "Вы не дали A разрешение на подключение VPN"},
        {"yearsAgo", {1}, "1 год назад"},
        {"yearsAgo", {3}, "3 года назад"},
        {"yearsAgo", {5}, "5 лет назад"},
        {"yearsAgoShort", {1}, "1 г. назад"},
        {"yearsAgoShort", {3}, "3 г. назад"},
        {"yearsAgoShort", {5}, "5 лет назад"},
        {"locationPermissionGuide",
         {"Orbelith"},
         "1. Откройте Системные настройки → Конфиденциальность и безопасность\n2. Выберите «Службы геолокации»\n3. "
         "Найдите в списке Orbelith и включите его\n\nПосле этого вернитесь в приложение."},
    };
    // The set collects the keys the cases have called, so several samples of one key count once.
    // Its size must equal the 98 functions counted in the shape test; a message function added
    // without a sample here is thereby noticed.
    QSet<QString> covered;
    expectCallsRead(ru, QStringLiteral("ru"), cases, covered);
    EXPECT_EQ(covered.size(), 98);
}

// The Russian rule by the last digit and the last two digits; a fraction
// takes "other"; the short forms and the four count-text entries.
TEST_F(RussianCatalogueTest, PluralChoiceByCount) {
    // The locale has to be loaded before currentAppLocalizations() is read on the next line, and
    // the facade object made further down reads through the same loaded state. RU is a region, for
    // which the plain Russian catalogue serves.
    AppLocalizations::load(l10n::AppLocale("ru", QStringLiteral("RU")));
    const AppLocalizations &l = currentAppLocalizations();
    const struct {
        // The count is a double so that one table can hold whole numbers and fractions. 1.5 takes
        // "other", which reads like "few": "1.5 дня назад". 1.0 is a whole number, so it takes
        // "one" and prints as 1 without a decimal part.
        double count;
        const char *daysAgo;
        const char *yearsAgoShort;
    } byCount[] = {
        {0, "0 дней назад", "0 лет назад"},       {1, "1 день назад", "1 г. назад"},
        {2, "2 дня назад", "2 г. назад"},         {5, "5 дней назад", "5 лет назад"},
        {11, "11 дней назад", "11 лет назад"},    {12, "12 дней назад", "12 лет назад"},
        {21, "21 день назад", "21 г. назад"},     {22, "22 дня назад", "22 г. назад"},
        {25, "25 дней назад", "25 лет назад"},    {101, "101 день назад", "101 г. назад"},
        {111, "111 дней назад", "111 лет назад"}, {1.5, "1.5 дня назад", "1.5 г. назад"},
        {1.0, "1 день назад", "1 г. назад"},
    };
    // The rows sit on the edges of the rule. 21 and 101 end in 1 and take "one", but 11 and 111
    // end in 11 and take "many"; 22 takes "few", but 12 takes "many". yearsAgoShort runs beside
    // daysAgo because its word changes altogether, from "г." to "лет".
    for (const auto &c : byCount) {
        EXPECT_EQ(l.daysAgo(c.count).toStdString(), c.daysAgo) << c.count;
        EXPECT_EQ(l.yearsAgoShort(c.count).toStdString(), c.yearsAgoShort) << c.count;
    }
    // These calls go through the typed accessors, not through catalogue lookup. 114 takes "many"
    // because of its last two digits, 1001 takes "one", and 24 takes "few". In rulesCount(1000,
    // "1K") the number alone decides the form, and the text is printed as it was given.
    const ActualText cases[] = {
        {l.subscriptionExpiresInDays(1), "Ваша подписка истекает через 1 день"},
        {l.subscriptionExpiresInDays(3), "Ваша подписка истекает через 3 дня"},
        {l.subscriptionExpiresInDays(5), "Ваша подписка истекает через 5 дней"},
        {l.subscriptionExpiresInDays(21), "Ваша подписка истекает через 21 день"},
        {l.daysAgoShort(1), "1 дн. назад"},
        {l.daysAgoShort(2), "2 дн. назад"},
        {l.daysAgoShort(5), "5 дн. назад"},
        {l.hoursAgoShort(21), "21 ч назад"},
        {l.minutesAgoShort(3), "3 мин назад"},
        {l.monthsAgoShort(11), "11 мес. назад"},
        {l.rulesCount(1, QStringLiteral("1")), "1 правило"},
        {l.rulesCount(3, QStringLiteral("3")), "3 правила"},
        {l.rulesCount(12, QStringLiteral("12")), "12 правил"},
        {l.rulesCount(1000, QStringLiteral("1K")), "1K правил"},
        {l.proxiesCount(1, QStringLiteral("1")), "1 прокси"},
        {l.proxiesCount(22, QStringLiteral("22")), "22 прокси"},
        {l.proxyGroupsCount(24, QStringLiteral("24")), "24 группы прокси"},
        {l.customImportDroppedSubRules(1, QStringLiteral("1")),
         "Отброшено 1 правило SUB-RULE: пользовательские профили не поддерживают подправила"},
        {l.customImportDroppedSubRules(5, QStringLiteral("5")),
         "Отброшено 5 правил SUB-RULE: пользовательские профили не поддерживают подправила"},
        {l.itemsCount(114), "114 элементов"},
        {l.itemsCount(-3), "-3 элемента"}, // negative: other
        {l.secondsCount(31), "31 секунда"},
        {l.minutesAgo(1), "1 минуту назад"},
        {l.monthsAgo(4), "4 месяца назад"},
        {l.hoursAgo(13), "13 часов назад"},
        {l.settingsCount(42), "42 настройки"},
        {l.serviceAbnormalCount(7), "7 проблем"},
        {l.groupCount(1001), "1001 группа"},
        {l.profileMinutesFigure(2), "2 минуты"},
    };
    expectActualTexts(cases);
    // The facade used by the views takes a key and a list of arguments. accessControlSelectedCount
    // has one pattern, so 0, 1, 2, 5 and 21 must differ only in the number, although they fall
    // into three plural categories.
    l10n::LocalizationsObject object;
    for (int count : {0, 1, 2, 5, 21})
        EXPECT_EQ(object.text("accessControlSelectedCount", {count}), QString::fromUtf8("Выбрано: %1").arg(count));
}

// Two checks share this test. The first compares the listed texts word for word; the second builds
// the quoted label from the catalogue's own entry and looks for it inside the text that refers to
// it. Renaming a button without changing the sentence that tells the user to press it fails the
// second check.
TEST_F(RussianCatalogueTest, FixedTextsReadExactly) {
    const l10n::MessageLookup &ru = catalogue("ru");
    expectFixedTexts(ru, kExactTexts);
    // Texts that name another control quote its label exactly.
    const struct {
        const char *textKey;
        const char *quoted;
    } quotes[] = {
        {"preChannelTip", "«%1»"},         {"qrcodeTooLongTip", "«%1»"},      {"disclaimerDesc", "«%1»"},
        {"updateErrorPermission", "«%1»"}, {"iconSetsEmptyTip", "«%1 → %2»"},
    };
    // Row i here belongs to row i of quotes, so the two tables must keep the same order and
    // length. A null second column means that the text quotes one label; only iconSetsEmptyTip
    // quotes a path of two.
    const char *labels[][2] = {{"backupAndRestore", nullptr},
                               {"copyLink", nullptr},
                               {"agree", nullptr},
                               {"updateInstall", nullptr},
                               {"customProfileResources", "iconSets"}};
    // The bound comes from quotes alone. A row added there without its partner in labels would
    // make the loop read past the end of labels.
    for (int i = 0; i < int(std::size(quotes)); ++i) {
        // QString::arg replaces the lowest-numbered marker present, so this call fills %1 and
        // leaves %2 for the next one. The result of find() is used directly, so each key named in
        // the tables has to exist in the catalogue.
        QString expected = QString::fromUtf8(quotes[i].quoted).arg(ru.find(QString::fromLatin1(labels[i][0]))->text);
        // With both labels filled in, the last row expects "«Ресурсы пользовательских профилей →
        // Наборы значков»", including the arrow and the spaces around it.
        if (labels[i][1])
            expected = expected.arg(ru.find(QString::fromLatin1(labels[i][1]))->text);
        EXPECT_TRUE(ru.find(QString::fromLatin1(quotes[i].textKey))->text.contains(expected))
            << quotes[i].textKey << " should quote " << expected.toStdString();
    }
}

// 944 fixed texts, 923 different ones: only the listed groups share a text.
// Lengths run from 1 (the units "ч" and "с") to 377 (the longer disclaimer).
TEST_F(RussianCatalogueTest, SharedTextsAndLengths) {
    const l10n::MessageLookup &ru = catalogue("ru");
    // Grouping the keys by their text shows duplicates directly: a text with more than one key is
    // shared, and the number of map entries is the number of different texts.
    QMap<QString, QStringList> byText;
    // The starting values lie outside the expected range of 1 to 377, so the first fixed text
    // replaces both and the key lists start from a real entry.
    int shortest = 1000, longest = 0;
    QStringList shortestKeys, longestKeys;
    for (int i = 0; i < ru.size(); ++i) {
        const CatalogueEntry &e = ru.at(i);
        if (e.isFunction())
            continue;
        const QString key = e.key.toString();
        byText[e.text.toString()].append(key);
        // QString::size() counts UTF-16 units, not bytes. A Cyrillic letter is one unit, so "ч"
        // has length 1 here although it takes two bytes in UTF-8.
        const int length = int(e.text.size());
        if (length < shortest)
            shortestKeys.clear(), shortest = length;
        // A new minimum has just emptied the list and set shortest to this length, so the same key
        // passes this test and becomes the first in the list. Later ties are added behind it,
        // which is how both "hours" and "seconds" are kept.
        if (length == shortest)
            shortestKeys.append(key);
        if (length > longest)
            longestKeys.clear(), longest = length;
        // The same two steps as for the minimum: a new maximum clears the list first, then this
        // line adds the key. Reversing them would erase the key that set the record.
        if (length == longest)
            longestKeys.append(key);
        // Only connectivity ends with white space (its value follows); none
        // begins with it.
        EXPECT_EQ(e.text.back().isSpace(), key == u"connectivity") << key.toStdString();
        // front() and back() need at least one character, so a fixed text must not be empty. Stray
        // white space at either end would show wherever the text is joined to another.
        EXPECT_FALSE(e.text.front().isSpace()) << key.toStdString();
    }
    // The number follows from kSharedTexts: its 19 groups hold 40 keys, so 21 keys repeat a text
    // that another key already has, and 945 - 21 = 924. A change to the groups usually changes
    // this number too.
    EXPECT_EQ(byText.size(), 924);
    // This works in both directions. Two texts that come to read alike by accident are reported,
    // and so is a listed group whose texts have drifted apart.
    EXPECT_EQ(listed(sharedGroups(byText)), listed(kSharedTexts));
    EXPECT_EQ(shortest, 1);
    EXPECT_EQ(listed(shortestKeys), "hours, seconds");
    EXPECT_EQ(longest, 377);
    EXPECT_EQ(listed(longestKeys), "disclaimerSoftwareContent");
}

// Cyrillic everywhere but in twelve texts; eleven of them read as in
// English, and "TTL Fake-IP" turns the English order round.
TEST_F(RussianCatalogueTest, LatinTextsOnlyWhereGiven) {
    const l10n::MessageLookup &en = catalogue("en");
    const l10n::MessageLookup &ru = catalogue("ru");
    // One Cyrillic letter anywhere is enough for a text to count as Russian, so a mix such as
    // "Открыть на GitHub" does not land in the Latin list.
    static const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
    QStringList latin, asEnglish;
    for (int i = 0; i < ru.size(); ++i) {
        const CatalogueEntry &e = ru.at(i);
        if (e.isFunction())
            continue;
        if (!cyrillic.match(e.text.toString()).hasMatch())
            latin.append(e.key.toString());
        // Compares with the English entry at the same index, which relies on both catalogues
        // having their keys in the same order. A text left untranslated turns up in this list and
        // fails the comparison below.
        if (e.text == en.at(i).text)
            asEnglish.append(e.key.toString());
    }
    EXPECT_EQ(listed(asEnglish), "actionTun, beta, geoResources, hex, ipAsn, ipFlagTor, ipFlagVpn, matchTarget, "
                                 "preChannelTipTitle, tun, url");
    // fakeipTtl is Latin but differs from English, so the loop puts it only in latin. It is
    // appended at the end here, whereas latin has it in catalogue order, so once more listed()
    // must not depend on order.
    asEnglish.append(QStringLiteral("fakeipTtl"));
    EXPECT_EQ(listed(latin), listed(asEnglish));
}

// Paragraphs only in the two disclaimer texts and the location guide.
TEST_F(RussianCatalogueTest, LineBreaks) {
    const l10n::MessageLookup &ru = catalogue("ru");
    const QSet<QString> paragraphs{"disclaimerSoftwareContent", "disclaimerResponsibilityContent"};
    for (int i = 0; i < ru.size(); ++i) {
        const CatalogueEntry &e = ru.at(i);
        const QString key = e.key.toString();
        // Pattern and forms are joined into one string, so a line break in a single plural form is
        // found as well as one in the main text.
        QString text;
        for (QStringView t : textsOf(e))
            text += t;
        if (paragraphs.contains(key)) {
            // Two line breaks in all, together with one "\n\n" on the next line, mean that both
            // stand side by side: exactly two paragraphs with one blank line between them. Two
            // separate single breaks would pass this check but not the next.
            EXPECT_EQ(text.count(u'\n'), 2) << key.toStdString();
            EXPECT_EQ(text.count(QStringLiteral("\n\n")), 1) << key.toStdString();
        } else if (key == u"locationPermissionGuide") {
            // Five pieces mean four line breaks: one after step 1, one after step 2, and two after
            // step 3. The blank line is itself the fourth, empty piece.
            EXPECT_EQ(text.split(u'\n').size(), 5);
        } else {
            // Any other text has to stay on one line, whichever of its forms is shown.
            EXPECT_FALSE(text.contains(u'\n')) << key.toStdString();
        }
    }
}

// Guillemets, the spaced em dash, the single ellipsis character; the hyphen
// only inside words and values.
TEST_F(RussianCatalogueTest, Typography) {
    const l10n::MessageLookup &en = catalogue("en");
    const l10n::MessageLookup &ru = catalogue("ru");
    // Only a hyphen with white space or the edge of the text on both sides matches. Words and
    // values such as "TUN-режим" or "8000-9000" pass, while a hyphen used in place of a dash is
    // caught.
    static const QRegularExpression spacedHyphen(QStringLiteral("(^|\\s)-(\\s|$)"));
    // Matches an em dash that touches a visible character on either side. "A — B" passes; "A— B"
    // and "A —B" both fail.
    static const QRegularExpression tightDash(QStringLiteral("\\S—|—\\S"));
    QSet<QString> quotedFirst;
    for (const char *key : kQuotedFirstArgument)
        quotedFirst.insert(QString::fromLatin1(key));
    QStringList ellipsis;
    for (int i = 0; i < ru.size(); ++i) {
        const CatalogueEntry &e = ru.at(i);
        const QString key = e.key.toString();
        // Pattern and forms are checked one at a time here, not joined, because the ellipsis rule
        // looks at the end of a text, and quotation marks have to balance within each piece by
        // itself.
        for (QStringView view : textsOf(e)) {
            const QString text = view.toString();
            SCOPED_TRACE(key.toStdString() + ": " + text.toStdString());
            // The characters refused are the straight and curly double quotes, the low opening
            // quote, the apostrophe and the en dash. Quotation in this catalogue uses guillemets
            // only, and a dash between words is the em dash.
            for (QChar c : {QChar(u'"'), QChar(0x201C), QChar(0x201D), QChar(0x201E), QChar(u'\''), QChar(0x2013)})
                EXPECT_FALSE(text.contains(c)) << "unwanted U+" << std::hex << int(c.unicode());
            // Two full stops in a row also catch three, so an ellipsis typed as separate dots
            // cannot get through.
            EXPECT_FALSE(text.contains(QStringLiteral("..")));
            EXPECT_FALSE(text.contains(QStringLiteral("  ")));
            EXPECT_EQ(text.count(u'«'), text.count(u'»'));
            EXPECT_FALSE(tightDash.match(text).hasMatch());
            // The one spaced hyphen is the YAML list item of an example.
            if (key != u"ruleListInvalid") {
                EXPECT_FALSE(spacedHyphen.match(text).hasMatch());
            }
            // indexOf finds the first ellipsis, and that one must also be the last character, so a
            // text can hold no more than one. The character before it has to be a letter:
            // "Загрузка…" passes, while a space before the ellipsis fails.
            const qsizetype dots = text.indexOf(u'…');
            EXPECT_TRUE(dots < 0 || (dots == text.size() - 1 && text[dots - 1].isLetter()));
        }
        if (!e.isFunction() && e.text.endsWith(u'…'))
            ellipsis.append(key);
        // An equality of two conditions, so it fails both when a listed function loses its
        // guillemets around {0} and when an unlisted one gains them. Guillemets around a fixed
        // label, as in the texts that quote a button, do not count because they hold no {0}.
        EXPECT_EQ(e.text.contains(QStringLiteral("«{0}»")), quotedFirst.contains(key)) << key.toStdString();
        // The ellipsis keys of English, exactly.
        if (!e.isFunction()) {
            // Compares entry by entry with English, and so also covers texts where only one
            // language has the ellipsis. The list after the loop then names the nine keys
            // outright, which catches a change made to both languages at once.
            EXPECT_EQ(e.text.endsWith(u'…'), en.at(i).text.endsWith(u'…')) << key.toStdString();
        }
    }
    EXPECT_EQ(listed(ellipsis), "connecting, loading, startVpn, stopVpn, suspended, updateExiting, updateInstalling, "
                                "updateVerifying, updatingSubscription");
}

// Spelling: ё is always written; the user is "вы", lower case within a
// sentence; labels are in sentence case.
TEST_F(RussianCatalogueTest, SpellingAndAddress) {
    const l10n::MessageLookup &ru = catalogue("ru");
    // Spellings with е where ё belongs.
    static const QRegularExpression withoutYo(QStringLiteral(
        "(?i)(?<!\\p{L})(еще|ее|все равно|отключен|включен|ведет|идет|берет|дает|остается|задается|удается|"
        "черн\\p{L}*|темн\\p{L}*|учетн\\p{L}*|удален|изменен|отменен|заменен|поврежден|завершен|разрешенн\\p{L}*|"
        "исключенн\\p{L}*|включенн\\p{L}*|закрепленн\\p{L}*|упрощенн\\p{L}*|защищенн\\p{L}*|продаем|"
        "живет|истек|щелкните|словарем|приглушенн\\p{L}*)(?!\\p{L})"));
    // The letter checks before and after the group make it match whole words only, so "ты" inside
    // a longer word is not reported. The list of spellings without ё is bounded in the same way:
    // "отключен" is reported, but "отключение" is not.
    static const QRegularExpression informal(
        QStringLiteral("(?i)(?<!\\p{L})(ты|тебя|тебе|твой|твоя|твои|твоё|твоих)(?!\\p{L})"));
    // "Вы" with a capital only where a sentence begins.
    static const QRegularExpression capitalYou(QStringLiteral("[^.?!:\\n]\\s(Вы|Вас|Вам|Ваш\\p{L}*)(?!\\p{L})"));
    // A capital after the first word of a label (no sentence punctuation),
    // other than a name, a token or a quoted label.
    static const QRegularExpression innerCapital(QStringLiteral("(?<=\\s)\\p{Lu}\\p{Ll}*"));
    // innerCapital takes one capital and the lower-case letters that follow, so a hyphenated name
    // arrives in part: "Wi-Fi" as "Wi" and "Fake-IP" as "Fake". That is why the set holds such
    // pieces and the single words of longer names.
    const QSet<QString> properWords{"Mihomo",   "Helper",    "Windows",    "Android", "Linux",      "GitHub",
                                    "Apple",    "Microsoft", "BitTorrent", "Logcat",  "Geosite",    "Smart",
                                    "App",      "Control",   "Proxy",      "Server",  "Nameserver", "Fake",
                                    "Orbelith", "Pre",       "Tor",        "Geo",     "Wi",         "Dock"};
    for (int i = 0; i < ru.size(); ++i) {
        const CatalogueEntry &e = ru.at(i);
        const std::string key = e.key.toString().toStdString();
        const QString text = joined(e);
        // The captured word is printed with the key, because the pattern has many alternatives and
        // the failure should say which spelling was found.
        EXPECT_FALSE(withoutYo.match(text).hasMatch())
            << key << ": " << withoutYo.match(text).captured(1).toStdString();
        EXPECT_FALSE(informal.match(text).hasMatch()) << key;
        // The pattern needs a character before the space that is not a full stop, question mark,
        // exclamation mark, colon or line break. "если Вы" therefore fails, while "Готово. Вы"
        // passes, and a "Вы" at the very start of a text has nothing before it to match.
        EXPECT_FALSE(capitalYou.match(text).hasMatch()) << key;
        // Texts skipped here may rightly have a capital further in: a quoted label begins with
        // one, and so does the second sentence after ". ". Functions are left out as well, since
        // they are sentences or patterns more than labels.
        if (e.isFunction() || text.contains(u'«') || text.contains(QStringLiteral(". ")))
            continue;
        // A word passes if it is in the set, is a single letter, or begins with a letter that is
        // not Cyrillic. What fails is a capitalised Russian word after a space: "Настройки Сети"
        // would be reported for "Сети", and "Настройки сети" is the accepted form.
        for (const auto &m : innerCapital.globalMatch(text)) {
            const QString word = m.captured(0);
            EXPECT_TRUE(properWords.contains(word) || word.size() == 1 ||
                        word.front().script() != QChar::Script_Cyrillic)
                << key << ": " << word.toStdString();
        }
    }
}

// Names and technical words stay exactly as in English; the product name is
// never declined and appears only where it is meant to.
TEST_F(RussianCatalogueTest, KeptNamesStayAsWritten) {
    const l10n::MessageLookup &en = catalogue("en");
    const l10n::MessageLookup &ru = catalogue("ru");
    // In the finished text (a plural with a count of 5), so that a name
    // repeated across the forms of one entry counts once.
    auto count = [](const CatalogueEntry &e, const QString &name) {
        // English and Russian entries are both formatted with the same sample arguments and the
        // same locale, so only their own wording can make the counts differ.
        return int(l10n::formatEntry(e, sampleArguments(e, 5), QStringLiteral("ru")).count(name));
    };
    for (const char *raw : kKeptNames) {
        const QString name = QString::fromLatin1(raw);
        int seen = 0;
        for (int i = 0; i < en.size(); ++i) {
            const int english = count(en.at(i), name);
            // Occurrences are counted as substrings with case respected, so "MATCH" is also found
            // inside "MATCH-TARGET". This does no harm to the comparison, because the longer word
            // is counted the same way in both languages.
            seen += english;
            const int russian = count(ru.at(i), name);
            EXPECT_EQ(russian, english) << raw << " in " << en.at(i).key.toString().toStdString();
        }
        // If English no longer contains a name at all, the comparisons above hold trivially as 0 =
        // 0. This check makes such a leftover in kKeptNames fail instead of passing without
        // testing anything.
        EXPECT_GT(seen, 0) << raw;
    }
    // A letter directly after the product name means a Russian case ending has been attached. A
    // space or punctuation may follow, so "Orbelith Pre" and "Orbelith." are accepted.
    static const QRegularExpression declined(QStringLiteral("Orbelith\\p{L}"));
    QMap<QString, int> named;
    for (int i = 0; i < ru.size(); ++i) {
        const int n = count(ru.at(i), QStringLiteral("Orbelith"));
        // Only entries that contain the name are inserted, so the map compares equal to
        // kProductNamed just when the keys and the counts both agree. Entries that receive the
        // name as an argument, such as safeModeAppTitle, are not in that table, so the sample
        // arguments must not contain the name themselves.
        if (n > 0)
            named.insert(ru.at(i).key.toString(), n);
        EXPECT_FALSE(declined.match(joined(ru.at(i))).hasMatch()) << ru.at(i).key.toString().toStdString();
    }
    EXPECT_EQ(named, kProductNamed);
}

// The application in Russian: every Russian locale name finds the
// catalogue, start-up and the interface load it, the accessors and the
// views' facade read it, and no key falls back to English.
TEST_F(RussianCatalogueTest, ApplicationRunsInRussian) {
    // The spellings vary in separator, letter case, region and script. The test compares
    // addresses, so each must lead to the shared Russian catalogue itself and not merely to equal
    // texts.
    for (const char *name : {"ru", "ru_RU", "RU", "ru-ru", "ru_UA", "ru-Cyrl-RU"}) {
        EXPECT_EQ(l10n::findGeneratedMessagesFor(QString::fromLatin1(name)), &catalogue("ru")) << name;
    }
    // "rus" begins with "ru" but is a different language code as written, so matching by prefix
    // alone would be wrong; the lookup must give null.
    EXPECT_EQ(l10n::findGeneratedMessagesFor(QStringLiteral("rus")), nullptr);
    for (const char *name : {"ru", "ru_RU"}) {
        // Each name starts from a reset state, so the second pass cannot succeed on what the first
        // one loaded.
        resetAll();
        // The second argument is English on purpose: a Russian "about" text then shows that the
        // name decided the result and not the other locale. The null check on the next line is an
        // ASSERT because the pointer is used straight afterwards.
        const auto startup = l10n::loadStartupLocale(QString::fromLatin1(name), l10n::AppLocale("en", QString("US")));
        ASSERT_NE(startup, nullptr);
        EXPECT_EQ(startup->about().toStdString(), "О программе") << name;
    }
    resetAll();
    // With no value in the first argument, the locale has to come from the list in the second. The
    // list offers Russian with the region BY, and the resolved locale is expected to be plain
    // "ru", without a region.
    const auto ui = l10n::loadInterfaceLocale(std::nullopt, {l10n::AppLocale("ru", QString("BY"))});
    EXPECT_EQ(ui.resolved, l10n::AppLocale("ru"));
    ASSERT_NE(ui.uiLocalizations, nullptr);
    EXPECT_EQ(ui.uiLocalizations->search().toStdString(), "Поиск");
    EXPECT_EQ(ui.uiLocalizations->cancel().toStdString(), "Отмена");

    // Taken after loadInterfaceLocale, so the accessors below read the Russian texts that this
    // call put in place.
    const AppLocalizations &l = currentAppLocalizations();
    // Some cases feed one text into another, as the interface does: deleteTip(rule()) gives
    // "Удалить «Правило»?". The connectivity case shows why that text ends with a space: the value
    // is appended directly, giving "Подключение: OK".
    const ActualText cases[] = {
        {l.settings(), "Настройки"},
        {l.ru(), "Русский"},
        {l.connectivity() + QStringLiteral("OK"), "Подключение: OK"},
        {l.deleteTip(l.rule()), "Удалить «Правило»?"},
        {l.emptyTip(QStringLiteral("Имя")), "Поле «Имя» не может быть пустым"},
        {l.numberRangeTip(QStringLiteral("Порт"), QStringLiteral("1"), QStringLiteral("9")),
         "Значение «Порт» должно быть от 1 до 9"},
        {l.hotkeyConflictWith(l.exit()), "Уже используется для «Выход». При сохранении будет перенесено сюда."},
        {l.safeModeAppTitle(QStringLiteral("Orbelith")), "Orbelith (Безопасный режим)"},
        {l.daysAgo(3), "3 дня назад"},
    };
    expectActualTexts(cases);

    // The facade is made after the interface locale has been loaded and must report the same
    // language as the typed accessors read above.
    l10n::LocalizationsObject object;
    EXPECT_EQ(object.localeName(), "ru");
    EXPECT_EQ(object.text("vpnPermissionNotGranted", {"Orbelith"}).toStdString(),
              "Вы не дали Orbelith разрешение на подключение VPN");
    // The counts 1, 2 and 5 take "one", "few" and "many". 21 takes "one" again in Russian, where
    // the English rule would treat it as a plural, so a form chosen by the wrong language's rule
    // can be told apart.
    for (int count : {1, 2, 5, 21})
        expectFacadeReadsEveryKey(object, catalogue("ru"), count);
}

// Started with LANG=ru_RU.UTF-8 and no other locale setting, the program
// reads Russian from the platform and the interface comes up in Russian, as
// the application's start-up does it.
TEST_F(RussianCatalogueTest, InterfaceFollowsLang) {
    // The first field repeats this test's own suite and test name, so it has to be changed along
    // with them if the test is renamed. The next two give the LANG value and the same locale
    // without its encoding suffix; the last two are the expected language and its "about" text,
    // the same as in kExactTexts.
    expectInterfaceFollowsLang(
        {"RussianCatalogueTest.InterfaceFollowsLang", "ru_RU.UTF-8", "ru_RU", false, "ru", "О программе"});
}

} // namespace
} // namespace veltrin::test::catalogue_ru
