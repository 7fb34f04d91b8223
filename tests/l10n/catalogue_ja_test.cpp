// The Japanese catalogue: the shape of English, the patterns and texts that
// must read exactly so, the keys that share a text, Japanese punctuation,
// spacing and polite style, the names kept in Latin script, and the
// application running in Japanese.
#include "catalogue_checks.h"

#include "veltrin/l10n/enum_labels.h"
#include "veltrin/l10n/localization_delegates.h"
#include "veltrin/l10n/localizations_object.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace veltrin::test::catalogue_ja {
namespace {

using l10n::CatalogueEntry;
using l10n::PluralCategory;

// Every message function's pattern; {0}, {1}, {2} are its arguments.
constexpr KeyText kPatterns[] = {
    {"accessControlSelectedCount", "{0} 件選択済み"},
    {"addedToLocalProxies", "{0} をローカルプロキシに追加しました"},
    {"alreadyInLocalProxies", "{0} はすでにローカルプロキシにあります"},
    {"batchPreviewTip", "{0}件を追加、{1}件は既存のためスキップ"},
    {"clearDataFailed", "データを消去できませんでした：{0}"},
    {"coreBlockedByPolicyTip",
     "Windows が VeltrinCore.exe の実行を拒否しました（エラー {0}）。スマート アプリ コントロールや AppLocker "
     "などのアプリ制御ポリシーは未署名のプログラムをブロックします。ポリシーで Orbelith "
     "を許可するか、ポリシーを無効にしてから再試行してください。"},
    {"crashDetectedTip", "アプリの起動が2回連続で完了しませんでした。クラッシュループを断ち切るため、プロファイル {0} "
                         "の選択を解除し、今回の自動セットアップをスキップしました。いつでも選択し直せます。"},
    {"customImportDroppedSubRules",
     "カスタム設定はサブルールに対応していないため、SUB-RULE ルール {1} 件を破棄しました"},
    {"customIssueCoreRejected", "コアがこのプロキシを解析できません：{0}"},
    {"customIssueDialerLoop", "{0} は {1} 経由で接続しますが、{1} から再び {0} に戻るため、ループになります"},
    {"customIssueDuplicateName", "名前 {0} は他のプロキシまたはプロキシグループで使用されています"},
    {"customIssueGroupLoop", "プロキシグループが循環参照しています：{0}"},
    {"customIssueInvalidEmptyFallback",
     "空グループのフォールバックはプロキシである必要がありますが、{0} は存在しないかプロキシグループです"},
    {"customIssueInvalidFilter", "{0}は有効な正規表現ではありません：{1}"},
    {"customIssueMissingDialer", "ダイヤラープロキシ {0} が存在しません"},
    {"customIssueMissingProviders", "次のプロキシプロバイダーは存在しません：{0}"},
    {"customIssueMissingProxies", "次のプロキシまたはポリシーは存在しません：{0}"},
    {"customIssueReservedName", "{0} は組み込みポリシー名のため使用できません"},
    {"customIssuesSummary", "{0} 件に問題があり、プロファイルの適用に失敗する可能性があります"},
    {"daysAgo", "{0} 日前"},
    {"daysAgoShort", "{0} 日前"},
    {"deleteMultipTip", "選択した{0}を削除してもよろしいですか？"},
    {"deleteTip", "この{0}を削除してもよろしいですか？"},
    {"details", "{0}の詳細"},
    {"dialerProxyLoopStopped", "{0} 経由の接続が使用元のプロキシに戻るため、接続を中止しました"},
    {"emptyTip", "{0}は空にできません"},
    {"existsTip", "{0}はすでに存在します"},
    {"externalControllerDesc", "外部コントローラーを有効にすると、{0} でコアを制御できます。"},
    {"failedCount", "{0} 件が失敗しました"},
    {"failedItem", "{0}：{1}"},
    {"geoSkipped", "{0} はすでに最新です"},
    {"geoUpdated", "{0} を更新しました"},
    {"groupCount", "{0} 個"},
    {"groupTimeoutCount", "{0} 件タイムアウト"},
    {"hotkeyConflictWith", "「{0}」で使用中です。保存するとこちらに移動します。"},
    {"hotkeyNeedsModifier", "{0} のいずれかを含めてください"},
    {"hoursAgo", "{0} 時間前"},
    {"hoursAgoShort", "{0} 時間前"},
    {"invalidPolicy", "{0} は無効なポリシーです"},
    {"invalidProxy", "{0} は無効なプロキシです"},
    {"invalidProxyProvider", "{0} は無効なプロキシプロバイダーです"},
    {"invalidRuleSet", "{0} は無効なルールセットです"},
    {"invalidSubRule", "{0} は無効な SUB_RULE です"},
    {"itemsCount", "{0} 件"},
    {"lineIssueTip", "{0}行目：{1}"},
    {"locationPermissionGuide",
     "1. システム設定 > プライバシーとセキュリティ を開く\n2. 位置情報サービス を選択\n3. リストで {0} "
     "を見つけてチェックを入れる\n\n設定が完了したらアプリに戻ると、通常どおり使用できます。ご協力ありがとうございます"
     "。"},
    {"maxLengthTip", "{0}は最大{1}文字です"},
    {"memoryReleasedSize", "{0} を解放しました"},
    {"minutesAgo", "{0} 分前"},
    {"minutesAgoShort", "{0} 分前"},
    {"monthsAgo", "{0} か月前"},
    {"monthsAgoShort", "{0} か月前"},
    {"networkAccessDeniedError",
     "サーバーがアクセスを拒否しました（HTTP {0}）。リンクの期限切れか、認証情報が誤っている可能性があります"},
    {"networkBadResponseError", "サーバーがリクエストを拒否しました（HTTP {0}）"},
    {"networkNotFoundError", "このアドレスには何も見つかりませんでした（HTTP {0}）。URL が正しいか確認してください"},
    {"networkRequestFailed", "ネットワークリクエストに失敗しました：{0}"},
    {"networkServerError", "サーバーで問題が発生しました（HTTP {0}）。しばらくしてから再試行してください"},
    {"nullTip", "{0}はまだありません"},
    {"numberRangeTip", "{0}は{1}から{2}の範囲で指定してください"},
    {"numberTip", "{0}は数値である必要があります"},
    {"portTip", "{0} は 1024〜49151 の範囲で指定してください"},
    {"portValue", "ポート {0}"},
    {"profileAddedTip", "プロファイル {0} を追加しました"},
    {"profileDaysFigure", "{0} 日"},
    {"profileHoursFigure", "{0} 時間"},
    {"profileLeftOfTotal", "残り / {0}"},
    {"profileMinutesFigure", "{0} 分"},
    {"profileUntil", "{0} まで"},
    {"providerInUse",
     "{0} は {1} でまだ使用されており、削除するとそれらが正常に動作しなくなります。削除してもよろしいですか？"},
    {"proxiesCount", "プロキシ {1} 件"},
    {"proxiesProfileLabel", "{0} など{1}件のプロキシ"},
    {"proxiesRemovedTip", "次のプロキシが削除されます：{0}"
                          "。名前を変えた行は新しいプロキシとして扱われ、削除されたプロキシを参照するカスタムプロファイ"
                          "ルでは見つからないと表示されます。適用しますか？"},
    {"proxiesReplacedTip", "次のプロキシが削除されます：{0}。次のプロキシが追加されます：{1}"
                           "。名前を変えた行は新しいプロキシとして扱われ、削除されたプロキシを参照するカスタムプロファ"
                           "イルでは見つからないと表示されます。適用しますか？"},
    {"proxyChainIsMatchTarget", "{0} は MATCH の宛先です。オフや削除の前に別の宛先を選んでください"},
    {"proxyChainIsRuleTarget", "{0} は追加したルールの宛先です。オフや削除の前にルールの宛先を変えてください"},
    {"proxyChainMissingHop", "このプロファイルに {0} がありません"},
    {"proxyChainNameTaken", "{0} はこのプロファイルで既に使われている名前です"},
    {"proxyChainProviderHop", "{0} はプロバイダーからノードを取得しており、チェーンはまだ対応していません"},
    {"proxyChainUnchainableHop", "{0} には direct など、他のホップ経由で接続できないプロキシがあります"},
    {"proxyChainUnreadableFilter", "{0} のフィルターには、このアプリがまだ読めない構文が使われています"},
    {"proxyGroupInUse", "{0} はこのプロファイルのルール、プロキシグループ、ダイヤラープロキシ、DNS または NTP "
                        "からまだ参照されており、削除するとそれらの参照は無効になります。削除してもよろしいですか？"},
    {"proxyGroupsCount", "プロキシグループ {1} 件"},
    {"rulesCount", "ルール {1} 件"},
    {"safeModeAppTitle", "{0}（セーフモード）"},
    {"secondsCount", "{0} 秒"},
    {"sectionsInEffect", "{0} 件が有効"},
    {"serviceAbnormalCount", "{0} 件に問題"},
    {"settingsCount", "設定 {0} 件"},
    {"shareLinkUnreadable", "{0} からプロキシを読み取れませんでした"},
    {"singleValueTip", "{0}は1項目のみ指定できます"},
    {"subscriptionExpiresInDays", "サブスクリプションはあと {0} 日で終了します"},
    {"trafficPeak", "ピーク {0}"},
    {"trafficTotal", "累計 {0}"},
    {"transportHeaders", "{0} リクエストヘッダー"},
    {"urlTip", "{0}はURLである必要があります"},
    {"vpnPermissionNotGranted", "{0} の VPN 接続が許可されませんでした"},
    {"yearsAgo", "{0} 年前"},
    {"yearsAgoShort", "{0} 年前"},
};
// Checked word for word by GivenFixedTexts. Every key of kLatinTexts has a row here too, so a text
// in Latin script that changes must change in both tables. Adjacent string literals are joined by
// the compiler, so a break in the source, even in the middle of a word, adds nothing to the
// expected text.
constexpr KeyText kGivenTexts[] = {
    {"actionDirectMode", "ダイレクトモード"},
    {"actionGlobalMode", "グローバルモード"},
    {"actionRuleMode", "ルールモード"},
    {"actionStart", "開始/停止"},
    {"actionTun", "TUN"},
    {"actionView", "表示/非表示"},
    {"addProfile", "プロファイルを追加"},
    {"backup", "バックアップ"},
    {"backupAndRestore", "バックアップと復元"},
    {"confirm", "OK"},
    {"connecting", "接続中…"},
    {"connections", "接続"},
    {"core", "コア"},
    {"coreBlockedBySmartAppControlTip",
     "Windows のスマート アプリ コントロールが、署名されていない VeltrinCore.exe をブロックしました。Windows "
     "セキュリティ → アプリとブラウザーの制御 → スマート アプリ コントロールの設定で「オフ」を選び、Orbelith "
     "を再起動してください。一度オフにすると、Windows を再インストールしない限り再度オンにはできません。"},
    {"customProfile", "カスタム"},
    {"dashboard", "ダッシュボード"},
    {"delay", "遅延"},
    {"delayTest", "遅延テスト"},
    {"delayTestAll", "すべての遅延をテスト"},
    {"dialerProxy", "ダイヤラープロキシ"},
    {"disclaimerDesc", "Orbelith は Mihomo "
                       "コアを基にした無料のオープンソースクライアントです。何をするか、何をしないかを簡潔に説明します"
                       "。「同意する」を押すと、これらの条件に同意したことになります。"},
    {"en", "英語"},
    {"es", "スペイン語"},
    {"fakeipRange6", "Fake-IP範囲（IPv6）"},
    {"fakeipTtl", "Fake-IP TTL"},
    {"filters", "フィルター"},
    {"fr", "フランス語"},
    {"geoResources", "Geo"},
    {"helperCorruptTip",
     "Helper サービスが利用できないため、TUN モードを有効にできません。Orbelith を再インストールしてください。"},
    {"hotkeyManagement", "ホットキー管理"},
    {"initFailedTip", "Orbelith "
                      "の起動中にエラーが発生したため、続行できません。詳細をコピーして問題を報告できます。繰り返し発生"
                      "する場合は、データを消去すると起動できるようになることがあります。"},
    {"initiatorShort", "発信元"},
    {"ipAsn", "ASN"},
    {"ipFlagTor", "Tor"},
    {"ipFlagVpn", "VPN"},
    {"ja", "日本語"},
    {"ko", "韓国語"},
    {"loading", "読み込み中…"},
    {"logs", "ログ"},
    {"matchTarget", "MATCH-TARGET"},
    {"nodes", "ノード"},
    {"other", "その他"},
    {"outboundMode", "アウトバウンドモード"},
    {"overrideEntries", "上書き項目"},
    {"ports", "ポート"},
    {"preChannelTip", "このプレリリース版は別アプリとしてインストールされ、Orbelith "
                      "のプロファイルは参照できません。移行するには、Orbelith "
                      "の「バックアップと復元」でバックアップを作成してここで復元するか、リンクからサブスクリプションを"
                      "追加し直してください。"},
    {"preChannelTipTitle", "Orbelith Pre"},
    {"profile", "プロファイル"},
    {"profileNameNullValidationDesc", "プロファイル名を入力してください"},
    {"profileNoExpiry", "無期限"},
    {"profileTypeCustom", "カスタム"},
    {"profileTypeFile", "ファイル"},
    {"profileTypeSubscription", "サブスクリプション"},
    {"profiles", "プロファイル"},
    {"providers", "外部リソース"},
    {"proxies", "プロキシ"},
    {"proxyChainExit", "出口"},
    {"proxyChains", "プロキシチェーン"},
    {"proxyChainsTitle", "プロキシチェーン"},
    {"proxyGroup", "プロキシグループ"},
    {"proxyProviders", "プロキシプロバイダー"},
    {"remove", "削除"},
    {"requests", "リクエスト"},
    {"resourceUpdateInterval", "自動更新間隔"},
    {"resources", "リソース"},
    {"restore", "復元"},
    {"ru", "ロシア語"},
    {"rule", "ルール"},
    {"ruleProviders", "ルールプロバイダー"},
    {"ruleSet", "ルールセット"},
    {"rules", "ルール"},
    {"secretKey", "キー"},
    {"sendFromPhonePageTitle", "Orbelith にリンクを送信"},
    {"sendFromPhonePermissionDenied",
     "スマートフォンからリンクを受け取るには、Orbelith "
     "がローカルネットワークにアクセスするための「付近のデバイス」権限が必要です。アプリの設定でオンにしてください。"},
    {"settings", "設定"},
    {"shareQrcodeTip", "別のデバイスの Orbelith でスキャンすると、このプロファイルをインポートできます。"},
    {"size", "サイズ"},
    {"sniffProtocols", "プロトコル"},
    {"stableImportRetry", "再試行"},
    {"stableImportTip", "Orbelith Pre はまだ Orbelith のプロファイルと設定を取り込めていません。Orbelith "
                        "が起動している場合は終了してから再試行してください。"},
    {"stableImportTitle", "Orbelith のプロファイルを移行"},
    {"start", "開始"},
    {"stop", "停止"},
    {"submit", "送信"},
    {"systemProxy", "システムプロキシ"},
    {"target", "宛先"},
    {"theme", "テーマ"},
    {"tight", "コンパクト"},
    {"tools", "設定"},
    {"torch", "ライト"},
    {"tun", "TUN"},
    {"unmaximize", "元に戻す"},
    {"updateHide", "非表示"},
    {"url", "URL"},
    {"view", "表示"},
    {"webDAVConfiguration", "WebDAV設定"},
    {"zhCN", "簡体字中国語"},
};

// Keys that share one text; every other fixed text is unique.
const QList<QStringList> kSharedTexts = {
    {"custom", "customProfile", "interfaceNameModeCustom", "profileTypeCustom"},
    {"actionDelayTest", "delayTestAll"},
    {"actionProxy", "systemProxy"},
    {"actionTun", "tun"},
    {"autoUpdateInterval", "resourceUpdateInterval"},
    {"compact", "tight"},
    {"connection", "connections"},
    {"delete", "remove"},
    {"destination", "target"},
    {"file", "profileTypeFile"},
    {"filter", "filters"},
    {"fontSize", "size"},
    {"iconStyleHidden", "updateHide"},
    {"infiniteTime", "profileNoExpiry"},
    {"initiator", "initiatorShort"},
    {"ipFlagProxy", "proxies"},
    {"key", "secretKey"},
    {"light", "torch"},
    {"more", "other"},
    {"outboundExit", "proxyChainExit"},
    {"port", "ports"},
    {"profile", "profiles"},
    {"protocol", "sniffProtocols"},
    {"proxyChains", "proxyChainsTitle"},
    {"request", "requests"},
    {"retry", "stableImportRetry"},
    {"rule", "rules"},
    {"send", "submit"},
    {"settings", "tools"},
    {"show", "view"},
    {"undo", "unmaximize"},
};

// The fixed texts that stay as in English, and the one in Latin script that
// does not.
const QMap<QString, QString> kLatinTexts = {
    {"actionTun", "TUN"},
    {"fakeipTtl", "Fake-IP TTL"},
    {"geoResources", "Geo"},
    {"ipAsn", "ASN"},
    {"ipFlagTor", "Tor"},
    {"ipFlagVpn", "VPN"},
    {"matchTarget", "MATCH-TARGET"},
    {"preChannelTipTitle", "Orbelith Pre"},
    {"tun", "TUN"},
    {"url", "URL"},
    {"confirm", "OK"},
};

// PunctuationAndSpacing looks each key up here and uses the answer both ways: a listed text must
// hold exactly one "…" and end with it, and an unlisted one must hold none. A new progress text
// therefore needs its key in this list.
const QStringList kProgressTexts = {"connecting",       "loading",         "startVpn",
                                    "stopVpn",          "suspended",       "updateExiting",
                                    "updateInstalling", "updateVerifying", "updatingSubscription"};

// The patterns that write an argument close up to the Japanese around it.
const QStringList kCloseUpPatterns = {
    "batchPreviewTip",
    "customIssueInvalidFilter",
    "deleteMultipTip",
    "deleteTip",
    "details",
    "emptyTip",
    "existsTip",
    "lineIssueTip",
    "maxLengthTip",
    "nullTip",
    "numberRangeTip",
    "numberTip",
    "proxiesProfileLabel",
    "singleValueTip",
    "urlTip",
};

// The full-width punctuation of running text.
const QString kFullWidthPunctuation = QStringLiteral("、。？：（）「」・");

// True for the hiragana and katakana blocks and for the common kanji block. Marks such as "、",
// "。", "「" and "：" lie outside both ranges, so they count as not Japanese, which is what lets an
// argument or the product name stand directly beside them. The exception is "・" (U+30FB), which
// sits inside the katakana block and so does count as Japanese.
bool isJapanese(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x3040 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF);
}

