// The Korean catalogue: the shape of English, the patterns and texts that
// must read exactly so, the keys that share a text, the formal polite
// register, Korean punctuation and spacing, the terms kept in Latin letters,
// and the application running in Korean.
#include "catalogue_checks.h"

#include "veltrin/l10n/enum_labels.h"
#include "veltrin/l10n/localization_delegates.h"
#include "veltrin/l10n/localizations_object.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace veltrin::test::catalogue_ko {
namespace {

using l10n::CatalogueEntry;
using l10n::PluralCategory;

// Every message function's pattern; {0}, {1}, {2} are its arguments. Then
// the fixed texts given word for word.
constexpr KeyText kPatterns[] = {
    {"accessControlSelectedCount", "{0}개 선택됨"},
    {"addedToLocalProxies", "{0}을(를) 로컬 프록시에 추가했습니다"},
    {"alreadyInLocalProxies", "{0}은(는) 이미 로컬 프록시에 있습니다"},
    {"batchPreviewTip", "추가 {0}개, 이미 있어서 건너뜀 {1}개"},
    {"clearDataFailed", "데이터를 지우지 못했습니다: {0}"},
    {"coreBlockedByPolicyTip",
     "Windows에서 VeltrinCore.exe 실행을 거부했습니다(오류 {0}). Smart App Control이나 AppLocker와 같은 앱 제어 정책이 "
     "서명되지 않은 프로그램을 차단합니다. 해당 정책에서 Orbelith를 허용하거나 정책을 끈 후 다시 시도하세요."},
    {"crashDetectedTip", "앱이 두 번 연속 시작을 완료하지 못했습니다. 반복을 끊기 위해 프로필 {0}의 선택을 해제하고 "
                         "자동 설정을 건너뛰었습니다. 언제든지 다시 선택할 수 있습니다."},
    {"customImportDroppedSubRules",
     "사용자 지정 프로필은 하위 규칙을 지원하지 않아 SUB-RULE 규칙 {1}개를 제외했습니다"},
    {"customIssueCoreRejected", "코어가 이 프록시를 해석할 수 없습니다: {0}"},
    {"customIssueDialerLoop", "{0}이(가) {1}을(를) 거쳐 다시 {0}(으)로 돌아오므로 다이얼이 순환합니다"},
    {"customIssueDuplicateName", "다른 프록시 또는 프록시 그룹이 이미 사용 중인 이름입니다: {0}"},
    {"customIssueGroupLoop", "프록시 그룹이 서로를 순환 참조합니다: {0}"},
    {"customIssueInvalidEmptyFallback", "빈 폴백은 프록시여야 하지만 존재하지 않거나 프록시 그룹입니다: {0}"},
    {"customIssueInvalidFilter", "올바른 정규식이 아닙니다({0}): {1}"},
    {"customIssueMissingDialer", "존재하지 않는 다이얼러 프록시: {0}"},
    {"customIssueMissingProviders", "존재하지 않는 프록시 공급자: {0}"},
    {"customIssueMissingProxies", "존재하지 않는 프록시 또는 정책: {0}"},
    {"customIssueReservedName", "내장 정책 이름이라 여기에서 사용할 수 없습니다: {0}"},
    {"customIssuesSummary", "문제가 있는 항목 {0}개, 이 프로필을 적용하면 실패할 수 있습니다"},
    {"daysAgo", "{0}일 전"},
    {"daysAgoShort", "{0}일 전"},
    {"deleteMultipTip", "선택한 {0}을(를) 삭제하시겠습니까?"},
    {"deleteTip", "이 {0}을(를) 삭제하시겠습니까?"},
    {"details", "{0} 상세 정보"},
    {"dialerProxyLoopStopped", "{0}을(를) 거치는 다이얼이 이를 사용하는 프록시로 되돌아와 연결을 중단했습니다"},
    {"emptyTip", "{0}을(를) 입력하세요"},
    {"existsTip", "{0}이(가) 이미 있습니다"},
    {"externalControllerDesc", "외부 컨트롤러를 사용하면 {0} 주소로 코어를 제어할 수 있습니다."},
    {"failedCount", "{0}개 항목 실패"},
    {"failedItem", "{0}: {1}"},
    {"geoSkipped", "{0}: 이미 최신 상태입니다"},
    {"geoUpdated", "{0}: 업데이트됨"},
    {"groupCount", "그룹 {0}개"},
    {"groupTimeoutCount", "{0}개 시간 초과"},
    {"hotkeyConflictWith", "이미 “{0}”에서 사용 중입니다. 저장하면 이쪽으로 옮겨집니다."},
    {"hotkeyNeedsModifier", "{0} 중 하나 이상을 포함하세요"},
    {"hoursAgo", "{0}시간 전"},
    {"hoursAgoShort", "{0}시간 전"},
    {"invalidPolicy", "올바르지 않은 정책: {0}"},
    {"invalidProxy", "올바르지 않은 프록시: {0}"},
    {"invalidProxyProvider", "올바르지 않은 프록시 공급자: {0}"},
    {"invalidRuleSet", "올바르지 않은 규칙 세트: {0}"},
    {"invalidSubRule", "올바르지 않은 SUB_RULE: {0}"},
    {"itemsCount", "항목 {0}개"},
    {"lineIssueTip", "{0}행: {1}"},
    {"locationPermissionGuide",
     "1. 시스템 설정 > 개인정보 보호 및 보안을 엽니다\n2. 위치 서비스를 선택합니다\n3. 목록에서 {0}을(를) 찾아 "
     "체크합니다\n\n완료되면 앱으로 돌아와 계속하세요. 협조해 주셔서 감사합니다."},
    {"maxLengthTip", "{0}은(는) 최대 {1}자까지 입력할 수 있습니다"},
    {"memoryReleasedSize", "{0} 해제됨"},
    {"minutesAgo", "{0}분 전"},
    {"minutesAgoShort", "{0}분 전"},
    {"monthsAgo", "{0}개월 전"},
    {"monthsAgoShort", "{0}개월 전"},
    {"networkAccessDeniedError",
     "서버가 접근을 거부했습니다(HTTP {0}). 링크가 만료되었거나 자격 증명이 잘못되었을 수 있습니다"},
    {"networkBadResponseError", "서버가 요청을 거부했습니다(HTTP {0})"},
    {"networkNotFoundError", "이 주소에서 아무것도 찾지 못했습니다(HTTP {0}). URL이 올바른지 확인하세요"},
    {"networkRequestFailed", "네트워크 요청 실패: {0}"},
    {"networkServerError", "서버에 문제가 발생했습니다(HTTP {0}). 나중에 다시 시도하세요"},
    {"nullTip", "{0}이(가) 아직 없습니다"},
    {"numberRangeTip", "{0}은(는) {1}에서 {2} 사이여야 합니다"},
    {"numberTip", "{0}은(는) 숫자여야 합니다"},
    {"portTip", "{0}은(는) 1024에서 49151 사이여야 합니다"},
    {"portValue", "포트 {0}"},
    {"profileAddedTip", "프로필 {0}을(를) 추가했습니다"},
    {"profileDaysFigure", "{0}일"},
    {"profileHoursFigure", "{0}시간"},
    {"profileLeftOfTotal", "남음 / {0}"},
    {"profileMinutesFigure", "{0}분"},
    {"profileUntil", "{0}까지"},
    {"providerInUse",
     "{0}은(는) 아직 {1}에서 사용 중이며, 삭제하면 해당 프로필이 제대로 작동하지 않습니다. 삭제하시겠습니까?"},
    {"proxiesCount", "프록시 {1}개"},
    {"proxiesProfileLabel", "{0} 외 (프록시 {1}개)"},
    {"proxiesRemovedTip", "다음 프록시가 삭제됩니다: {0}. 이름이 바뀐 줄은 새 프록시로 간주되며, 삭제된 프록시를 "
                          "지정한 사용자 지정 프로필에는 누락으로 표시됩니다. 그래도 적용하시겠습니까?"},
    {"proxiesReplacedTip",
     "다음 프록시가 삭제됩니다: {0}. 다음 프록시가 추가됩니다: {1}. 이름이 바뀐 줄은 새 프록시로 간주되며, 삭제된 "
     "프록시를 지정한 사용자 지정 프로필에는 누락으로 표시됩니다. 그래도 적용하시겠습니까?"},
    {"proxyChainIsMatchTarget", "{0}은(는) MATCH 대상입니다. 끄거나 삭제하기 전에 다른 대상을 선택하세요"},
    {"proxyChainIsRuleTarget", "{0}은(는) 추가한 규칙의 대상입니다. 끄거나 삭제하기 전에 규칙의 대상을 바꾸세요"},
    {"proxyChainMissingHop", "이 프로필에 {0}이(가) 없습니다"},
    {"proxyChainNameTaken", "{0}은(는) 이 프로필에서 이미 사용 중인 이름입니다"},
    {"proxyChainProviderHop", "{0}은(는) 프로바이더에서 노드를 가져오며, 체인은 아직 이를 지원하지 않습니다"},
    {"proxyChainUnchainableHop", "{0}에는 direct처럼 다른 홉을 거쳐 연결할 수 없는 프록시가 있습니다"},
    {"proxyChainUnreadableFilter", "{0}의 필터에 이 앱이 아직 읽지 못하는 구문이 사용되었습니다"},
    {"proxyGroupInUse", "{0}은(는) 이 프로필의 규칙, 프록시 그룹, 다이얼러 프록시, DNS 또는 NTP에서 아직 참조 중이며, "
                        "삭제하면 작동하지 않게 됩니다. 삭제하시겠습니까?"},
    {"proxyGroupsCount", "프록시 그룹 {1}개"},
    {"rulesCount", "규칙 {1}개"},
    {"safeModeAppTitle", "{0} (안전 모드)"},
    {"secondsCount", "{0}초"},
    {"sectionsInEffect", "{0}개 적용 중"},
    {"serviceAbnormalCount", "문제 {0}건"},
    {"settingsCount", "설정 {0}개"},
    {"shareLinkUnreadable", "읽을 수 있는 프록시가 없습니다: {0}"},
    {"singleValueTip", "{0}은(는) 하나만 입력해야 합니다"},
    {"subscriptionExpiresInDays", "구독이 {0}일 후에 만료됩니다"},
    {"trafficPeak", "최고 {0}"},
    {"trafficTotal", "합계 {0}"},
    {"transportHeaders", "{0} 요청 헤더"},
    {"urlTip", "{0}은(는) URL이어야 합니다"},
    {"vpnPermissionNotGranted", "{0}의 VPN 연결을 허용하지 않았습니다"},
    {"yearsAgo", "{0}년 전"},
    {"yearsAgoShort", "{0}년 전"},
};
// GivenFixedTexts compares each of these texts exactly, so rewording one in the catalogue means
// changing its row here too. Some rows share a text, as "settings" and "tools" do with "설정". Such
// a pair has to change together, or kSharedTexts no longer matches.
constexpr KeyText kGivenTexts[] = {
    {"about", "정보"},
    {"actionDelayTest", "모든 지연 테스트"},
    {"actionDirectMode", "직접 모드"},
    {"actionGlobalMode", "전역 모드"},
    {"actionProxy", "시스템 프록시"},
    {"actionRuleMode", "규칙 모드"},
    {"actionStart", "시작/중지"},
    {"actionTun", "TUN"},
    {"addProfile", "프로필 추가"},
    {"app", "앱"},
    {"backup", "백업"},
    {"connecting", "연결 중…"},
    {"connections", "연결"},
    {"core", "코어"},
    {"coreBlockedBySmartAppControlTip",
     "서명되지 않아 Windows Smart App Control이 VeltrinCore.exe를 차단했습니다. Windows 보안 → 앱 및 브라우저 컨트롤 → "
     "Smart App Control 설정에서 끔을 선택한 후 Orbelith를 다시 시작하세요. Smart App Control은 Windows를 다시 "
     "설치하지 않으면 다시 켤 수 없습니다."},
    {"delayTest", "지연 테스트"},
    {"direct", "직접"},
    {"disclaimerDesc", "Orbelith는 Mihomo 코어 기반의 무료 오픈소스 클라이언트입니다. 무엇을 하고 무엇을 하지 않는지 "
                       "간단히 안내합니다. “동의합니다”를 누르면 이 조건에 동의하는 것입니다."},
    {"en", "영어"},
    {"es", "스페인어"},
    {"fakeipTtl", "Fake-IP TTL"},
    {"fr", "프랑스어"},
    {"geoResources", "Geo"},
    {"global", "전역"},
    {"groupCountUnit", "개"},
    {"helperCorruptTip",
     "헬퍼 서비스를 사용할 수 없어 TUN 모드를 켤 수 없습니다. Orbelith를 다시 설치하여 복구하세요."},
    {"hotkeyManagement", "단축키 관리"},
    {"hours", "시간"},
    {"initFailedTip", "Orbelith를 시작하는 중 오류가 발생하여 계속할 수 없습니다. 세부 정보를 복사하여 문제를 "
                      "보고하세요. 문제가 계속되면 데이터를 지우면 대개 앱이 다시 시작됩니다."},
    {"ipAsn", "ASN"},
    {"ipFlagTor", "Tor"},
    {"ipFlagVpn", "VPN"},
    {"ja", "일본어"},
    {"ko", "한국어"},
    {"liquidGlass", "Liquid Glass"},
    {"loading", "로드 중…"},
    {"logcat", "Logcat"},
    {"logs", "로그"},
    {"matchTarget", "MATCH-TARGET"},
    {"minutes", "분"},
    {"mode", "모드"},
    {"preChannelTip", "이 사전 출시 버전은 별도의 앱이라 Orbelith의 프로필을 볼 수 없습니다. 옮기려면 Orbelith의 백업 "
                      "및 복원에서 백업을 만든 뒤 여기서 복원하거나, 링크로 구독을 다시 추가하세요."},
    {"preChannelTipTitle", "Orbelith Pre"},
    {"profile", "프로필"},
    {"profiles", "프로필"},
    {"proxies", "프록시"},
    {"proxyGroup", "프록시 그룹"},
    {"requests", "요청"},
    {"resources", "리소스"},
    {"restore", "복원"},
    {"ru", "러시아어"},
    {"rule", "규칙"},
    {"seconds", "초"},
    {"sendFromPhonePageTitle", "Orbelith로 링크 보내기"},
    {"sendFromPhonePermissionDenied", "휴대폰에서 링크를 받으려면 Orbelith가 로컬 네트워크에 접근할 수 있도록 '근처 "
                                      "기기' 권한이 필요합니다. 앱 설정에서 켜 주세요."},
    {"settings", "설정"},
    {"shareQrcodeTip", "다른 기기의 Orbelith로 스캔하면 이 프로필을 가져올 수 있습니다."},
    {"stableImportTip", "Orbelith Pre가 아직 Orbelith의 프로필과 설정을 가져오지 못했습니다. Orbelith가 실행 중이면 "
                        "종료한 뒤 다시 시도하세요."},
    {"stableImportTitle", "Orbelith 프로필 가져오기"},
    {"systemProxy", "시스템 프록시"},
    {"theme", "테마"},
    {"tools", "설정"},
    {"tun", "TUN"},
    {"update", "업데이트"},
    {"updatingSubscription", "구독 업데이트 중…"},
    {"url", "URL"},
    {"yes", "예"},
    {"zhCN", "중국어 간체"},
};

// Keys that share one text; every other fixed text is unique.
const QList<QStringList> kSharedTexts = {
    {"bind", "connection", "connections"},
    {"custom", "customProfile", "interfaceNameModeCustom", "profileTypeCustom"},
    {"settingEntries", "settings", "tools"},
    {"actionDelayTest", "delayTestAll"},
    {"actionProxy", "systemProxy"},
    {"actionTun", "tun"},
    {"autoUpdateInterval", "resourceUpdateInterval"},
    {"delete", "remove"},
    {"file", "profileTypeFile"},
    {"filter", "filters"},
    {"fontSize", "size"},
    {"hours", "time"},
    {"infiniteTime", "profileNoExpiry"},
    {"init", "reset"},
    {"ipFlagProxy", "proxies"},
    {"key", "secretKey"},
    {"outboundExit", "proxyChainExit"},
    {"port", "ports"},
    {"profile", "profiles"},
    {"protocol", "sniffProtocols"},
    {"proxyChains", "proxyChainsTitle"},
    {"request", "requests"},
    {"retry", "stableImportRetry"},
    {"rule", "rules"},
};

// The fixed texts that stay as in English.
const QStringList kEnglishTexts = {"actionTun",   "fakeipTtl",          "geoResources", "ipAsn",
                                   "ipFlagTor",   "ipFlagVpn",          "liquidGlass",  "logcat",
                                   "matchTarget", "preChannelTipTitle", "tun",          "url"};

// Keys whose Korean text ends with the single ellipsis character. PunctuationAndSpacing checks the
// list in both directions: a listed text without the ellipsis fails, and so does an unlisted text
// that contains one.
const QStringList kProgressTexts = {"connecting",       "loading",         "startVpn",
                                    "stopVpn",          "suspended",       "updateExiting",
                                    "updateInstalling", "updateVerifying", "updatingSubscription"};

// The count functions that keep one "other" form; the five English ones
// that choose a singular insert their number into one plain pattern here.
const QSet<QString> kOtherOnly = {
    "customImportDroppedSubRules",
    "daysAgo",
    "daysAgoShort",
    "groupCount",
    "hoursAgo",
    "hoursAgoShort",
    "itemsCount",
    "minutesAgo",
    "minutesAgoShort",
    "monthsAgo",
    "monthsAgoShort",
    "proxiesCount",
    "proxyGroupsCount",
    "rulesCount",
    "secondsCount",
    "serviceAbnormalCount",
    "settingsCount",
    "yearsAgo",
    "yearsAgoShort",
};

// The range is the block of precomposed syllables, U+AC00 to U+D7A3. Separate jamo lie outside it,
// so Korean text saved in decomposed form fails the character check even though it looks the same
// on screen.
bool isHangul(QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; }

using KoreanCatalogueTest = L10nTest;

// Pairs the two catalogues by position, then counts the message functions by number of arguments.
// Adding, removing or re-signing a message function therefore shifts the totals at the end.
TEST_F(KoreanCatalogueTest, ShapeOfEnglishWithOneFormPerCount) {
    const l10n::MessageLookup &en = catalogue("en");
    const l10n::MessageLookup &ko = catalogue("ko");
    EXPECT_EQ(ko.localeName(), "ko");
    // An assertion and not an expectation, because the loop reads en.at(i) for the entry at
    // ko.at(i). With differing key lists the comparisons after it would pair unrelated messages.
    ASSERT_EQ(ko.keys(), en.keys());
    // Indexed directly by argCount, so the slots cover functions of zero to three arguments. A
    // message with a fourth argument would need a longer array.
    int byArgs[4] = {};
    for (int i = 0; i < ko.size(); ++i) {
        const CatalogueEntry &k = ko.at(i);
        const QString key = k.key.toString();
        SCOPED_TRACE(key.toStdString());
        ASSERT_EQ(k.argCount, en.at(i).argCount);
        if (!k.isFunction())
            continue;
        // Fixed texts have already been skipped, so the totals count message functions alone.
        ++byArgs[k.argCount];
        if (kOtherOnly.contains(key)) {
            // The first argument selects the form even where the pattern prints another one. The
            // pattern of rulesCount is "규칙 {1}개": argument 0 is the count, argument 1 the text
            // that is shown.
            EXPECT_EQ(k.pluralArg, 0);
            // The mask must equal the single bit of the "other" category. Any further form, such
            // as a separate one for 1, sets a second bit and fails here.
            EXPECT_EQ(k.formMask, 1u << int(PluralCategory::other));
        } else {
            // Here -1 stands for a function that does not select by count. Messages such as
            // accessControlSelectedCount land in this branch although they insert a number.
            EXPECT_EQ(k.pluralArg, -1);
        }
    }
    EXPECT_EQ(byArgs[1], 84);
    EXPECT_EQ(byArgs[2], 13);
    // The three totals add up to 84 + 13 + 1 = 98, the number of covered patterns that
    // MessageFunctionPatterns expects, so the two tests must be updated together.
    EXPECT_EQ(byArgs[3], 1);
    // Korean uses one wording for the long and the short form of these ages, "{0}일 전" for both
    // daysAgo and daysAgoShort. An edit to one form alone fails here.
    for (const char *pair : {"daysAgo", "hoursAgo", "minutesAgo", "monthsAgo", "yearsAgo"}) {
        const QString longKey = QString::fromLatin1(pair);
        EXPECT_EQ(patternOf(*ko.find(longKey)), patternOf(*ko.find(longKey + "Short"))) << pair;
    }
}

TEST_F(KoreanCatalogueTest, MessageFunctionPatterns) {
    const l10n::MessageLookup &ko = catalogue("ko");
    QSet<QString> covered;
    // The set starts empty and is filled by the helper as it works through kPatterns. Being a set,
    // it counts a key once, so a row entered twice cannot make up for a missing one.
    expectPatternsForEveryCount(ko, kPatterns, covered);
    EXPECT_EQ(covered.size(), 98);
}

TEST_F(KoreanCatalogueTest, CountsAndArgumentsInContext) {
    // Has to come first: both the accessor on the next line and the LocalizationsObject below are
    // used without naming a locale, so they depend on what is loaded here. The region KR is given
    // to show that the plain "ko" texts serve it.
    AppLocalizations::load(l10n::AppLocale("ko", QStringLiteral("KR")));
    const AppLocalizations &l = currentAppLocalizations();
    l10n::LocalizationsObject object;
    // The cases cover what the raw patterns cannot show. The counts 0, 1, 2 and 5 give the same
    // wording; 1.0 prints as "1" with no decimals; rulesCount(3, "x") prints the x, since the
    // number only selects the form; and customIssueDialerLoop("A", "B") inserts A twice. The
    // deleteTip case passes in another catalogue text and keeps both particle forms, "규칙을(를)".
    const ActualText cases[] = {
        {l.yearsAgo(0), "0년 전"},
        {l.yearsAgo(1), "1년 전"},
        {l.yearsAgo(2), "2년 전"},
        {l.yearsAgo(5), "5년 전"},
        {l.yearsAgoShort(1), "1년 전"},
        {l.daysAgo(1), "1일 전"},
        {l.daysAgoShort(1), "1일 전"},
        {l.daysAgo(1.0), "1일 전"},
        {l.rulesCount(1, "1"), "규칙 1개"},
        {l.rulesCount(5, "5"), "규칙 5개"},
        {l.rulesCount(3, "x"), "규칙 x개"},
        {l.groupCount(1), "그룹 1개"},
        {l.itemsCount(1), "항목 1개"},
        {object.text("accessControlSelectedCount", {1}), "1개 선택됨"},
        {object.text("accessControlSelectedCount", {3}), "3개 선택됨"},
        {l.secondsCount(1), "1초"},
        {l.subscriptionExpiresInDays(1), "구독이 1일 후에 만료됩니다"},
        {l.batchPreviewTip(3, 2), "추가 3개, 이미 있어서 건너뜀 2개"},
        {l.customIssueDialerLoop("A", "B"), "A이(가) B을(를) 거쳐 다시 A(으)로 돌아오므로 다이얼이 순환합니다"},
        {l.numberRangeTip("포트", "1", "100"), "포트은(는) 1에서 100 사이여야 합니다"},
        {l.failedItem("A", "B"), "A: B"},
        {l.safeModeAppTitle("Orbelith"), "Orbelith (안전 모드)"},
        {l.proxiesProfileLabel("A", 3), "A 외 (프록시 3개)"},
        {l.profileLeftOfTotal("10 GB"), "남음 / 10 GB"},
        {l.connectivity(), "연결 상태: "},
        {l.deleteTip(l.rule()), "이 규칙을(를) 삭제하시겠습니까?"},
        {l.hotkeyConflictWith(l.exit()), "이미 “종료”에서 사용 중입니다. 저장하면 이쪽으로 옮겨집니다."},
    };
    expectActualTexts(cases);

    const QString guide = object.text("locationPermissionGuide", {"Orbelith"});
    const QStringList lines = guide.split(u'\n');
    // The pattern has one break after step 1, one after step 2 and two after step 3, so four
    // breaks make five lines: the steps at 0 to 2, an empty line at 3 and the closing text at 4.
    // The assertion protects the indexed reads that follow.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[2], "3. 목록에서 Orbelith을(를) 찾아 체크합니다");
    EXPECT_TRUE(lines[3].isEmpty());
    EXPECT_TRUE(guide.endsWith("협조해 주셔서 감사합니다."));
}

TEST_F(KoreanCatalogueTest, GivenFixedTexts) {
    const l10n::MessageLookup &en = catalogue("en");
    const l10n::MessageLookup &ko = catalogue("ko");
    expectFixedTexts(ko, kGivenTexts);
    // Checked by itself because this key has no row in kGivenTexts.
    EXPECT_EQ(textOf(ko, "detectionTip"), "타사 API 사용: ipinfo.io");

    // Both lists are filled in catalogue order and compared as lists, so the expected keys must
    // stand in that order as well. A key added in the wrong place fails even if it belongs there.
    QStringList same, naming;
    for (int i = 0; i < ko.size(); ++i) {
        const CatalogueEntry &e = ko.at(i);
        // A fixed text left in English by mistake shows up here as an extra key. A deliberate one
        // has to be entered in kEnglishTexts.
        if (!e.isFunction() && e.text == en.at(i).text)
            same.append(e.key.toString());
        // Message functions are not skipped here, which is why coreBlockedByPolicyTip is in the
        // expected list. Messages that receive the application name as an argument, such as
        // locationPermissionGuide, do not contain it in their pattern and so are absent.
        if (e.text.contains(u"Orbelith"))
            naming.append(e.key.toString());
    }
    EXPECT_EQ(same, kEnglishTexts);
    EXPECT_EQ(naming, QStringList({"coreBlockedByPolicyTip", "coreBlockedBySmartAppControlTip", "disclaimerDesc",
                                   "helperCorruptTip", "initFailedTip", "preChannelTip", "preChannelTipTitle",
                                   "sendFromPhonePageTitle", "sendFromPhonePermissionDenied", "shareQrcodeTip",
                                   "stableImportTip", "stableImportTitle"}));
}

TEST_F(KoreanCatalogueTest, OnlyTheListedKeysShareAText) {
    const l10n::MessageLookup &ko = catalogue("ko");
    // Set by keysByFixedText, which takes it as its second argument, so it can only be checked
    // after that call.
    int fixed = 0;
    const QMap<QString, QStringList> byText = keysByFixedText(ko, fixed);
    // The totals and kSharedTexts depend on each other. That table has two groups of three keys,
    // one of four and 21 pairs, which makes 2 + 2 + 3 + 21 = 28 keys beyond the first of their
    // group, and 945 - 917 = 28. A new fixed text with unique wording raises both totals by one;
    // one that repeats a text raises only the first and needs an entry in the table.
    EXPECT_EQ(fixed, 945);
    EXPECT_EQ(byText.size(), 917);
    EXPECT_EQ(listed(sharedGroups(byText)), listed(kSharedTexts));
}

// Hangul, Latin letters, ASCII digits and punctuation and four typographic
// characters; sentence-final punctuation as in English; the ellipsis only
// ending the progress texts; ASCII parentheses after the word they qualify;
// a colon and a comma followed by one space; quotation marks, apostrophes,
// arrows and spaced slashes only where given.
TEST_F(KoreanCatalogueTest, PunctuationAndSpacing) {
    const l10n::MessageLookup &en = catalogue("en");
    const l10n::MessageLookup &ko = catalogue("ko");
    // This set and the next two are compared for equality with what the text contains. A listed
    // key that loses its marks therefore fails just like an unlisted key that gains them.
    const QSet<QString> curly{"disclaimerDesc", "disclaimerResponsibilityContent", "locationPermissionDesc",
                              "hotkeyConflictWith"};
    const QSet<QString> apostrophes{"sendFromPhonePermissionDenied", "sendFromPhoneTip", "vpnBlockedByAnotherAppTip"};
    const QSet<QString> arrows{"coreBlockedBySmartAppControlTip", "iconSetsEmptyTip"};
    // Exempt from the comma rule only; the other checks still apply to these two texts.
    const QSet<QString> ruleExamples{"ruleListInvalid", "ruleTextInvalid"};
    // Matches a colon after a space, or one not followed by a space, a digit or the end of the
    // text. "{0}: {1}" passes, and so does a colon directly before a port number, while "A:B" is
    // reported.
    static const QRegularExpression badColon(QStringLiteral(" :|:(?![ \\d]|$)"));
    // Stricter than the colon rule: a comma needs a space after it even before a digit or at the
    // end of the text, so "1,000" and a trailing comma are both reported.
    static const QRegularExpression badComma(QStringLiteral(" ,|,(?! )"));
    static const QRegularExpression spacedParen(QStringLiteral(" \\("));
    // The lookbehind also succeeds at the very start of the text and the lookahead at its end, so
    // an arrow must stand between two spaces and cannot open or close a text.
    static const QRegularExpression badArrow(QStringLiteral("(?<! )→|→(?! )"));
    int fullStops = 0, questions = 0;
    for (int i = 0; i < ko.size(); ++i) {
        const CatalogueEntry &e = ko.at(i);
        const QString key = e.key.toString();
        // Functions are examined as patterns with their placeholders in place, so the result does
        // not depend on sample arguments. The braces and digits of {0} fall within the allowed
        // ASCII range.
        const QString text = e.isFunction() ? patternOf(e) : e.text.toString();
        SCOPED_TRACE(key.toStdString() + ": " + text.toStdString());
        for (QChar c : text) {
            // Printable ASCII ends at 0x7E. Full-width punctuation, the middle dot and Chinese
            // characters fall outside the set and are reported with their code point in
            // hexadecimal.
            const bool allowed = isHangul(c) || (c.unicode() >= 0x20 && c.unicode() < 0x7F) || c == u'\n' ||
                                 c == QChar(0x201C) || c == QChar(0x201D) || c == QChar(0x2026) || c == QChar(0x2192);
            EXPECT_TRUE(allowed) << "character U+" << std::hex << int(c.unicode());
        }
        EXPECT_FALSE(text.contains(u'!'));
        EXPECT_FALSE(text.contains(u'"'));
        // Three typed dots would escape the ellipsis checks below, which look only for U+2026.
        EXPECT_FALSE(text.contains(QStringLiteral("...")));
        EXPECT_FALSE(text.contains(QStringLiteral("  ")));
        EXPECT_FALSE(text.startsWith(u' '));
        EXPECT_EQ(text.contains(QChar(0x201C)) || text.contains(QChar(0x201D)), curly.contains(key));
        EXPECT_EQ(text.contains(u'\''), apostrophes.contains(key));
        EXPECT_EQ(text.contains(QChar(0x2192)), arrows.contains(key));
        EXPECT_FALSE(badArrow.match(text).hasMatch());
        EXPECT_FALSE(badColon.match(text).hasMatch());
        if (!ruleExamples.contains(key)) {
            EXPECT_FALSE(badComma.match(text).hasMatch());
        }
        // In these two patterns the parenthesis follows an inserted name, as in "{0} (안전 모드)", and
        // keeps its space. Elsewhere it is attached to the preceding word, as in "거부했습니다(HTTP
        // {0})".
        if (key != "safeModeAppTitle" && key != "proxiesProfileLabel") {
            EXPECT_FALSE(spacedParen.match(text).hasMatch());
        }
        // Only the spaced slash is restricted; an unspaced one, as in "시작/중지", passes for any key.
        EXPECT_EQ(text.contains(QStringLiteral(" / ")), key == "profileLeftOfTotal");
        EXPECT_EQ(text.contains(QStringLiteral(" > ")), key == "locationPermissionGuide");
        const bool progress = kProgressTexts.contains(key);
        EXPECT_EQ(text.endsWith(QChar(0x2026)), progress);
        // Together with the previous check this fixes the position: a progress text has its one
        // ellipsis at the end, and another text has none, not even in the middle.
        EXPECT_EQ(text.count(QChar(0x2026)), progress ? 1 : 0);
        const int breaks = text.count(u'\n');
        if (key == "disclaimerResponsibilityContent" || key == "disclaimerSoftwareContent") {
            // Two breaks that also form one "\n\n" must be adjacent, so these texts are two
            // paragraphs separated by one empty line.
            EXPECT_EQ(breaks, 2);
            EXPECT_EQ(text.count(QStringLiteral("\n\n")), 1);
        } else {
            EXPECT_EQ(breaks, key == "locationPermissionGuide" ? 4 : 0);
        }
        // The rest compares with the English wording, which is done for fixed texts only. Final
        // punctuation of message functions is therefore not compared here.
        if (e.isFunction())
            continue;
        EXPECT_GE(text.size(), 1);
        // QString counts UTF-16 units, and a precomposed Hangul syllable takes one, so the limit
        // is 200 characters as a reader would count them.
        EXPECT_LE(text.size(), 200);
        // The text of connectivity is "연결 상태: ", whose final space is part of the message.
        // Trimming it breaks this check and the case in CountsAndArgumentsInContext.
        EXPECT_EQ(text.endsWith(u' '), key == "connectivity");
        const QString english = en.at(i).text.toString();
        const bool sentence = english.endsWith(u'.');
        EXPECT_EQ(text.endsWith(u'.'), sentence);
        EXPECT_EQ(text.endsWith(u'?'), english.endsWith(u'?'));
        // The comparison yields 0 or 1, so the sums count texts, not sentences: a text with three
        // sentences adds one.
        fullStops += text.endsWith(u'.');
        questions += text.endsWith(u'?');
    }
    // Since each ending must agree with the English one, these totals also hold for the fixed
    // texts of the English catalogue and change when a full stop is added or dropped there.
    EXPECT_EQ(fullStops, 110);
    EXPECT_EQ(questions, 16);
}

// The formal polite register: a sentence closed by a full stop or a question
// mark ends in -니다, -세요 or a polite question (-시겠습니까?, or -까요? in
// the two given keys).
TEST_F(KoreanCatalogueTest, FormalPoliteRegister) {
    const l10n::MessageLookup &ko = catalogue("ko");
    // A stop counts only after a Hangul syllable, a closing parenthesis or a closing brace, and
    // before white space or the end. The dots in "VeltrinCore.exe" and in the step number "1." are
    // thus passed over. Texts without closing punctuation, such as labels, yield no sentence and
    // are not tested.
    static const QRegularExpression sentenceEnd(QStringLiteral("(?<=[\\x{AC00}-\\x{D7A3})}])[.?](?=\\s|$)"));
    static const QRegularExpression bareArgument(QStringLiteral("^\\{\\d\\}$"));
    // The optional group lets a parenthesis follow the verb: "거부했습니다(오류 {0})" is accepted because
    // 니다 stands directly before it.
    static const QRegularExpression polite(QStringLiteral("(니다|세요|니까|까요)(\\([^)]*\\))?$"));
    int softQuestions = 0, sentences = 0;
    for (int i = 0; i < ko.size(); ++i) {
        const CatalogueEntry &e = ko.at(i);
        const QString key = e.key.toString();
        const QString text = e.isFunction() ? patternOf(e) : e.text.toString();
        qsizetype from = 0;
        for (const auto &m : sentenceEnd.globalMatch(text)) {
            // A sentence runs from the end of the previous match to this stop. Splitting it at ":
            // " separates the verb from a value listed after it.
            const QStringList clauses = text.mid(from, m.capturedStart() - from).split(QStringLiteral(": "));
            from = m.capturedEnd();
            QString last;
            // Walks back from the last clause to the first one that is not just a placeholder. "다음
            // 프록시가 삭제됩니다: {0}." splits into the statement and "{0}"; the placeholder is skipped
            // and the ending 니다 is tested on the statement.
            for (auto it = clauses.rbegin(); it != clauses.rend() && last.isEmpty(); ++it) {
                if (!bareArgument.match(it->trimmed()).hasMatch())
                    last = it->trimmed();
            }
            ++sentences;
            EXPECT_TRUE(polite.match(last).hasMatch()) << key.toStdString() << ": " << last.toStdString();
            // Narrower than the polite pattern, which would also accept a question in 세요 or in a
            // plain 습니까. A question must end in 시겠습니까 or be counted as one of the softer ones.
            if (m.captured(0) == u"?") {
                if (last.endsWith(u"까요"))
                    ++softQuestions;
                else
                    EXPECT_TRUE(last.endsWith(u"시겠습니까")) << key.toStdString();
            }
        }
    }
    // A lower bound to show that the pattern really finds sentences; if it stopped matching, the
    // loop would pass without testing anything.
    EXPECT_GT(sentences, 150);
    // With the total fixed at two and both keys checked below, no other text can use this ending.
    // A third one has to be added to the count on purpose.
    EXPECT_EQ(softQuestions, 2);
    EXPECT_TRUE(textOf(ko, "resetAppTip").endsWith("까요?"));
    EXPECT_TRUE(textOf(ko, "sendFromPhoneConfirmTitle").endsWith("까요?"));
}

// After an argument a particle stands in both forms, the form for a final
// consonant first; a counter word follows its number without a space; a
// particle after a fixed word is attached without one.
TEST_F(KoreanCatalogueTest, ParticlesAndCounters) {
    const l10n::MessageLookup &ko = catalogue("ko");
    // Whether an inserted word ends in a consonant is not known in advance, so a single form would
    // be wrong for some arguments. The lookahead spares "{0}을(를)", where a parenthesis follows the
    // particle, and reports "{0}을" alone.
    static const QRegularExpression singleParticle(QStringLiteral("\\{\\d\\}(을|를|은|는|이|가|와|과|으로|로)(?!\\()"));
    static const QRegularExpression bothForms(QStringLiteral("을\\(를\\)|은\\(는\\)|이\\(가\\)|\\(으\\)로"));
    static const QRegularExpression spacedCounter(QStringLiteral("\\{\\d\\} (개|건|초|분|시간|일|개월|년|자|행)"));
    // Looks for a particle standing as a word of its own after a Latin letter or a digit, as in
    // "VPN 을". It applies to fixed texts as well as patterns, so it runs before functions are
    // singled out.
    static const QRegularExpression detachedParticle(QStringLiteral("[A-Za-z0-9] (을|를|은|는|이|가)(?=[ .,]|$)"));
    int withBothForms = 0;
    for (int i = 0; i < ko.size(); ++i) {
        const CatalogueEntry &e = ko.at(i);
        const QString text = e.isFunction() ? patternOf(e) : e.text.toString();
        SCOPED_TRACE(e.key.toString().toStdString() + ": " + text.toStdString());
        EXPECT_FALSE(detachedParticle.match(text).hasMatch());
        if (!e.isFunction())
            continue;
        EXPECT_FALSE(singleParticle.match(text).hasMatch());
        EXPECT_FALSE(spacedCounter.match(text).hasMatch());
        // Counts patterns, not particles: customIssueDialerLoop holds three double forms and adds
        // one.
        withBothForms += bothForms.match(text).hasMatch();
    }
    EXPECT_EQ(withBothForms, 24);
    // Attached particles after Latin words, as the examples show.
    EXPECT_TRUE(textOf(ko, "accessControlAllowDesc").contains("VPN을"));
    // The particle follows the spoken ending of the Latin word. VPN is read with a final consonant
    // and takes 을, while WebDAV is read with a final vowel and takes 를.
    EXPECT_TRUE(textOf(ko, "pleaseBindWebDAV").contains("WebDAV를"));
}

// Protocol, network and configuration terms, platform and file names stay in
// Latin letters: each appears in the Korean text of a key at least as often
// as in the English one.
TEST_F(KoreanCatalogueTest, UntranslatedNamesStay) {
    const l10n::MessageLookup &en = catalogue("en");
    const l10n::MessageLookup &ko = catalogue("ko");
    // The names are counted key by key against the English text, so a term that English gains in a
    // message must also appear in the Korean one.
    expectNamesKept(en, ko, kLatinNames);
    const char *const ownNames[] = {"Smart App Control", "DIRECT"};
    // Terms checked for this catalogue in addition to kLatinNames, by the same count.
    expectNamesKept(en, ko, ownNames);
}

TEST_F(KoreanCatalogueTest, ApplicationRunsInKorean) {
    // The addresses are compared, so each spelling, whatever its case or separator and with or
    // without the region, has to lead to the one Korean catalogue and not to a copy with equal
    // texts.
    for (const char *name : {"ko", "ko_KR", "ko-KR", "KO", "ko_kr"})
        EXPECT_EQ(l10n::findGeneratedMessagesFor(QString::fromLatin1(name)), &catalogue("ko")) << name;
    const auto ui = l10n::loadInterfaceLocale(std::nullopt, {l10n::AppLocale("ko", QString("KR"))});
    // The region is dropped: ko with KR resolves to plain ko, the locale the catalogue is
    // registered under.
    EXPECT_EQ(ui.resolved, l10n::AppLocale("ko"));
    // Asserted because the pointer is dereferenced in the next lines.
    ASSERT_NE(ui.uiLocalizations, nullptr);
    EXPECT_EQ(ui.uiLocalizations->search(), "검색");
    EXPECT_EQ(ui.uiLocalizations->cancel(), "취소");
    // This test does not call AppLocalizations::load itself, so Korean must already be current
    // once loadInterfaceLocale has returned.
    const AppLocalizations &l = currentAppLocalizations();
    EXPECT_EQ(l.settings(), "설정");
    EXPECT_EQ(l.ko(), "한국어");
    // The label is written in the language of the interface, so Japanese appears under its Korean
    // name.
    EXPECT_EQ(l10n::localeLabel(l10n::AppLocale("ja")), "일본어");
    // The argument is itself a catalogue text. Both particle forms remain although "이름" ends in a
    // consonant, because the pattern is filled in without looking at the word.
    EXPECT_EQ(l.emptyTip(l.name()), "이름을(를) 입력하세요");

    l10n::LocalizationsObject object;
    EXPECT_EQ(object.localeName(), "ko");
    // The particle 의 has one form whatever sound precedes it, so this pattern needs no double form
    // after its argument.
    EXPECT_EQ(object.text("vpnPermissionNotGranted", {"Orbelith"}), "Orbelith의 VPN 연결을 허용하지 않았습니다");
    expectFacadeReadsEveryKey(object, catalogue("ko"), 2);
}

} // namespace
} // namespace veltrin::test::catalogue_ko
