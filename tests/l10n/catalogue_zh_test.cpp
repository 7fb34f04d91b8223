// The Simplified Chinese catalogue: the shape of English with one form for
// every count, the texts that must read exactly so, full-width punctuation
// and the spacing between Chinese and Latin script, the names that stay in
// Latin script, and the application running in Chinese.
#include "catalogue_checks.h"
#include "platform_locale_child.h"

#include "veltrin/l10n/localization_delegates.h"
#include "veltrin/l10n/localizations_object.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

namespace veltrin::test::catalogue_zh {
namespace {

using l10n::CatalogueEntry;
using l10n::PluralCategory;

// Goes by Unicode script, so Latin letters, digits, spaces and full-width marks such as "，" are
// not Han. The spacing tests depend on this: a name or an argument may touch full-width
// punctuation without counting as close to Chinese text.
bool isHan(QChar c) { return c.script() == QChar::Script_Han; }

// Full-width punctuation of running text.
const QString kFullWidth = QStringLiteral("，。：？；（）、！“”「」");

// The count entries that keep a plural slot; they give only "other".
const QSet<QString> kCountTextKeys{"customImportDroppedSubRules", "proxiesCount", "proxyGroupsCount", "rulesCount"};

// Message functions that read alike: the short relative times equal the
// long ones.
const QList<QStringList> kSharedFunctions = {
    {"daysAgo", "daysAgoShort"},     {"hoursAgo", "hoursAgoShort"}, {"minutesAgo", "minutesAgoShort"},
    {"monthsAgo", "monthsAgoShort"}, {"yearsAgo", "yearsAgoShort"},
};

// Patterns that write an argument close up to Chinese characters.
const QSet<QString> kCloseArgumentKeys{
    "customIssueInvalidFilter",
    "deleteMultipTip",
    "deleteTip",
    "details",
    "emptyTip",
    "existsTip",
    "maxLengthTip",
    "nullTip",
    "numberRangeTip",
    "numberTip",
    "singleValueTip",
    "urlTip",
};

// Each text is compared whole. Long ones are split into adjacent literals, which the language
// joins with nothing between them, so a space at a split has to be written inside one of the
// pieces. Several keys here read alike, such as settings and tools; changing one of them also
// means changing its group in kSharedTexts.
constexpr KeyText kExactTexts[] = {
    {"about", "关于"},
    {"actionDelayTest", "测试全部延迟"},
    {"actionDirectMode", "直连模式"},
    {"actionGlobalMode", "全局模式"},
    {"actionProxy", "系统代理"},
    {"actionRuleMode", "规则模式"},
    {"actionStart", "启动/停止"},
    {"actionTun", "虚拟网卡"},
    {"actionView", "显示/隐藏"},
    {"addProfile", "添加配置"},
    {"backup", "备份"},
    {"connections", "连接"},
    {"connection", "连接"},
    {"delayTest", "延迟测试"},
    {"global", "全局"},
    {"direct", "直连"},
    {"hotkeyManagement", "快捷键管理"},
    {"logs", "日志"},
    {"mode", "模式"},
    {"profile", "配置"},
    {"profiles", "配置"},
    {"proxies", "代理"},
    {"proxyGroup", "策略组"},
    {"request", "请求"},
    {"requests", "请求"},
    {"resources", "资源"},
    {"restore", "恢复"},
    {"rule", "规则"},
    {"rules", "规则"},
    {"port", "端口"},
    {"ports", "端口"},
    {"filter", "筛选"},
    {"filters", "筛选"},
    {"settings", "设置"},
    {"systemProxy", "系统代理"},
    {"theme", "主题"},
    {"tools", "设置"},
    {"tun", "虚拟网卡"},
    {"update", "更新"},
    {"core", "内核"},
    {"custom", "自定义"},
    {"customProfile", "自定义"},
    {"interfaceNameModeCustom", "自定义"},
    {"profileTypeCustom", "自定义"},
    {"en", "英语"},
    {"es", "西班牙语"},
    {"fr", "法语"},
    {"ja", "日语"},
    {"ko", "韩语"},
    {"ru", "俄语"},
    {"zhCN", "中文简体"},
    {"beta", "Beta"},
    {"fakeipTtl", "Fake-IP TTL"},
    {"geoResources", "Geo"},
    {"ipAsn", "ASN"},
    {"ipFlagTor", "Tor"},
    {"ipFlagVpn", "VPN"},
    {"matchTarget", "MATCH-TARGET"},
    {"preChannelTipTitle", "Orbelith Pre"},
    {"url", "URL"},
    {"coreBlockedBySmartAppControlTip",
     "Windows 智能应用控制拦截了未签名的 VeltrinCore.exe。请打开 Windows 安全中心 → 应用和浏览器控制 → "
     "智能应用控制设置，选择「关闭」后重新启动 Orbelith。智能应用控制关闭后无法再开启，除非重装 Windows。"},
    {"disclaimerDesc", "Orbelith 是基于 Mihomo 内核的免费开源客户端。下面简要说明它做什么、不做什么。点击“我同意”"
                       "即表示接受这些条款。"},
    {"helperCorruptTip", "Helper 服务不可用，无法启用 TUN 模式，请重新安装 Orbelith。"},
    {"initFailedTip", "Orbelith 启动时出错，无法继续运行。可以复制错误详情用于反馈；如果问题反复出现，清除数据后通常"
                      "可以重新启动。"},
    {"preChannelTip", "此预发布版是独立的应用，无法读取 Orbelith 的配置。要迁移配置，请在 Orbelith 的“备份与恢复”中"
                      "创建备份并在此处恢复，或通过链接重新添加订阅。"},
    {"sendFromPhonePageTitle", "把链接发送到 Orbelith"},
    {"sendFromPhonePermissionDenied",
     "从手机接收链接需要「附近的设备」权限，Orbelith 才能访问局域网。请在应用设置中开启。"},
    {"shareQrcodeTip", "在另一台设备上用 Orbelith 扫码即可导入此配置。"},
    {"stableImportTip", "Orbelith Pre 暂时无法读取 Orbelith 的配置和设置。如果 Orbelith 正在运行，请退出后重试。"},
    {"stableImportTitle", "迁移 Orbelith 的配置"},
    {"connecting", "连接中…"},
    {"loading", "加载中…"},
    {"agree", "我同意"},
    {"backupAndRestore", "备份与恢复"},
};

// Groups of fixed texts that read alike; every other fixed text is unique.
const QList<QStringList> kSharedTexts = {
    {"actionProxy", "systemProxy"},
    {"actionTun", "tun"},
    {"autoUpdateInterval", "resourceUpdateInterval"},
    {"close", "turnOff"},
    {"connection", "connections"},
    {"custom", "customProfile", "interfaceNameModeCustom", "profileTypeCustom"},
    {"destination", "target"},
    {"download", "goDownload"},
    {"file", "profileTypeFile"},
    {"filter", "filters"},
    {"fontSize", "size"},
    {"iconStyleHidden", "updateHide"},
    {"initiatorShort", "ipQualitySources", "source"},
    {"ipFlagProxy", "proxies"},
    {"key", "secretKey"},
    {"outboundExit", "proxyChainExit"},
    {"port", "ports"},
    {"profile", "profiles"},
    {"protocol", "sniffProtocols"},
    {"request", "requests"},
    {"retry", "stableImportRetry"},
    {"rule", "rules"},
    {"settings", "tools"},
};

// Names and technical words in Latin script, as often in each Chinese text
// as in the English one.
const char *const kKeptNames[] = {
    "Orbelith",     "VeltrinCore.exe",
    "AppLocker",    "GitHub",
    "Mihomo",       "DNS",
    "VPN",          "HWID",
    "WebDAV",       "SSID",
    "Fake-IP",      "SUB-RULE",
    "SUB_RULE",     "MATCH",
    "YAML",         "HTTP",
    "URL",          "Android",
    "Linux",        "ipinfo.io",
    "IPv4",         "IPv6",
    "NTP",          "UDP",
    "TCP",          "ICMP",
    "CIDR",         "QUIC",
    "TLS",          "Wi-Fi",
    "gvisor",       "any:53",
    "0.0.0.0:1053", "8000-9000",
    "DIRECT",       "Windows",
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

using ChineseCatalogueTest = L10nTest;

// The keys of English in its order and the kind and arguments of each
// entry; only the four count-text entries keep a plural slot, with one form.
TEST_F(ChineseCatalogueTest, HasTheShapeOfEnglish) {
    const l10n::MessageLookup &en = catalogue("en");
    const l10n::MessageLookup &zh = catalogue("zh_CN");
    EXPECT_EQ(&zh, l10n::findExact(QStringLiteral("zh_CN"))); // made once, shared
    EXPECT_EQ(zh.localeName(), "zh_CN");
    // Equal key lists are required before the loop, because it pairs the two catalogues by index
    // and would otherwise compare unrelated entries.
    ASSERT_EQ(zh.keys(), en.keys());
    ASSERT_EQ(zh.size(), 1043);
    int fixed = 0, functions = 0, byArgs[4] = {}, englishCounts = 0;
    QStringList plurals;
    for (int i = 0; i < zh.size(); ++i) {
        const CatalogueEntry &z = zh.at(i);
        const CatalogueEntry &e = en.at(i);
        const QString key = z.key.toString();
        SCOPED_TRACE(key.toStdString());
        // The argument count must match entry by entry, since one accessor passes the same
        // arguments whichever catalogue is installed.
        ASSERT_EQ(z.argCount, e.argCount);
        if (!z.isFunction()) {
            ++fixed;
            continue;
        }
        ++functions;
        // The clamp keeps the index inside the four slots; an entry with more than three arguments
        // would be counted in the last one and upset the total of 1 expected there.
        ++byArgs[std::min<int>(z.argCount, 3)];
        // Counts the functions that choose a form in English, whatever the Chinese entry does.
        // There are 24 of them and 4 keep the slot in Chinese, so the other 20 have become plain
        // patterns.
        if (e.pluralArg >= 0)
            ++englishCounts;
        if (z.pluralArg < 0)
            continue;
        plurals.append(key);
        EXPECT_EQ(z.pluralArg, e.pluralArg);
        // The mask has one bit for each plural category. Equality with the single bit of "other"
        // means that no further form is present, not merely that "other" exists.
        EXPECT_EQ(z.formMask, 1u << int(PluralCategory::other));
        // The main text is the marker alone, so the whole sentence sits in the "other" form and
        // has to be edited there.
        EXPECT_EQ(z.text, u"{plural}");
    }
    EXPECT_EQ(fixed, 945);
    EXPECT_EQ(functions, 98);
    EXPECT_EQ(englishCounts, 24);
    EXPECT_EQ(byArgs[1], 84);
    EXPECT_EQ(byArgs[2], 13);
    EXPECT_EQ(byArgs[3], 1);
    // A QSet iterates in no fixed order while plurals follows the catalogue, so both sides go
    // through listed() before they are compared.
    EXPECT_EQ(listed(plurals), listed(QStringList(kCountTextKeys.begin(), kCountTextKeys.end())));
}

// No fixed text holds a placeholder; each function shows every argument,
// except that the count-text entries show the caller's text, never the count.
TEST_F(ChineseCatalogueTest, PlaceholdersFollowTheArguments) {
    const l10n::MessageLookup &zh = catalogue("zh_CN");
    static const QRegularExpression anyPlaceholder(QStringLiteral("\\{(\\d+|plural)\\}"));
    for (int i = 0; i < zh.size(); ++i) {
        const CatalogueEntry &z = zh.at(i);
        const QString key = z.key.toString();
        SCOPED_TRACE(key.toStdString());
        if (!z.isFunction()) {
            // A fixed text takes no arguments, so a placeholder left in it would reach the user as
            // written, braces included.
            EXPECT_FALSE(anyPlaceholder.match(z.text.toString()).hasMatch());
            continue;
        }
        QSet<int> used = placeholdersOf(z);
        // An index at or above argCount would point to an argument that callers do not pass.
        for (int index : used)
            EXPECT_LT(index, z.argCount);
        // The count of these entries is passed only to choose a form. For rulesCount, with two
        // arguments, the texts use {1}; adding 0 gives {0, 1}, whose size equals argCount.
        // Checking that 0 is missing comes first, as the insert would hide it.
        if (kCountTextKeys.contains(key)) {
            EXPECT_FALSE(used.contains(0)) << "the count itself is never shown";
            used.insert(0);
        }
        EXPECT_EQ(used.size(), z.argCount);
    }
}

// Every message function, with sample arguments, reads exactly so.
TEST_F(ChineseCatalogueTest, MessageFunctionsReadExactly) {
    const l10n::MessageLookup &zh = catalogue("zh_CN");
    // Rows with 1, 3 and 5 show that the wording stays the same for different counts. For the
    // count-text entries the row with 12 and "x" tells the two arguments apart: "x 条规则" can come
    // only from the second one, whereas {3, "3"} would read the same either way.
    const CallText cases[] = {
        {"accessControlSelectedCount", {1}, "已选 1"},
        {"accessControlSelectedCount", {3}, "已选 3"},
        {"accessControlSelectedCount", {5}, "已选 5"},
        {"addedToLocalProxies", {"A"}, "已将 A 添加到本地代理"},
        {"alreadyInLocalProxies", {"A"}, "本地代理中已有 A"},
        {"batchPreviewTip", {12, 3}, "将添加 12 项，跳过 3 项已存在"},
        {"clearDataFailed", {"A"}, "清除数据失败：A"},
        {"coreBlockedByPolicyTip",
         {12},
         "Windows 拒绝运行 VeltrinCore.exe（错误 12）。智能应用控制、AppLocker "
         "等应用控制策略会拦截未签名程序，请在该策略中放行 Orbelith 或关闭策略后重试。"},
        {"crashDetectedTip",
         {"A"},
         "应用连续两次未能完成启动。为打断崩溃循环，已取消选中配置 A，并跳过本次自动配置，你可以随时重新选中它。"},
        {"customImportDroppedSubRules", {1, "1"}, "自定义配置不支持子规则，已丢弃 1 条 SUB-RULE 规则"},
        {"customImportDroppedSubRules", {3, "3"}, "自定义配置不支持子规则，已丢弃 3 条 SUB-RULE 规则"},
        {"customImportDroppedSubRules", {12, "x"}, "自定义配置不支持子规则，已丢弃 x 条 SUB-RULE 规则"},
        {"customIssueCoreRejected", {"A"}, "内核无法解析该代理：A"},
        {"customIssueDialerLoop", {"A", "B"}, "A 经 B 拨号，而 B 又会回到 A，形成环路"},
        {"customIssueDuplicateName", {"A"}, "名称 A 已被其他代理或策略组使用"},
        {"customIssueGroupLoop", {"A"}, "策略组之间存在循环引用：A"},
        {"customIssueInvalidEmptyFallback", {"A"}, "空组兜底只能是代理，A 不存在或是策略组"},
        {"customIssueInvalidFilter", {"A", "B"}, "A不是有效的正则：B"},
        {"customIssueMissingDialer", {"A"}, "拨号代理 A 不存在"},
        {"customIssueMissingProviders", {"A"}, "以下代理集不存在：A"},
        {"customIssueMissingProxies", {"A"}, "以下代理或策略不存在：A"},
        {"customIssueReservedName", {"A"}, "A 是内置策略名，不能在此使用"},
        {"customIssuesSummary", {12}, "12 项存在问题，应用配置可能失败"},
        {"daysAgo", {1}, "1 天前"},
        {"daysAgo", {3}, "3 天前"},
        {"daysAgo", {5}, "5 天前"},
        {"daysAgoShort", {1}, "1 天前"},
        {"daysAgoShort", {3}, "3 天前"},
        {"daysAgoShort", {5}, "5 天前"},
        {"deleteMultipTip", {"A"}, "确定删除选中的A吗？"},
        {"deleteTip", {"A"}, "确定删除当前A吗？"},
        {"details", {"A"}, "A详情"},
        {"dialerProxyLoopStopped", {"A"}, "经 A 拨号会绕回使用它的代理，连接已中止"},
        {"emptyTip", {"A"}, "A不能为空"},
        {"existsTip", {"A"}, "A当前已存在"},
        {"externalControllerDesc", {"A"}, "外部控制器开启后，可通过 A 控制内核。"},
        {"failedCount", {12}, "12 项失败"},
        {"failedItem", {"A", "B"}, "A：B"},
        {"geoSkipped", {"A"}, "A 已是最新版本"},
        {"geoUpdated", {"A"}, "A 已更新"},
        {"groupCount", {1}, "1 个"},
        {"groupCount", {3}, "3 个"},
        {"groupCount", {5}, "5 个"},
        {"groupTimeoutCount", {12}, "12 超时"},
        {"hotkeyConflictWith", {"A"}, "已被“A”使用，保存后将移到这里"},
        {"hotkeyNeedsModifier", {"A"}, "至少包含 A 中的一个"},
        {"hoursAgo", {1}, "1 小时前"},
        {"hoursAgo", {3}, "3 小时前"},
        {"hoursAgo", {5}, "5 小时前"},
        {"hoursAgoShort", {1}, "1 小时前"},
        {"hoursAgoShort", {3}, "3 小时前"},
        {"hoursAgoShort", {5}, "5 小时前"},
        {"invalidPolicy", {"A"}, "A 是一个无效的策略"},
        {"invalidProxy", {"A"}, "A 是一个无效的代理"},
        {"invalidProxyProvider", {"A"}, "A 是一个无效的代理集"},
        {"invalidRuleSet", {"A"}, "A 不是有效的规则集"},
        {"invalidSubRule", {"A"}, "A 是一个无效的SUB_RULE"},
        {"itemsCount", {1}, "1 项"},
        {"itemsCount", {3}, "3 项"},
        {"itemsCount", {5}, "5 项"},
        {"lineIssueTip", {"A", "B"}, "第 A 行：B"},
        {"maxLengthTip", {"A", 3}, "A最多3个字符"},
        {"memoryReleasedSize", {"A"}, "已释放 A"},
        {"minutesAgo", {1}, "1 分钟前"},
        {"minutesAgo", {3}, "3 分钟前"},
        {"minutesAgo", {5}, "5 分钟前"},
        {"minutesAgoShort", {1}, "1 分钟前"},
        {"minutesAgoShort", {3}, "3 分钟前"},
        {"minutesAgoShort", {5}, "5 分钟前"},
        {"monthsAgo", {1}, "1 个月前"},
        {"monthsAgo", {3}, "3 个月前"},
        {"monthsAgo", {5}, "5 个月前"},
        {"monthsAgoShort", {1}, "1 个月前"},
        {"monthsAgoShort", {3}, "3 个月前"},
        {"monthsAgoShort", {5}, "5 个月前"},
        {"networkAccessDeniedError", {12}, "服务器拒绝访问（HTTP 12），链接可能已过期或凭据有误"},
        {"networkBadResponseError", {12}, "服务器拒绝了请求（HTTP 12）"},
        {"networkNotFoundError", {12}, "该地址下没有内容（HTTP 12），请确认链接是否正确"},
        {"networkRequestFailed", {"A"}, "网络请求失败：A"},
        {"networkServerError", {12}, "服务器出现问题（HTTP 12），请稍后再试"},
        {"nullTip", {"A"}, "暂无A"},
        {"numberRangeTip", {"A", "B", "C"}, "A必须在 B 到 C 之间"},
        {"numberTip", {"A"}, "A必须为数字"},
        {"portTip", {"A"}, "A 必须在 1024 到 49151 之间"},
        {"portValue", {"A"}, "端口 A"},
        {"profileAddedTip", {"A"}, "已添加配置 A"},
        {"profileDaysFigure", {1}, "1 天"},
        {"profileDaysFigure", {3}, "3 天"},
        {"profileDaysFigure", {5}, "5 天"},
        {"profileHoursFigure", {1}, "1 小时"},
        {"profileHoursFigure", {3}, "3 小时"},
        {"profileHoursFigure", {5}, "5 小时"},
        {"profileLeftOfTotal", {"A"}, "剩余 / A"},
        {"profileMinutesFigure", {1}, "1 分钟"},
        {"profileMinutesFigure", {3}, "3 分钟"},
        {"profileMinutesFigure", {5}, "5 分钟"},
        {"profileUntil", {"A"}, "至 A"},
        {"providerInUse", {"A", "B"}, "A 仍被 B 使用，删除后这些配置会异常。确定删除吗？"},
        {"proxiesCount", {1, "1"}, "1 个代理"},
        {"proxiesCount", {3, "3"}, "3 个代理"},
        {"proxiesCount", {12, "x"}, "x 个代理"},
        {"proxiesProfileLabel", {"A", 3}, "A 等 3 个代理"},
        {"proxiesRemovedTip",
         {"A"},
         "以下代理将被删除：A。改了名字的行按新代理处理，自定义配置中对被删除代理的引用会标为缺失。确定应用吗？"},
        {"proxiesReplacedTip",
         {"A", "B"},
         "以下代理将被删除：A。以下代理将新增：B。改了名字的行按新代理处理，自定义配置中对被删除代理的引用会标为缺失。"
         "确定应用吗？"},
        {"proxyChainIsMatchTarget", {"A"}, "A 是 MATCH 目标。请先选择其他目标，再关闭或删除它"},
        {"proxyChainIsRuleTarget", {"A"}, "A 是已添加规则的目标。请先修改这些规则的目标，再关闭或删除它"},
        {"proxyChainMissingHop", {"A"}, "此配置中没有 A"},
        {"proxyChainNameTaken", {"A"}, "名称 A 在此配置中已被使用"},
        {"proxyChainProviderHop", {"A"}, "A 的节点来自代理提供者，代理链暂不支持"},
        {"proxyChainUnchainableHop", {"A"}, "A 中有无法经由其他节点连接的代理，例如 direct"},
        {"proxyChainUnreadableFilter", {"A"}, "A 的过滤器使用了本应用暂不支持的语法"},
        {"proxyGroupInUse",
         {"A"},
         "A 仍被当前配置的规则、策略组、拨号代理、DNS 或 NTP 引用，删除后这些引用会失效。确定删除吗？"},
        {"proxyGroupsCount", {1, "1"}, "1 个策略组"},
        {"proxyGroupsCount", {3, "3"}, "3 个策略组"},
        {"proxyGroupsCount", {12, "x"}, "x 个策略组"},
        {"rulesCount", {1, "1"}, "1 条规则"},
        {"rulesCount", {3, "3"}, "3 条规则"},
        {"rulesCount", {12, "x"}, "x 条规则"},
        {"safeModeAppTitle", {"A"}, "A（安全模式）"},
        {"secondsCount", {1}, "1 秒"},
        {"secondsCount", {3}, "3 秒"},
        {"secondsCount", {5}, "5 秒"},
        {"sectionsInEffect", {12}, "12 项生效"},
        {"serviceAbnormalCount", {1}, "1 项异常"},
        {"serviceAbnormalCount", {3}, "3 项异常"},
        {"serviceAbnormalCount", {5}, "5 项异常"},
        {"settingsCount", {1}, "1 项设置"},
        {"settingsCount", {3}, "3 项设置"},
        {"settingsCount", {5}, "5 项设置"},
        {"shareLinkUnreadable", {"A"}, "无法从 A 中读取代理"},
        {"singleValueTip", {"A"}, "A只能是一项"},
        {"subscriptionExpiresInDays", {1}, "您的订阅将在 1 天后到期"},
        {"subscriptionExpiresInDays", {3}, "您的订阅将在 3 天后到期"},
        {"subscriptionExpiresInDays", {5}, "您的订阅将在 5 天后到期"},
        {"trafficPeak", {"A"}, "峰值 A"},
        {"trafficTotal", {"A"}, "累计 A"},
        {"transportHeaders", {"A"}, "A 请求头"},
        {"urlTip", {"A"}, "A必须为URL"},
        {"vpnPermissionNotGranted", {"A"}, "你没有允许 A 建立 VPN 连接"},
        {"yearsAgo", {1}, "1 年前"},
        {"yearsAgo", {3}, "3 年前"},
        {"yearsAgo", {5}, "5 年前"},
        {"yearsAgoShort", {1}, "1 年前"},
        {"yearsAgoShort", {3}, "3 年前"},
        {"yearsAgoShort", {5}, "5 年前"},
        {"locationPermissionGuide",
         {"Orbelith"},
         "1. 打开 系统设置 > 隐私与安全性\n2. 选择 定位服务\n3. 在右侧列表中找到并勾选 Orbelith\n\n"
         "完成设置后，返回应用即可正常使用。感谢您的配合。"},
    };
    // Collects the different keys that the table calls, so several rows for one key count once.
    // The total equals the number of message functions, which means that a new function needs a
    // row here before the test passes again.
    QSet<QString> covered;
    expectCallsRead(zh, QStringLiteral("zh_CN"), cases, covered);
    EXPECT_EQ(covered.size(), 98);
}

// 98 message functions, 93 different ones: the short relative times read as
// the long ones.
TEST_F(ChineseCatalogueTest, ShortRelativeTimesEqualTheLongOnes) {
    const l10n::MessageLookup &zh = catalogue("zh_CN");
    QMap<QString, QStringList> byPattern;
    for (int i = 0; i < zh.size(); ++i) {
        const CatalogueEntry &z = zh.at(i);
        // Functions are grouped by their pattern, not by formatted output, so the result does not
        // depend on any sample argument.
        if (z.isFunction())
            byPattern[joined(z, false)].append(z.key.toString());
    }
    // Five pairs share a pattern, and each pair takes one away from the 98 functions: 98 - 5 = 93.
    EXPECT_EQ(byPattern.size(), 93);
    QList<QStringList> shared;
    for (const QStringList &keys : byPattern) {
        if (keys.size() > 1)
            shared.append(keys);
    }
    // QMap hands the groups over in the order of their patterns, so months, written with 个
    // (U+4E2A), comes before days, written with 天 (U+5929), while kSharedFunctions begins with
    // days. The comparison therefore relies on listed() to bring both sides into one order.
    EXPECT_EQ(listed(shared), listed(kSharedFunctions));
}

// Counts pick no form: one text for every count; the count-text entries
// show the caller's text.
TEST_F(ChineseCatalogueTest, OneTextForEveryCount) {
    // The load must come before currentAppLocalizations() below, so that the accessors read
    // Chinese.
    AppLocalizations::load(l10n::AppLocale("zh", QStringLiteral("CN")));
    const AppLocalizations &l = currentAppLocalizations();
    // These counts include 1, which takes a singular in English, and 0, 2 and 5, which do not. The
    // text around the number must be the same for each of them.
    for (int count : {0, 1, 2, 5}) {
        const QString n = QString::number(count);
        EXPECT_EQ(l.rulesCount(count, n), n + QString::fromUtf8(" 条规则"));
        EXPECT_EQ(l.secondsCount(count), n + QString::fromUtf8(" 秒"));
        EXPECT_EQ(l.itemsCount(count), n + QString::fromUtf8(" 项"));
        EXPECT_EQ(l.daysAgo(count), l.daysAgoShort(count));
        EXPECT_EQ(l.subscriptionExpiresInDays(count), QString::fromUtf8("您的订阅将在 %1 天后到期").arg(count));
    }
    // portTip keeps a space after its label ("端口 必须在") and numberRangeTip has none ("端口必须在"). Both
    // are intended: only numberRangeTip is listed in kCloseArgumentKeys. The row with 1.5 hours
    // shows that a fraction is kept and not rounded.
    const ActualText cases[] = {
        {l.rulesCount(3, QStringLiteral("x")), "x 条规则"},
        {l.proxiesCount(1, QStringLiteral("1")), "1 个代理"},
        {l.proxyGroupsCount(1, QStringLiteral("1")), "1 个策略组"},
        {l.customImportDroppedSubRules(1, QStringLiteral("1")), "自定义配置不支持子规则，已丢弃 1 条 SUB-RULE 规则"},
        {l.daysAgo(1), "1 天前"},
        {l.daysAgoShort(1), "1 天前"},
        {l.yearsAgo(3), "3 年前"},
        {l.yearsAgoShort(3), "3 年前"},
        {l.hoursAgo(1.5), "1.5 小时前"},
        {l.secondsCount(1), "1 秒"},
        {l.customIssueDialerLoop(QStringLiteral("A"), QStringLiteral("B")), "A 经 B 拨号，而 B 又会回到 A，形成环路"},
        {l.maxLengthTip(QString::fromUtf8("名称"), 20), "名称最多20个字符"},
        {l.numberRangeTip(QString::fromUtf8("端口"), QStringLiteral("1"), QStringLiteral("100")),
         "端口必须在 1 到 100 之间"},
        {l.failedItem(QStringLiteral("A"), QStringLiteral("B")), "A：B"},
        {l.safeModeAppTitle(QStringLiteral("Orbelith")), "Orbelith（安全模式）"},
        {l.portTip(QString::fromUtf8("端口")), "端口 必须在 1024 到 49151 之间"},
    };
    expectActualTexts(cases);
    // Three Chinese characters and one ellipsis character make 4; an ellipsis written as three
    // full stops would make 6.
    EXPECT_EQ(l.loading().size(), 4);
    l10n::LocalizationsObject object;
    const QString guide = object.text("locationPermissionGuide", {"Orbelith"});
    // Four line breaks give five pieces: three numbered steps at 0 to 2, the blank line at 3 and
    // the closing paragraph at 4.
    EXPECT_EQ(guide.split(u'\n').size(), 5);
    EXPECT_TRUE(guide.split(u'\n')[3].isEmpty());
    EXPECT_TRUE(guide.endsWith(QString::fromUtf8("感谢您的配合。")));
    for (int count : {0, 1, 7})
        EXPECT_EQ(object.text("accessControlSelectedCount", {count}), QString::fromUtf8("已选 %1").arg(count));
}

TEST_F(ChineseCatalogueTest, FixedTextsReadExactly) {
    const l10n::MessageLookup &zh = catalogue("zh_CN");
    expectFixedTexts(zh, kExactTexts);
    // The outside IP-information service follows the fixed beginning.
    const QString detection = zh.find(u"detectionTip")->text.toString();
    // This text is pinned only at its two ends, so the words between them can change without
    // touching the test.
    EXPECT_TRUE(detection.startsWith(QString::fromUtf8("使用第三方 API："))) << detection.toStdString();
    EXPECT_TRUE(detection.endsWith(QStringLiteral("ipinfo.io")));
}

// 944 fixed texts, 918 different ones: only the listed groups share a text.
// Texts run from 1 to 126 characters, with no white space at either end.
TEST_F(ChineseCatalogueTest, SharedTextsAndLengths) {
    const l10n::MessageLookup &zh = catalogue("zh_CN");
    // Maps each text to its keys in catalogue order, so a text with more than one key is a shared
    // group.
    QMap<QString, QStringList> byText;
    int longest = 0;
    QStringList longestKeys;
    for (int i = 0; i < zh.size(); ++i) {
        const CatalogueEntry &e = zh.at(i);
        if (e.isFunction())
            continue;
        const QString key = e.key.toString();
        byText[e.text.toString()].append(key);
        // Stops on an empty text, because front() and back() below need at least one character.
        ASSERT_GE(e.text.size(), 1) << key.toStdString();
        // A longer text discards the keys gathered so far, and the equality check further down
        // then adds the new key. Lengths of 5, 9 and 9 leave the second and third keys, so a tie
        // for the longest text would show up in the list.
        if (e.text.size() > longest)
            longestKeys.clear(), longest = int(e.text.size());
        if (e.text.size() == longest)
            longestKeys.append(key);
        EXPECT_FALSE(e.text.front().isSpace() || e.text.back().isSpace()) << key.toStdString();
    }
    // The 23 groups in kSharedTexts hold 49 keys, which is 26 more keys than texts, and 945 - 26 =
    // 919. Adding a key to a group leaves this number alone but changes the count of fixed
    // entries.
    EXPECT_EQ(byText.size(), 919);
    EXPECT_EQ(listed(sharedGroups(byText)), listed(kSharedTexts));
    // The length is in UTF-16 units, as size() gives it. Rewording the longest text means changing
    // this number as well as the text in kExactTexts.
    EXPECT_EQ(longest, 126);
    EXPECT_EQ(listed(longestKeys), "coreBlockedBySmartAppControlTip");
}

// Chinese everywhere but in nine texts, which read as in English.
TEST_F(ChineseCatalogueTest, LatinTextsOnlyWhereGiven) {
    const l10n::MessageLookup &en = catalogue("en");
    const l10n::MessageLookup &zh = catalogue("zh_CN");
    QStringList withoutHan, asEnglish;
    for (int i = 0; i < zh.size(); ++i) {
        const CatalogueEntry &e = zh.at(i);
        if (e.isFunction())
            continue;
        // One Chinese character is enough to keep a text off this list, so names in Latin script
        // within a Chinese sentence do no harm.
        if (std::none_of(e.text.begin(), e.text.end(), isHan))
            withoutHan.append(e.key.toString());
        // Both catalogues have their keys in the same order, so the same index gives the English
        // text of the same key.
        if (e.text == en.at(i).text)
            asEnglish.append(e.key.toString());
    }
    const char *nine =
        "beta, fakeipTtl, geoResources, ipAsn, ipFlagTor, ipFlagVpn, matchTarget, preChannelTipTitle, url";
    // The two lists are gathered by different rules and must still agree. A Latin text that
    // differs from the English one would appear only in withoutHan, and so fail the second check.
    EXPECT_EQ(listed(asEnglish), nine);
    EXPECT_EQ(listed(withoutHan), nine);
}

// Paragraphs only in the two disclaimer texts and the location guide.
TEST_F(ChineseCatalogueTest, LineBreaks) {
    const l10n::MessageLookup &zh = catalogue("zh_CN");
    const QSet<QString> paragraphs{"disclaimerSoftwareContent", "disclaimerResponsibilityContent"};
    for (int i = 0; i < zh.size(); ++i) {
        const CatalogueEntry &e = zh.at(i);
        const QString key = e.key.toString();
        QString text;
        // The texts of an entry are put together first, so a line break in a plural form is found
        // too.
        for (QStringView t : textsOf(e))
            text += t;
        if (paragraphs.contains(key)) {
            // Two line breaks that form one "\n\n" mean exactly two paragraphs with a blank line
            // between them. Two single breaks in different places would pass the first count and
            // fail the second.
            EXPECT_EQ(text.count(u'\n'), 2) << key.toStdString();
            EXPECT_EQ(text.count(QStringLiteral("\n\n")), 1) << key.toStdString();
        } else if (key == u"locationPermissionGuide") {
            // The steps end with one, one and two line breaks, which makes 4; the second break
            // after step three is the blank line.
            EXPECT_EQ(text.count(u'\n'), 4);
            EXPECT_FALSE(text.endsWith(u'\n'));
        } else {
            EXPECT_FALSE(text.contains(u'\n')) << key.toStdString();
        }
    }
}

// Full-width punctuation in running text, no space beside it; curly quotes
// and corner brackets where given; the single ellipsis character; sentences
// end with "。", confirmations with "？", labels with nothing.
TEST_F(ChineseCatalogueTest, Punctuation) {
    const l10n::MessageLookup &en = catalogue("en");
    const l10n::MessageLookup &zh = catalogue("zh_CN");
    static const QRegularExpression asciiNextToHan(QStringLiteral("[\\p{Han}][,.;:?!]|[,.;:?!(][\\p{Han}]"));
    QStringList curly, corner, ellipsis, arrows, angle;
    int fullStops = 0, questions = 0;
    for (int i = 0; i < zh.size(); ++i) {
        const CatalogueEntry &e = zh.at(i);
        const QString key = e.key.toString();
        const QString text = joined(e, false);
        SCOPED_TRACE(key.toStdString() + ": " + text.toStdString());
        // These characters are unwanted anywhere in a text, even within Latin words. The
        // full-width exclamation mark (U+FF01) is among them, so sentences have to do without it
        // in either width.
        for (QChar c : {QChar(u'('), QChar(u')'), QChar(u'!'), QChar(0xFF01), QChar(u'"'), QChar(u'\''), QChar(0x2018),
                        QChar(0x2019)}) {
            EXPECT_FALSE(text.contains(c)) << "unwanted U+" << std::hex << int(c.unicode());
        }
        // Two full stops in a row would be an ellipsis typed as dots; the single character "…" is
        // the accepted way to write it.
        EXPECT_FALSE(text.contains(QStringLiteral("..")));
        EXPECT_FALSE(text.contains(QStringLiteral("  ")));
        EXPECT_FALSE(asciiNextToHan.match(text).hasMatch());
        // Looks at both neighbours of each full-width mark, with bounds checks for a mark that
        // begins or ends the text. The arrow "→" is not in kFullWidth, so menu paths may keep the
        // spaces around it.
        for (qsizetype p = 0; p < text.size(); ++p) {
            if (!kFullWidth.contains(text[p]))
                continue;
            EXPECT_FALSE(p > 0 && text[p - 1] == u' ') << "space before " << p;
            EXPECT_FALSE(p + 1 < text.size() && text[p + 1] == u' ') << "space after " << p;
        }
        // Opening and closing marks are only counted, so this finds a missing partner but not a
        // pair in the wrong order.
        EXPECT_EQ(text.count(u'“'), text.count(u'”'));
        EXPECT_EQ(text.count(u'「'), text.count(u'」'));
        if (text.contains(u'“'))
            curly.append(key);
        if (text.contains(u'「'))
            corner.append(key);
        if (text.contains(u'→'))
            arrows.append(key);
        if (text.contains(u'>'))
            angle.append(key);
        const qsizetype dots = text.indexOf(u'…');
        // indexOf gives the first ellipsis. Requiring it to be the last character also rules out a
        // second one.
        EXPECT_TRUE(dots < 0 || dots == text.size() - 1);
        // The marks above are checked in functions too, which is how hotkeyConflictWith gets into
        // the curly list. What follows concerns the endings of fixed texts, so the two totals at
        // the end leave functions out.
        if (e.isFunction())
            continue;
        if (e.text.endsWith(u'…'))
            ellipsis.append(key);
        // The ellipsis has to agree with English in both directions: a Chinese text may neither
        // drop it nor add one.
        EXPECT_EQ(e.text.endsWith(u'…'), en.at(i).text.endsWith(u'…'));
        // The comparison adds 1 or 0, so the totals count texts that end with the mark, not how
        // often the mark occurs.
        fullStops += e.text.endsWith(u'。');
        questions += e.text.endsWith(u'？');
    }
    EXPECT_EQ(listed(curly), "disclaimerDesc, disclaimerResponsibilityContent, hotkeyConflictWith, "
                             "locationPermissionDesc, preChannelTip, qrcodeTooLongTip, updateErrorPermission, "
                             "vpnBlockedByAnotherAppTip");
    EXPECT_EQ(listed(corner),
              "coreBlockedBySmartAppControlTip, iconSetsEmptyTip, sendFromPhonePermissionDenied, sendFromPhoneTip");
    EXPECT_EQ(listed(ellipsis), "connecting, loading, startVpn, stopVpn, suspended, updateExiting, updateInstalling, "
                                "updateVerifying, updatingSubscription");
    EXPECT_EQ(listed(arrows), "coreBlockedBySmartAppControlTip, iconSetsEmptyTip");
    EXPECT_EQ(listed(angle), "locationPermissionGuide");
    EXPECT_EQ(fullStops, 110);
    EXPECT_EQ(questions, 14);
}

// In the patterns a space sets each argument off from Chinese characters,
// except in the listed patterns, which write it close up.
TEST_F(ChineseCatalogueTest, ArgumentSpacing) {
    const l10n::MessageLookup &zh = catalogue("zh_CN");
    // Only numbered placeholders matter here. The {plural} marker stands for a whole form, and the
    // forms are examined as texts of their own.
    static const QRegularExpression placeholder(QStringLiteral("\\{\\d+\\}"));
    for (int i = 0; i < zh.size(); ++i) {
        const CatalogueEntry &e = zh.at(i);
        if (!e.isFunction())
            continue;
        const QString key = e.key.toString();
        bool close = false;
        for (QStringView view : textsOf(e)) {
            const QString text = view.toString();
            for (const auto &m : placeholder.globalMatch(text)) {
                // Positions of the characters on either side of the placeholder. At the start of a
                // text before is -1, and at the end after equals the size, so both are checked
                // before use. For "{0}不能为空" they are -1 and 3, and the character at 3 is Chinese,
                // so the argument is written close up.
                const qsizetype before = m.capturedStart() - 1, after = m.capturedEnd();
                const bool touches =
                    (before >= 0 && isHan(text[before])) || (after < text.size() && isHan(text[after]));
                // One touching placeholder marks the whole entry as close, even if its other
                // placeholders are spaced.
                close |= touches;
                // numberRangeTip writes only its label close up.
                if (key == u"numberRangeTip" && m.captured() != u"{0}") {
                    // In "端口必须在 1 到 100 之间" the label touches the text while both limits stand
                    // between spaces. Without this check a missing space at a limit would go
                    // unnoticed, because the label already makes the entry close.
                    EXPECT_FALSE(touches) << key.toStdString() << " " << m.captured().toStdString();
                }
            }
        }
        // Works both ways: a pattern that becomes close must be added to kCloseArgumentKeys, and
        // one that gains its spaces must be taken off. Full-width marks are not Chinese characters
        // here, so "“A”" does not count as close.
        EXPECT_EQ(close, kCloseArgumentKeys.contains(key))
            << key.toStdString() << ": " << joined(e, false).toStdString();
    }
}

// TUN is "虚拟网卡" in labels and descriptions; only the Helper text keeps
// "TUN 模式".
TEST_F(ChineseCatalogueTest, TunIsTheVirtualAdapter) {
    const l10n::MessageLookup &zh = catalogue("zh_CN");
    // The letters must stand alone: "TUN 模式" matches, but the same three letters inside a longer
    // Latin word do not. The match is case-sensitive.
    static const QRegularExpression tun(QStringLiteral("(?<![A-Za-z])TUN(?![A-Za-z])"));
    QStringList adapter, latin;
    for (int i = 0; i < zh.size(); ++i) {
        const QString text = joined(zh.at(i), false);
        if (text.contains(QString::fromUtf8("虚拟网卡")))
            adapter.append(zh.at(i).key.toString());
        if (tun.match(text).hasMatch())
            latin.append(zh.at(i).key.toString());
    }
    // Counts entries that contain the term, not how often it occurs, so using it twice in one text
    // adds 1.
    EXPECT_EQ(adapter.size(), 16);
    EXPECT_EQ(listed(latin), "helperCorruptTip");
}

// Names and technical words stay exactly as in English; the product name is
// one Latin word, spaced from Chinese characters but not from full-width
// punctuation, and appears only where it is meant to.
TEST_F(ChineseCatalogueTest, KeptNamesStayAsWritten) {
    const l10n::MessageLookup &en = catalogue("en");
    const l10n::MessageLookup &zh = catalogue("zh_CN");
    // Counts in the finished text, not in the pattern, so that a plural entry contributes the one
    // form chosen for its locale instead of all its forms together.
    auto count = [](const CatalogueEntry &e, const QString &name, const QString &locale) {
        return int(l10n::formatEntry(e, sampleArguments(e, 5), locale).count(name));
    };
    for (const char *raw : kKeptNames) {
        const QString name = QString::fromLatin1(raw);
        int seen = 0;
        for (int i = 0; i < en.size(); ++i) {
            // The search is for a substring, so a name is also counted inside a longer word, as
            // MATCH is within MATCH-TARGET. Both languages are counted alike, which keeps the
            // comparison fair.
            const int english = count(en.at(i), name, QStringLiteral("en"));
            seen += english;
            int chinese = count(zh.at(i), name, QStringLiteral("zh_CN"));
            // The not-found message asks to check the link, not the URL.
            if (name == u"URL" && en.at(i).key == u"networkNotFoundError")
                ++chinese;
            EXPECT_EQ(chinese, english) << raw << " in " << en.at(i).key.toString().toStdString();
        }
        // Guards against a name that English no longer uses: zero would equal zero for every entry
        // and the row would check nothing.
        EXPECT_GT(seen, 0) << raw;
    }
    QMap<QString, int> named;
    for (int i = 0; i < zh.size(); ++i) {
        const QString text = joined(zh.at(i), false);
        // Counts in the pattern, before arguments are filled in. Entries that receive the product
        // name from the caller, such as vpnPermissionNotGranted, are therefore not expected in
        // kProductNamed.
        const int n = int(text.count(QStringLiteral("Orbelith")));
        if (n > 0)
            named.insert(zh.at(i).key.toString(), n);
        for (qsizetype p = text.indexOf(QStringLiteral("Orbelith")); p >= 0;
             p = text.indexOf(QStringLiteral("Orbelith"), p + 1)) {
            // The name has 8 characters, so end is the position just after it. Renaming the
            // product means changing this number too.
            const qsizetype end = p + 8;
            EXPECT_FALSE(p > 0 && isHan(text[p - 1])) << text.toStdString();
            EXPECT_FALSE(end < text.size() && isHan(text[end])) << text.toStdString();
            // A space after the name is right before a Chinese character but not before a
            // full-width mark, so "Orbelith 的" passes and "Orbelith 。" would fail.
            EXPECT_FALSE(end + 1 < text.size() && text[end] == u' ' && kFullWidth.contains(text[end + 1]));
        }
    }
    EXPECT_EQ(named, kProductNamed);
}

// The application in Chinese: the names that reach the catalogue do, the
// others do not; start-up and the interface load it, the accessors and the
// views' facade read it, and no key falls back to English.
TEST_F(ChineseCatalogueTest, ApplicationRunsInChinese) {
    // Separator, letter case and a script part make no difference: each name has to reach the very
    // same catalogue object, not just one with equal content.
    for (const char *name : {"zh_CN", "zh-CN", "zh_cn", "zh_Hans_CN"}) {
        EXPECT_EQ(l10n::findGeneratedMessagesFor(QString::fromLatin1(name)), &catalogue("zh_CN")) << name;
    }
    // A bare "zh" names no region and finds nothing, as do the regions TW and HK, so Simplified
    // Chinese does not stand in for them.
    for (const char *name : {"zh", "zh_TW", "zh_HK"}) {
        EXPECT_EQ(l10n::findGeneratedMessagesFor(QString::fromLatin1(name)), nullptr) << name;
    }
    resetAll();
    // The first argument names the locale to use and must win over the English one passed after
    // it.
    const auto startup = l10n::loadStartupLocale(QStringLiteral("zh_CN"), l10n::AppLocale("en", QString("US")));
    ASSERT_NE(startup, nullptr);
    EXPECT_EQ(startup->about().toStdString(), "关于");
    // Clears the result of the first load, so the checks on the interface load below cannot pass
    // because of it.
    resetAll();
    const auto ui =
        l10n::loadInterfaceLocale(std::nullopt, {l10n::AppLocale("zh", QString("CN"), QStringLiteral("Hans"))});
    EXPECT_EQ(ui.resolved.toString().toStdString(), "zh_CN");
    ASSERT_NE(ui.uiLocalizations, nullptr);
    EXPECT_EQ(ui.uiLocalizations->search().toStdString(), "搜索");
    EXPECT_EQ(ui.uiLocalizations->cancel().toStdString(), "取消");

    // Read after the interface load, so these texts also show that the load installed the
    // catalogue for the shared accessors, not only for the object it returned.
    const AppLocalizations &l = currentAppLocalizations();
    // Some rows pass one accessor's text to another, as screens do: l.rule() gives 规则, which
    // deleteTip places in its sentence without spaces.
    const ActualText cases[] = {
        {l.settings(), "设置"},
        {l.zhCN(), "中文简体"},
        {l.deleteTip(l.rule()), "确定删除当前规则吗？"},
        {l.emptyTip(QString::fromUtf8("名称")), "名称不能为空"},
        {l.hotkeyConflictWith(l.exit()), "已被“退出”使用，保存后将移到这里"},
        {l.daysAgo(3), "3 天前"},
    };
    expectActualTexts(cases);

    l10n::LocalizationsObject object;
    EXPECT_EQ(object.localeName(), "zh_CN");
    EXPECT_EQ(object.text("vpnPermissionNotGranted", {"Orbelith"}).toStdString(), "你没有允许 Orbelith 建立 VPN 连接");
    // The counts are 1 and 2 because English words them differently; Chinese has to read every key
    // from its own catalogue for both.
    for (int count : {1, 2})
        expectFacadeReadsEveryKey(object, catalogue("zh_CN"), count);
}

// Started with LANG=zh_CN.UTF-8 and no other locale setting, the program
// reads Chinese from the platform and the interface comes up in Chinese, as
// the application's start-up does it.
TEST_F(ChineseCatalogueTest, InterfaceFollowsLang) {
    // The first value is this test's own full name, so it must change whenever the suite or the
    // test is renamed. The last two values are the expected outcome: the locale zh_CN and the
    // Chinese text of "about".
    expectInterfaceFollowsLang(
        {"ChineseCatalogueTest.InterfaceFollowsLang", "zh_CN.UTF-8", "zh", true, "zh_CN", "关于"});
}

} // namespace
} // namespace veltrin::test::catalogue_zh