using JapaneseCatalogueTest = L10nTest;

// The keys, kinds and arguments of English; a count chooses nothing except
// that four display-text counts keep a single "other" form.
TEST_F(JapaneseCatalogueTest, ShapeOfEnglishWithOneFormPerCount) {
    const l10n::MessageLookup &en = catalogue("en");
    const l10n::MessageLookup &ja = catalogue("ja");
    EXPECT_EQ(ja.localeName(), "ja");
    // The loop below pairs the two catalogues by index, so equal keys are a precondition and the
    // test stops here when they differ.
    ASSERT_EQ(ja.keys(), en.keys());
    // These four take the number as argument 0 and its display text as argument 1. Their patterns
    // print {1}, so argument 0 serves only to choose the plural form.
    const QSet<QString> otherOnly{"customImportDroppedSubRules", "proxiesCount", "proxyGroupsCount", "rulesCount"};
    QSet<QString> functionTexts;
    int functions = 0;
    for (int i = 0; i < ja.size(); ++i) {
        const CatalogueEntry &j = ja.at(i);
        const CatalogueEntry &e = en.at(i);
        const QString key = j.key.toString();
        SCOPED_TRACE(key.toStdString());
        // Fatal like the check on the keys: with a different argument count the remaining
        // comparisons for the entry would mean little.
        ASSERT_EQ(j.argCount, e.argCount);
        if (!j.isFunction())
            continue;
        ++functions;
        // Equal patterns collapse in the set, so its size, compared with the number of functions,
        // shows how many patterns are repeated.
        functionTexts.insert(patternOf(j));
        if (otherOnly.contains(key)) {
            // Argument 0 is the count, the mask has the single bit of "other" set, and the entry's
            // own text is nothing but the placeholder for the chosen form. The words themselves
            // live in that form, which is why these tests read a function through patternOf rather
            // than through its text.
            EXPECT_EQ(j.pluralArg, 0);
            EXPECT_EQ(j.formMask, 1u << int(PluralCategory::other));
            EXPECT_EQ(j.text, u"{plural}");
        } else {
            // No argument selects a form, so the same text serves every number.
            EXPECT_EQ(j.pluralArg, -1);
        }
    }
    EXPECT_EQ(functions, 98);
    // The 98 functions less the five repeated time-ago patterns give 93, so any further
    // coincidence between two patterns lowers the figure.
    EXPECT_EQ(functionTexts.size(), 93); // the short time-ago patterns equal the long ones
    // The size of the set does not tell which patterns coincide, so each long and short pair is
    // compared by name.
    for (const char *pair : {"daysAgo", "hoursAgo", "minutesAgo", "monthsAgo", "yearsAgo"}) {
        const QString longKey = QString::fromLatin1(pair);
        EXPECT_EQ(patternOf(*ja.find(longKey)), patternOf(*ja.find(longKey + "Short"))) << pair;
    }
}

// Every pattern, filled with sample arguments, reads as given; the same
// pattern for every count.
TEST_F(JapaneseCatalogueTest, MessageFunctionPatterns) {
    const l10n::MessageLookup &ja = catalogue("ja");
    QSet<QString> covered;
    // The set starts empty and is handed to the helper to fill. The 98 expected afterwards is the
    // number of functions that ShapeOfEnglishWithOneFormPerCount finds, so adding a message
    // function means a new row in kPatterns and a new figure in both tests.
    expectPatternsForEveryCount(ja, kPatterns, covered);
    EXPECT_EQ(covered.size(), 98);
}

// The cases worth spelling out, through the accessors.
TEST_F(JapaneseCatalogueTest, CountsAndArgumentsInContext) {
    // The locale has to be loaded before anything is read: the accessors come from the current
    // localizations, and the object is expected to answer in Japanese as well.
    AppLocalizations::load(l10n::AppLocale("ja"));
    const AppLocalizations &l = currentAppLocalizations();
    l10n::LocalizationsObject object;
    // The pairs show which argument reaches the reader. rulesCount(3, "x") gives "ルール x 件" and
    // proxiesCount(1500, "1.5K") gives "プロキシ 1.5K 件", so the display text is printed and the
    // number is not. daysAgo(1.0) must print "1", without a decimal part. The nested calls, such
    // as deleteTip(l.rule()), check that a fixed text reads well when it is put into a pattern.
    const ActualText cases[] = {
        {l.rulesCount(0, "0"), "ルール 0 件"},
        {l.rulesCount(1, "1"), "ルール 1 件"},
        {l.rulesCount(2, "2"), "ルール 2 件"},
        {l.rulesCount(5, "5"), "ルール 5 件"},
        {l.rulesCount(3, "x"), "ルール x 件"},
        {l.proxiesCount(1, "1"), "プロキシ 1 件"},
        {l.proxyGroupsCount(1, "1"), "プロキシグループ 1 件"},
        {l.proxiesCount(1500, "1.5K"), "プロキシ 1.5K 件"},
        {l.customImportDroppedSubRules(1, "1"),
         "カスタム設定はサブルールに対応していないため、SUB-RULE ルール 1 件を破棄しました"},
        {l.daysAgo(1), "1 日前"},
        {l.daysAgoShort(1), "1 日前"},
        {l.yearsAgo(3), "3 年前"},
        {l.yearsAgoShort(3), "3 年前"},
        {l.daysAgo(1.0), "1 日前"},
        {l.subscriptionExpiresInDays(1), "サブスクリプションはあと 1 日で終了します"},
        {object.text("accessControlSelectedCount", {0}), "0 件選択済み"},
        {l.customIssueDialerLoop("A", "B"), "A は B 経由で接続しますが、B から再び A に戻るため、ループになります"},
        {l.maxLengthTip("名前", 20), "名前は最大20文字です"},
        {l.numberRangeTip("ポート", "1", "100"), "ポートは1から100の範囲で指定してください"},
        {l.failedItem("A", "B"), "A：B"},
        {l.lineIssueTip("3", "T"), "3行目：T"},
        {l.safeModeAppTitle("Orbelith"), "Orbelith（セーフモード）"},
        {l.portTip("ポート"), "ポート は 1024〜49151 の範囲で指定してください"},
        {l.networkServerError(503), "サーバーで問題が発生しました（HTTP 503）。しばらくしてから再試行してください"},
        {l.deleteTip(l.rule()), "このルールを削除してもよろしいですか？"},
        {l.hotkeyConflictWith(l.exit()), "「終了」で使用中です。保存するとこちらに移動します。"},
        {l.loading(), "読み込み中…"},
    };
    expectActualTexts(cases);
    // Five characters and one "…" make 6; an ellipsis written as three dots would make 8.
    EXPECT_EQ(l.loading().size(), 6);

    // This text goes through the object by key, with the application name as argument {0}. Four
    // line breaks give five parts, because split keeps the empty part between the two adjacent
    // breaks, and that part is the blank line at index 3. The size is asserted first since the
    // lines are then read by index.
    const QString guide = object.text("locationPermissionGuide", {"Orbelith"});
    const QStringList lines = guide.split(u'\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "1. システム設定 > プライバシーとセキュリティ を開く");
    EXPECT_EQ(lines[1], "2. 位置情報サービス を選択");
    EXPECT_EQ(lines[2], "3. リストで Orbelith を見つけてチェックを入れる");
    EXPECT_TRUE(lines[3].isEmpty());
    EXPECT_TRUE(guide.endsWith("ご協力ありがとうございます。"));
}

// The fixed texts given word for word: the core vocabulary, the language
// names, the texts naming the product, and the texts in Latin script.
TEST_F(JapaneseCatalogueTest, GivenFixedTexts) {
    const l10n::MessageLookup &ja = catalogue("ja");
    expectFixedTexts(ja, kGivenTexts);
    // These two are checked outside the table: the first for the full-width parentheses around a
    // Latin host name, the second only for the part where "・" separates the items of a list.
    EXPECT_EQ(textOf(ja, "detectionTip"), "サードパーティ API（ipinfo.io）を使用します");
    EXPECT_TRUE(textOf(ja, "bypassPrivateRouteDesc").contains("LAN・ループバック・マルチキャスト"));

    const l10n::MessageLookup &en = catalogue("en");
    // Gathers each fixed text without a single Japanese character, to be compared as a whole with
    // kLatinTexts after the loop.
    QMap<QString, QString> latin;
    for (int i = 0; i < ja.size(); ++i) {
        const CatalogueEntry &e = ja.at(i);
        if (e.isFunction())
            continue;
        // Despite its name the pattern covers kanji as well as kana, with the same ranges as
        // isJapanese, so one such character is enough to keep a text out of the map. Being static,
        // it is built once and not on every pass.
        static const QRegularExpression anyKana(QStringLiteral("[\\x{3040}-\\x{30FF}\\x{4E00}-\\x{9FFF}]"));
        if (!anyKana.match(e.text.toString()).hasMatch())
            latin.insert(e.key.toString(), e.text.toString());
        // Index i is the same key in both catalogues as long as their keys agree, which
        // ShapeOfEnglishWithOneFormPerCount asserts. This check names each text left equal to
        // English. "confirm" does not come up here, as its "OK" differs from English, but it still
        // belongs in the map because it has no Japanese character.
        if (e.text == en.at(i).text) {
            EXPECT_TRUE(kLatinTexts.contains(e.key.toString()))
                << "left in English: " << e.key.toString().toStdString();
        }
    }
    // Equality works in both directions: a new text in Latin script fails, and so does a listed
    // key that has since been translated or reworded.
    EXPECT_EQ(latin, kLatinTexts);

    // The product's name stands in exactly these texts.
    QStringList naming;
    // Message functions are included here, hence coreBlockedByPolicyTip in the list. A message
    // that receives the name as an argument, such as locationPermissionGuide, does not contain it
    // and stays out. The comparison depends on order, so a new key has to be put where the
    // catalogue has it.
    for (int i = 0; i < ja.size(); ++i) {
        if (ja.at(i).text.contains(u"Orbelith"))
            naming.append(ja.at(i).key.toString());
    }
    EXPECT_EQ(naming, QStringList({"coreBlockedByPolicyTip", "coreBlockedBySmartAppControlTip", "disclaimerDesc",
                                   "helperCorruptTip", "initFailedTip", "preChannelTip", "preChannelTipTitle",
                                   "sendFromPhonePageTitle", "sendFromPhonePermissionDenied", "shareQrcodeTip",
                                   "stableImportTip", "stableImportTitle"}));
}

// Exactly the listed keys share a text.
TEST_F(JapaneseCatalogueTest, OnlyTheListedKeysShareAText) {
    const l10n::MessageLookup &ja = catalogue("ja");
    // Passed to the helper, which returns the number of fixed texts through it.
    int fixed = 0;
    const QMap<QString, QStringList> byText = keysByFixedText(ja, fixed);
    EXPECT_EQ(fixed, 945);
    // The two totals and kSharedTexts must agree. The group of four keys accounts for three
    // repeats and each of the 30 pairs for one, 33 in all, and 945 less 33 is 912. A new fixed
    // text raises the first total, and the second too unless its wording already exists, in which
    // case kSharedTexts needs the key.
    EXPECT_EQ(byText.size(), 912);
    EXPECT_EQ(listed(sharedGroups(byText)), listed(kSharedTexts));
}

// Japanese typography: full-width punctuation in running text, the ellipsis
// only at the end of the progress texts, half-width Latin letters and
// digits, no space next to full-width punctuation (but one each side of
// "→"), a full stop exactly where English ends with one, a question only for
// a confirmation, and line breaks only where given.
TEST_F(JapaneseCatalogueTest, PunctuationAndSpacing) {
    const l10n::MessageLookup &en = catalogue("en");
    const l10n::MessageLookup &ja = catalogue("ja");
    // Matches, in this order, full-width digits, full-width capital and small Latin letters,
    // half-width katakana with its punctuation, the ideographic space, both exclamation marks,
    // ASCII parentheses, and straight and curly quotation marks. The last two alternatives catch
    // an ellipsis typed as three dots and a double space.
    static const QRegularExpression forbidden(
        QStringLiteral("[\\x{FF10}-\\x{FF19}\\x{FF21}-\\x{FF3A}\\x{FF41}-\\x{FF5A}\\x{FF61}-\\x{FF9F}\\x{3000}!！()"
                       "\"“”‘’]|\\.\\.\\.|  "));
    // One alternative for a space before the mark and one for a space after it.
    static const QRegularExpression spaceByPunctuation(
        QStringLiteral("[ ][、。？：（）「」・]|[、。？：（）「」・][ ]"));
    // Uses negative lookaround, so an arrow with a space missing on either side matches, and so
    // does one at the very start or end of a text, where there is no space to find.
    static const QRegularExpression arrow(QStringLiteral("(?<! )→|→(?! )"));
    static const QRegularExpression asciiQuestion(QStringLiteral("\\?"));
    int fullStops = 0, questions = 0;
    for (int i = 0; i < ja.size(); ++i) {
        const CatalogueEntry &e = ja.at(i);
        const QString key = e.key.toString();
        // The text of a count message is only a placeholder, so a function has to be read through
        // its pattern for these rules to see its words.
        const QString text = e.isFunction() ? patternOf(e) : e.text.toString();
        SCOPED_TRACE(key.toStdString() + ": " + text.toStdString());
        EXPECT_FALSE(forbidden.match(text).hasMatch());
        EXPECT_FALSE(spaceByPunctuation.match(text).hasMatch());
        EXPECT_FALSE(arrow.match(text).hasMatch());
        EXPECT_FALSE(text.isEmpty());
        EXPECT_EQ(text, text.trimmed());
        // A question in Japanese ends in the full-width "？", which leaves "?" for texts about
        // wildcard patterns, recognised by their key.
        if (text.contains(u'?')) {
            EXPECT_TRUE(key.contains("Wildcard")) << "an ASCII question mark is a wildcard";
        }
        const bool progress = kProgressTexts.contains(key);
        EXPECT_EQ(text.endsWith(u'…'), progress);
        EXPECT_EQ(text.count(u'…'), progress ? 1 : 0);
        const int breaks = text.count(u'\n');
        if (key == "disclaimerResponsibilityContent" || key == "disclaimerSoftwareContent") {
            // Two breaks in total and one adjacent pair mean that both belong to the same blank
            // line: two paragraphs with no other break in them.
            EXPECT_EQ(breaks, 2);
            EXPECT_EQ(text.count(QStringLiteral("\n\n")), 1);
        } else if (key == "locationPermissionGuide") {
            EXPECT_EQ(breaks, 4);
        } else {
            EXPECT_EQ(breaks, 0);
        }
        // The rules from here on compare with the English wording, and that is done for fixed
        // texts only.
        if (e.isFunction())
            continue;
        // Caps the length of a fixed text, counted in UTF-16 units. A longer translation needs
        // this limit raised.
        EXPECT_LE(text.size(), 188);
        const QString english = en.at(i).text.toString();
        const bool sentence = english.endsWith(u'.');
        // Compares two booleans, so a full stop that is added fails just as one that is missing
        // does. The next line does the same for the question mark.
        EXPECT_EQ(text.endsWith(u'。'), sentence);
        EXPECT_EQ(text.endsWith(u'？'), english.endsWith(u'?'));
        // A bool adds 0 or 1, so this counts the texts that end in a full stop.
        fullStops += text.endsWith(u'。');
        if (text.endsWith(u'？')) {
            ++questions;
            EXPECT_TRUE(text.endsWith(QStringLiteral("か？")));
        }
    }
    // The checks in the loop hold the two languages together but would accept a change made to
    // both. These exact totals do not, so adding or removing a sentence or a confirmation means
    // updating them.
    EXPECT_EQ(fullStops, 110);
    EXPECT_EQ(questions, 16);
}

// The polite form throughout: every sentence that a full stop or a question
// mark closes ends in です, ます, ました, ません, ください or でした (a
// parenthesis may follow the verb); after a colon, the clause before a bare
// argument is the one that counts.
TEST_F(JapaneseCatalogueTest, PoliteSentences) {
    const l10n::MessageLookup &ja = catalogue("ja");
    // Takes a run of characters up to and including its closing mark. Whatever follows the last
    // mark is not captured, so labels and closing phrases without a full stop are not held to the
    // polite form here.
    static const QRegularExpression sentenceEnd(QStringLiteral("[^。？]*[。？]"));
    static const QRegularExpression bareArgument(QStringLiteral("^\\{\\d\\}$"));
    // Anchored at the end only, so whatever comes before the verb is free. The optional group
    // admits a closing parenthesis, as in "拒否しました（HTTP {0}）".
    static const QRegularExpression polite(
        QStringLiteral("(ですか|ますか|です|ます|ました|ません|ください|でした)(（[^）]*）)?$"));
    int requests = 0, sentences = 0;
    for (int i = 0; i < ja.size(); ++i) {
        const CatalogueEntry &e = ja.at(i);
        const QString text = e.isFunction() ? patternOf(e) : e.text.toString();
        for (const auto &m : sentenceEnd.globalMatch(text)) {
            // The closing mark is cut off and the rest split at colons, then the clauses are
            // walked from the last to the first until one is more than a bare argument.
            // "次のプロキシが削除されます：{0}。" splits into "次のプロキシが削除されます" and "{0}"; the second is passed
            // over and the first, ending in ます, is tested. If no clause qualifies, last stays
            // empty and the check fails.
            const QStringList clauses = m.captured(0).chopped(1).split(u'：');
            QString last;
            for (auto it = clauses.rbegin(); it != clauses.rend() && last.isEmpty(); ++it) {
                if (!bareArgument.match(*it).hasMatch())
                    last = *it;
            }
            ++sentences;
            EXPECT_TRUE(polite.match(last).hasMatch())
                << e.key.toString().toStdString() << ": " << m.captured(0).toStdString();
        }
        // Counts the fixed texts that end by asking the user for something, with or without a full
        // stop, so it also takes in texts that the sentence pattern skips.
        if (!e.isFunction() && (e.text.endsWith(u"ください") || e.text.endsWith(u"ください。")))
            ++requests;
    }
    // Lower bounds rather than exact totals, so texts can be added freely. They also keep the test
    // from passing on nothing should the sentence pattern stop matching.
    EXPECT_GT(sentences, 150);
    EXPECT_GE(requests, 40);
}

// Latin words and digits meet Japanese text either close up or with one
// space; an argument is set off by one space except in the close-up
// patterns; the product name is set off from Japanese characters but not
// from full-width punctuation.
TEST_F(JapaneseCatalogueTest, SpacingAroundLatinAndArguments) {
    const l10n::MessageLookup &ja = catalogue("ja");
    static const QRegularExpression argument(QStringLiteral("\\{\\d\\}"));
    for (int i = 0; i < ja.size(); ++i) {
        const CatalogueEntry &e = ja.at(i);
        const QString key = e.key.toString();
        const QString text = e.isFunction() ? patternOf(e) : e.text.toString();
        SCOPED_TRACE(key.toStdString() + ": " + text.toStdString());
        // Starts at -1 so that the first search begins at index 0; each further search begins one
        // past the previous hit, so a name that occurs several times is checked every time.
        qsizetype at = -1;
        while ((at = text.indexOf(u"Orbelith", at + 1)) >= 0) {
            // "Orbelith" has 8 characters, so this is the index just after the name. At either
            // edge of the text there is no neighbour to check, and the two bounds tests keep the
            // index valid.
            const qsizetype end = at + 8;
            if (at > 0) {
                EXPECT_FALSE(isJapanese(text[at - 1]));
            }
            if (end < text.size()) {
                EXPECT_FALSE(isJapanese(text[end]));
            }
        }
        if (!e.isFunction())
            continue;
        for (const auto &m : argument.globalMatch(text)) {
            const qsizetype start = m.capturedStart(), end = m.capturedEnd();
            // "{0}の詳細" touches, while "{0} 件" does not because of its space. "{0}：{1}" does not
            // either, since isJapanese is false for "：", so failedItem needs no place in
            // kCloseUpPatterns.
            const bool touches =
                (start > 0 && isJapanese(text[start - 1])) || (end < text.size() && isJapanese(text[end]));
            if (!kCloseUpPatterns.contains(key)) {
                EXPECT_FALSE(touches) << "argument close up at " << start;
            }
        }
    }
    // The other direction: each listed key must still have at least one argument close up, so an
    // entry whose pattern has been respaced cannot linger in the list. One is enough, as in "{0}
    // など{1}件のプロキシ", where {0} is set off by a space and {1} touches the text on both sides.
    for (const QString &key : kCloseUpPatterns) {
        const QString text = patternOf(*ja.find(key));
        bool closeUp = false;
        for (const auto &m : argument.globalMatch(text)) {
            const qsizetype start = m.capturedStart(), end = m.capturedEnd();
            closeUp |= (start > 0 && isJapanese(text[start - 1])) || (end < text.size() && isJapanese(text[end]));
        }
        EXPECT_TRUE(closeUp) << key.toStdString();
    }
}

// Product names and technical tokens stay in Latin script: each appears in
// the Japanese text of a key at least as often as in the English one.
TEST_F(JapaneseCatalogueTest, UntranslatedNamesStay) {
    const l10n::MessageLookup &en = catalogue("en");
    const l10n::MessageLookup &ja = catalogue("ja");
    expectNamesKept(en, ja, kLatinNames);
    // The Windows feature goes by its Japanese name.
    EXPECT_TRUE(textOf(ja, "coreBlockedBySmartAppControlTip").contains("スマート アプリ コントロール"));
    // This message takes the error number as an argument, so its wording is read through patternOf
    // where the fixed text above uses textOf.
    EXPECT_EQ(patternOf(*ja.find(u"coreBlockedByPolicyTip")).count("スマート アプリ コントロール"), 1);
}

// The application in Japanese: every Japanese locale reaches the catalogue,
// the interface resolves to it, and no key falls back to English.
TEST_F(JapaneseCatalogueTest, ApplicationRunsInJapanese) {
    // Compares addresses: each spelling, with or without a region, with "_" or "-" and in either
    // case, must lead to the one Japanese catalogue object.
    for (const char *name : {"ja", "ja_JP", "ja-JP", "ja_jp"})
        EXPECT_EQ(l10n::findGeneratedMessagesFor(QString::fromLatin1(name)), &catalogue("ja")) << name;
    // No locale is given as the first argument, so the list with ja and the region JP decides. The
    // result is the plain "ja", without the region.
    const auto ui = l10n::loadInterfaceLocale(std::nullopt, {l10n::AppLocale("ja", QString("JP"))});
    EXPECT_EQ(ui.resolved, l10n::AppLocale("ja"));
    // Asserted because the pointer is dereferenced in the lines that follow.
    ASSERT_NE(ui.uiLocalizations, nullptr);
    EXPECT_EQ(ui.uiLocalizations->search(), "検索");
    EXPECT_EQ(ui.uiLocalizations->cancel(), "キャンセル");
    // This test makes no load call of its own; after loadInterfaceLocale the current localizations
    // are expected to be Japanese.
    const AppLocalizations &l = currentAppLocalizations();
    EXPECT_EQ(l.settings(), "設定");
    EXPECT_EQ(l.ja(), "日本語");
    EXPECT_EQ(l.confirm(), "OK");
    // The label names Korean in the language of the interface, not in Korean.
    EXPECT_EQ(l10n::localeLabel(l10n::AppLocale("ko")), "韓国語");
    // One accessor's result goes into another's pattern. emptyTip is a close-up pattern, so "名前"
    // meets "は" without a space.
    EXPECT_EQ(l.emptyTip(l.name()), "名前は空にできません");

    l10n::LocalizationsObject object;
    EXPECT_EQ(object.localeName(), "ja");
    EXPECT_EQ(object.text("vpnPermissionNotGranted", {"Orbelith"}), "Orbelith の VPN 接続が許可されませんでした");
    // Widens the few samples above to the whole catalogue: the object has to read every key as the
    // Japanese catalogue gives it.
    expectFacadeReadsEveryKey(object, catalogue("ja"), 2);
}

} // namespace
} // namespace veltrin::test::catalogue_ja
