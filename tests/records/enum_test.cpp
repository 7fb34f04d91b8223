/*
 * Pins the names, order and per-value data of the enumerations, along with the functions that
 * convert, decode and group their values. The first test compares whole tables with lists written
 * out by hand, and the later ones take single functions and the data attached to particular
 * values. The tests share no state and can run in any order. Because the expected lists are
 * literals, renaming, adding or reordering a value fails here until the list is changed to match.
 * Loops over cases name the failing row through a trace or a streamed message.
 */
#include "veltrin/enum/enums.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// Refers to the table instead of copying it. The wire names are one comma-joined string, so a
// single comparison covers spelling, number and order; that is unambiguous as long as no wire name
// contains a comma.
struct TableCase {
    const EnumTable &table;
    const char *name;
    const char *wireNames; // in declaration order
};

// Every enumeration with its wire names in declaration order.
TEST(EnumTables, WireNamesInDeclarationOrder) {
    // Order counts as much as spelling: if global and direct changed places in Mode, the joined
    // string would be "rule,direct,global" and the row would fail. A new enumeration needs a row
    // here and a higher count in the check after the array, which now stands for 61 rows plus
    // ProxyField.
    const TableCase cases[] = {
        {enumTable<GroupType>(), "GroupType", "select,url-test,fallback,load-balance,relay"},
        {enumTable<LoadBalanceStrategy>(), "LoadBalanceStrategy", "consistent-hashing,round-robin,sticky-sessions"},
        {enumTable<IpVersion>(), "IpVersion", "dual,ipv4,ipv6,ipv4-prefer,ipv6-prefer"},
        {enumTable<LogLevel>(), "LogLevel", "debug,info,warning,error,silent"},
        {enumTable<Mode>(), "Mode", "rule,global,direct"},
        {enumTable<TunStack>(), "TunStack", "gvisor,system,mixed,mips"},
        {enumTable<FindProcessMode>(), "FindProcessMode", "always,strict,off"},
        {enumTable<InterfaceNameMode>(), "InterfaceNameMode", "clear,follow,custom"},
        {enumTable<DnsMode>(), "DnsMode", "normal,fake-ip,redir-host,hosts"},
        {enumTable<DnsCacheAlgorithm>(), "DnsCacheAlgorithm", "lru,arc"},
        {enumTable<FakeIpFilterMode>(), "FakeIpFilterMode", "blacklist,whitelist,rule"},
        {enumTable<GeodataLoader>(), "GeodataLoader", "standard,memconservative"},
        {enumTable<GeoResource>(), "GeoResource", "MMDB,ASN,GEOIP,GEOSITE"},
        {enumTable<RuleAction>(), "RuleAction",
         "DOMAIN,DOMAIN_SUFFIX,DOMAIN_KEYWORD,DOMAIN_REGEX,DOMAIN_WILDCARD,GEOSITE,IP_CIDR,IP_CIDR6,IP_SUFFIX,IP_ASN,"
         "GEOIP,SRC_GEOIP,SRC_IP_ASN,SRC_IP_CIDR,SRC_IP_SUFFIX,DST_PORT,SRC_PORT,IN_PORT,IN_TYPE,IN_USER,IN_NAME,"
         "REMATCH_NAME,PROCESS_PATH,PROCESS_PATH_REGEX,PROCESS_PATH_WILDCARD,PROCESS_NAME,PROCESS_NAME_REGEX,"
         "PROCESS_NAME_WILDCARD,UID,NETWORK,DSCP,RULE_SET,AND,OR,NOT,SUB_RULE,MATCH"},
        {enumTable<RuleTarget>(), "RuleTarget", "DIRECT,REJECT,REJECT_DROP,PASS,PASS_RULE,COMPATIBLE"},
        {enumTable<RulePayloadError>(), "RulePayloadError", "network,numberRange,dscpRange"},
        {enumTable<RuleSaveIssue>(), "RuleSaveIssue", "subRule,payload,emptyContent,emptyTarget"},
        {enumTable<ProviderKind>(), "ProviderKind", "proxy,rule"},
        {enumTable<RuleProviderBehavior>(), "RuleProviderBehavior", "domain,ipcidr,classical"},
        {enumTable<RuleProviderFormat>(), "RuleProviderFormat", "yaml,text,mrs"},
        {enumTable<ProxyFieldKind>(), "ProxyFieldKind", "text,secret,number,toggle,choice,list,map"},
        {enumTable<ExtendType>(), "ExtendType", "standard,script"},
        {enumTable<ProfileType>(), "ProfileType", "file,url,custom"},
        {enumTable<CoreEventType>(), "CoreEventType",
         "log,delay,request,requestTraffic,dns,loaded,crash,geoUpdate,routeChanged,dialerLoop,tunFailed"},
        {enumTable<CoreStatus>(), "CoreStatus", "connecting,connected,disconnected"},
        {enumTable<DelayTestPhase>(), "DelayTestPhase", "queued,running"},
        {enumTable<DnsQueryInitiator>(), "DnsQueryInitiator", "app,rule,direct,proxy,other"},
        {enumTable<TrafficUnit>(), "TrafficUnit", "B,KB,MB,GB,TB"},
        {enumTable<UpdatingScope>(), "UpdatingScope", "core,local"},
        {enumTable<TunAuthorizationState>(), "TunAuthorizationState", "none,authorized,unauthorized"},
        {enumTable<AuthorizeCode>(), "AuthorizeCode", "none,success,error"},
        {enumTable<IpType>(), "IpType", "residential,mobile,business,hosting"},
        {enumTable<IpQualityLevel>(), "IpQualityLevel", "good,normal,risky"},
        {enumTable<IpQualitySource>(), "IpQualitySource", "ipInfo"},
        {enumTable<IpQualitySourceStatus>(), "IpQualitySourceStatus", "timeout,rateLimited,failed,ipMismatch"},
        {enumTable<ViewMode>(), "ViewMode", "mobile,laptop,desktop"},
        {enumTable<NavigationItemMode>(), "NavigationItemMode", "mobile,desktop,more,moreFull"},
        {enumTable<PageLabel>(), "PageLabel",
         "dashboard,proxies,profiles,tools,logs,requests,resources,connections,dns"},
        {enumTable<ProxiesSortType>(), "ProxiesSortType", "none,delay,name"},
        {enumTable<ProxiesType>(), "ProxiesType", "tab,list"},
        {enumTable<ProxiesLayout>(), "ProxiesLayout", "loose,standard,tight"},
        {enumTable<ProxyCardType>(), "ProxyCardType", "loose,standard,compact,oneline"},
        {enumTable<ProxiesIconStyle>(), "ProxiesIconStyle", "filled,plain,hidden"},
        {enumTable<AccessControlMode>(), "AccessControlMode", "acceptSelected,rejectSelected"},
        {enumTable<AccessSortType>(), "AccessSortType", "none,name,time"},
        {enumTable<HotAction>(), "HotAction",
         "start,view,mode,proxy,tun,ruleMode,globalMode,directMode,delayTest,updateProfiles,copyEnv,exit"},
        {enumTable<KeyboardModifier>(), "KeyboardModifier", "alt,capsLock,control,fn,meta,shift"},
        {enumTable<EditorFontSize>(), "EditorFontSize", "standard,large,extraLarge"},
        {enumTable<DashboardWidget>(), "DashboardWidget",
         "currentOutbound,announcement,networkSpeed,outboundMode,vpnButton,networkTakeover,serviceStatus,profiles,"
         "proxyGroups,connectionStats,intranetIp,memoryInfo"},
        {enumTable<RestoreStrategy>(), "RestoreStrategy", "compatible,override"},
        {enumTable<RestoreOption>(), "RestoreOption", "all,onlyProfiles"},
        {enumTable<TabAnimation>(), "TabAnimation", "slide,fade"},
        {enumTable<LiquidGlassMode>(), "LiquidGlassMode", "none,standard,ultra"},
        {enumTable<RequestFeed>(), "RequestFeed", "recent,live"},
        {enumTable<Language>(), "Language", "yaml,javaScript,json"},
        {enumTable<SupportPlatform>(), "SupportPlatform", "Windows,MacOS,Linux,Android"},
        {enumTable<MessageLevel>(), "MessageLevel", "info,success,warning,error"},
        {enumTable<RecordTone>(), "RecordTone", "neutral,warning,error"},
        {enumTable<FunctionTag>(), "FunctionTag",
         "updateConfig,updateGroups,applyProfile,savePreferences,changeProxy,updateDelay,autoLaunch,logs,requests,"
         "dnsQueries,loadedProvider,suspend,coreErrorNotifier,dialerLoopNotifier,clearDnsCache"},
        {enumTable<QueryTag>(), "QueryTag", "proxies"},
        {enumTable<LoadingTag>(), "LoadingTag",
         "profiles,scripts,ruleProviders,iconSets,backup_restore,proxies,checkUpdate"},
    };
    // ProxyField is checked with its own table below; with it, 62.
    EXPECT_EQ(std::size(cases) + 1, 62u);
    for (const TableCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.table.enumName, QLatin1String(c.name));
        EXPECT_EQ(c.table.wireNames.join(u','), QLatin1String(c.wireNames));
        // Names are the C++ identifiers and may differ from the wire names, as fakeIp does from
        // fake-ip. Here just their number is compared, so that each value has both.
        EXPECT_EQ(c.table.names.size(), c.table.wireNames.size());
    }
}

// A value has three text forms: the qualified "DnsMode.fakeIp", the bare identifier "fakeIp" and
// the wire name "fake-ip". DnsMode::fakeIp is a useful sample because its identifier and wire name
// differ, so mixing up the two lookups would show.
TEST(EnumTables, NamesTextFormsAndLookups) {
    EXPECT_EQ(toString(LogLevel::debug), QStringLiteral("LogLevel.debug"));
    EXPECT_EQ(toString(DnsMode::fakeIp), QStringLiteral("DnsMode.fakeIp"));
    EXPECT_EQ(enumName(DnsMode::fakeIp), QStringLiteral("fakeIp"));
    EXPECT_EQ(wireName(DnsMode::fakeIp), QStringLiteral("fake-ip"));
    EXPECT_EQ(enumFromWire<DnsMode>(u"fake-ip"), DnsMode::fakeIp);
    // The wire lookup does not fall back to identifiers, and an unknown text gives nullopt instead
    // of throwing.
    EXPECT_EQ(enumFromWire<DnsMode>(u"fakeIp"), std::nullopt);
    EXPECT_EQ(enumFromName<DnsMode>(u"fakeIp"), DnsMode::fakeIp);
    // Read and written although the mode menu does not offer it.
    EXPECT_EQ(wireName(DnsMode::hosts), QStringLiteral("hosts"));
    EXPECT_EQ(enumFromWire<DnsMode>(u"hosts"), DnsMode::hosts);
    EXPECT_EQ(enumValues<Mode>(), (QList<Mode>{Mode::rule, Mode::global, Mode::direct}));
    // The numeric values are pinned too, so a value inserted before script or proxy would fail
    // here.
    EXPECT_EQ(int(ExtendType::script), 1);
    EXPECT_EQ(int(ProviderKind::proxy), 0);
}

// decodeEnum throws where enumFromWire returns nullopt, and its message lists the supported wire
// names in declaration order.
TEST(EnumTables, StrictDecodingMessages) {
    // A try block is used because the message has to be read, which EXPECT_THROW does not allow.
    // If nothing is thrown, FAIL records the failure and leaves the test.
    try {
        decodeEnum<Mode>(QStringLiteral("fast"));
        FAIL();
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("`fast` is not one of the supported values: rule, global, direct"));
    }
    try {
        // A missing value gets a message of its own, since there is no text to quote.
        decodeEnum<Mode>(std::nullopt);
        FAIL();
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("A value must be provided. Supported values: rule, global, direct"));
    }
    // Exact match only.
    EXPECT_THROW(decodeEnum<Mode>(QStringLiteral("Rule")), ArgumentError);
}

// Checks which rule actions are in the added list and which carry the three flags. The flags are
// gathered over all the actions, so one set on an unexpected action fails as surely as one that is
// missing.
TEST(RuleActions, FlagsAndLists) {
    const QList<RuleAction> added = addedRuleActions();
    // There are 37 actions, and the three checked as absent below, MATCH, RULE_SET and SUB_RULE,
    // account for the difference. NOT comes last because the two actions declared after it are
    // among those left out.
    EXPECT_EQ(added.size(), 34);
    EXPECT_EQ(added.first(), RuleAction::DOMAIN);
    EXPECT_EQ(added.last(), RuleAction::NOT);
    for (RuleAction a : {RuleAction::AND, RuleAction::OR, RuleAction::NOT})
        EXPECT_TRUE(added.contains(a));
    for (RuleAction a : {RuleAction::MATCH, RuleAction::RULE_SET, RuleAction::SUB_RULE})
        EXPECT_FALSE(added.contains(a));

    // Filled in declaration order by the loop, so the expected lists below must be in that order
    // as well.
    QList<RuleAction> nests, comma, params, paramsNotAdded;
    for (RuleAction a : enumValues<RuleAction>()) {
        if (nestsRules(a))
            nests.append(a);
        if (hasCommaPayload(a))
            comma.append(a);
        if (hasParams(a))
            params.append(a);
        if (hasParams(a) && !added.contains(a))
            paramsNotAdded.append(a);
    }
    using R = RuleAction;
    EXPECT_EQ(nests, (QList<R>{R::AND, R::OR, R::NOT, R::SUB_RULE}));
    // These are the three regex actions and the four that nest other rules: their payload may
    // itself contain commas, so it cannot simply be split at each one.
    EXPECT_EQ(comma, (QList<R>{R::DOMAIN_REGEX, R::PROCESS_PATH_REGEX, R::PROCESS_NAME_REGEX, R::AND, R::OR, R::NOT,
                               R::SUB_RULE}));
    EXPECT_EQ(params, (QList<R>{R::IP_CIDR, R::IP_CIDR6, R::IP_SUFFIX, R::IP_ASN, R::GEOIP, R::RULE_SET}));
    // RULE_SET is the one action that takes parameters without being in the added list, so neither
    // property can be derived from the other.
    EXPECT_EQ(paramsNotAdded, (QList<R>{R::RULE_SET}));

    EXPECT_EQ(wireName(R::DOMAIN_SUFFIX), QStringLiteral("DOMAIN_SUFFIX"));
    // The core's spelling has hyphens where the wire name has underscores; a name without
    // underscores, such as GEOIP, is the same in both.
    EXPECT_EQ(coreName(R::DOMAIN_SUFFIX), QStringLiteral("DOMAIN-SUFFIX"));
    EXPECT_EQ(coreName(R::SRC_IP_ASN), QStringLiteral("SRC-IP-ASN"));
    EXPECT_EQ(coreName(R::GEOIP), QStringLiteral("GEOIP"));
    EXPECT_EQ(descKey(R::DOMAIN), QStringLiteral("ruleActionDomainDesc"));
    EXPECT_EQ(descKey(R::MATCH), QStringLiteral("ruleActionMatchDesc"));
    // The actions have the indexes 0 to 36. An index past the end, such as 40, gives the key of
    // the last action, MATCH, instead of failing.
    EXPECT_EQ(descKeyAt(40), QStringLiteral("ruleActionMatchDesc"));
}

// Two ways to read a group type differ in strictness: parseGroupType takes several spellings and
// throws on the rest, while getGroupType wants the exact identifier and returns nullopt otherwise.
TEST(GroupTypes, ParseAndNames) {
    // Both the identifier and the wire name are accepted, and "FALLBACK" shows that a difference
    // in case does not matter.
    const std::pair<const char *, GroupType> accepted[] = {
        {"URLTest", GroupType::URLTest},         {"url-test", GroupType::URLTest},
        {"Selector", GroupType::Selector},       {"select", GroupType::Selector},
        {"LoadBalance", GroupType::LoadBalance}, {"load-balance", GroupType::LoadBalance},
        {"FALLBACK", GroupType::Fallback},       {"relay", GroupType::Relay},
    };
    for (const auto &[text, type] : accepted)
        EXPECT_EQ(parseGroupType(QString::fromLatin1(text)), type) << text;
    // Blanks are not trimmed, a longer word that starts like a known one does not match, and empty
    // text throws as well.
    for (const char *text : {" select", "select ", "urltests", ""})
        EXPECT_THROW(parseGroupType(QString::fromLatin1(text)), UnimplementedError) << text;

    // The lower-case form fails here, although parseGroupType ignores case.
    EXPECT_EQ(getGroupType(QStringLiteral("selector")), std::nullopt);
    EXPECT_EQ(getGroupType(QStringLiteral("Selector")), GroupType::Selector);
    EXPECT_EQ(groupTypeValueList(), (QStringList{"Selector", "URLTest", "Fallback", "LoadBalance", "Relay"}));
    // Relay is left out of the selectable types but can still be parsed and appears in the full
    // list above.
    EXPECT_EQ(groupTypeSelectableValues(),
              (QList<GroupType>{GroupType::Selector, GroupType::URLTest, GroupType::Fallback, GroupType::LoadBalance}));
    EXPECT_TRUE(isComputedSelected(GroupType::URLTest));
    EXPECT_TRUE(isComputedSelected(GroupType::Fallback));
    EXPECT_FALSE(isComputedSelected(GroupType::Selector));
}

// The JSON keys are lower case, with or without a hyphen for geoip, and are separate from the wire
// names in the enumeration table.
TEST(GeoResources, FromJsonAndKeys) {
    EXPECT_EQ(geoResourceFromJson(QStringLiteral("geoip")), GeoResource::GEOIP);
    EXPECT_EQ(geoResourceFromJson(QStringLiteral("geo-ip")), GeoResource::GEOIP);
    EXPECT_EQ(geoResourceFromJson(QStringLiteral("geo-site")), GeoResource::GEOSITE);
    EXPECT_EQ(geoResourceFromJson(QStringLiteral("mmdb")), GeoResource::MMDB);
    EXPECT_EQ(geoResourceFromJson(QStringLiteral("asn")), GeoResource::ASN);
    try {
        // "GEOIP" is the wire name of the value, yet it is not a valid JSON key, so it throws.
        geoResourceFromJson(QStringLiteral("GEOIP"));
        FAIL();
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid geo resource"));
        // The error also carries the name of the offending argument, apart from the message.
        EXPECT_EQ(e.name(), QStringLiteral("value"));
    }
    // The key is a fixed prefix followed by the upper-case name, not by the JSON key.
    EXPECT_EQ(updatingKey(GeoResource::GEOIP), QStringLiteral("geo_resource_GEOIP"));
}

// Target names use the core's hyphens, so "REJECT-DROP" is found and the wire name "REJECT_DROP"
// is not. GLOBAL belongs to the wider list only: six base targets plus GLOBAL make seven.
TEST(RuleTargets, Lists) {
    EXPECT_EQ(baseTargetNames(), (QStringList{"DIRECT", "REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE"}));
    EXPECT_FALSE(baseTargets().contains(QStringLiteral("REJECT_DROP")));
    EXPECT_EQ(ruleTargetNames().size(), 7);
    EXPECT_EQ(ruleTargetNames().last(), QStringLiteral("GLOBAL"));
    EXPECT_TRUE(ruleTargets().contains(QStringLiteral("GLOBAL")));
    EXPECT_FALSE(baseTargets().contains(QStringLiteral("GLOBAL")));
    // Taking the address compiles only because the function returns a reference; equal addresses
    // show that both calls give the same list.
    EXPECT_EQ(&baseTargetNames(), &baseTargetNames()); // built once
}

// This is the separate check of ProxyField that the table test counts on. A field's key path says
// where its value sits in the nested configuration, and its kind says what sort of value it is.
TEST(ProxyFields, KeyPathsAndKinds) {
    // The size and the last value together catch a field that is added or removed, or one appended
    // after ipVersion.
    EXPECT_EQ(enumValues<ProxyField>().size(), 85);
    EXPECT_EQ(enumValues<ProxyField>().last(), ProxyField::ipVersion);
    struct Case {
        ProxyField field;
        QStringList path;
        ProxyFieldKind kind;
    };
    // A path does not identify a field: obfs and obfsSecret both have the path "obfs" and differ
    // in kind. Paths may also lie inside one another, as wsHost does in wsHeaders, and the same
    // last key can have different kinds, text for wsHost and list for httpHost.
    const Case cases[] = {
        {ProxyField::username, {"username"}, ProxyFieldKind::text},
        {ProxyField::privateKey, {"private-key"}, ProxyFieldKind::secret},
        {ProxyField::alterId, {"alterId"}, ProxyFieldKind::number},
        {ProxyField::obfs, {"obfs"}, ProxyFieldKind::choice},
        {ProxyField::obfsSecret, {"obfs"}, ProxyFieldKind::secret},
        {ProxyField::wsPath, {"ws-opts", "path"}, ProxyFieldKind::text},
        {ProxyField::wsHost, {"ws-opts", "headers", "Host"}, ProxyFieldKind::text},
        {ProxyField::wsHeaders, {"ws-opts", "headers"}, ProxyFieldKind::map},
        {ProxyField::httpHost, {"http-opts", "headers", "Host"}, ProxyFieldKind::list},
        {ProxyField::pluginSkipCertVerify, {"plugin-opts", "skip-cert-verify"}, ProxyFieldKind::toggle},
        {ProxyField::allowedIps, {"allowed-ips"}, ProxyFieldKind::list},
        {ProxyField::ipVersion, {"ip-version"}, ProxyFieldKind::choice},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(enumName(c.field).toStdString());
        EXPECT_EQ(keyPath(c.field), c.path);
        EXPECT_EQ(kind(c.field), c.kind);
    }
    int secrets = 0;
    for (ProxyField f : enumValues<ProxyField>()) {
        // The wire name of a field is its identifier, not its key: privateKey stays "privateKey"
        // while its path is "private-key".
        EXPECT_EQ(wireName(f), enumName(f));
        EXPECT_FALSE(keyPath(f).isEmpty());
        // The comparison adds 1 when true and 0 when false. A field that becomes secret, or stops
        // being so, changes the total checked below.
        secrets += kind(f) == ProxyFieldKind::secret;
    }
    EXPECT_EQ(secrets, 12);
}

// Samples the data attached to single values: key codes, font sizes, platforms, a host and message
// keys. Lists are compared with their order.
TEST(EnumData, PerValueData) {
    EXPECT_EQ(physicalKeys(KeyboardModifier::alt), (QList<quint32>{0x700E2, 0x700E6}));
    EXPECT_EQ(physicalKeys(KeyboardModifier::fn), (QList<quint32>{0x12}));
    EXPECT_EQ(physicalKeys(KeyboardModifier::meta), (QList<quint32>{0x700E3, 0x700E7}));
    EXPECT_EQ(fontSize(EditorFontSize::standard), 16);
    EXPECT_EQ(fontSize(EditorFontSize::large), 18);
    EXPECT_EQ(fontSize(EditorFontSize::extraLarge), 20);
    // The two widgets are opposites on Windows: vpnButton is offered there and nowhere else,
    // networkTakeover is not offered there.
    EXPECT_EQ(platforms(DashboardWidget::vpnButton), (QList<SupportPlatform>{SupportPlatform::Windows}));
    EXPECT_FALSE(platforms(DashboardWidget::networkTakeover).contains(SupportPlatform::Windows));
    // Four is the number of SupportPlatform values, so this widget is there on each of them.
    EXPECT_EQ(platforms(DashboardWidget::memoryInfo).size(), 4);
    // Holds only where the tests run on Linux; on another platform this line has to change.
    EXPECT_EQ(currentPlatform(), SupportPlatform::Linux);
    EXPECT_EQ(host(IpQualitySource::ipInfo), QStringLiteral("ipinfo.io"));
    EXPECT_EQ(messageKey(RulePayloadError::network), QStringLiteral("invalidNetworkContent"));
    // The message key does not follow from the identifier: numberRange gives
    // "invalidRangeContent", without "number".
    EXPECT_EQ(messageKey(RulePayloadError::numberRange), QStringLiteral("invalidRangeContent"));
    EXPECT_EQ(messageKey(RulePayloadError::dscpRange), QStringLiteral("invalidDscpContent"));
}

// Info, success and warning share one container colour, so the icon colour has to tell them apart;
// error has a container of its own.
TEST(EnumData, ColourRoles) {
    EXPECT_EQ(colorsOf(MessageLevel::info).containerColor, colorsOf(MessageLevel::success).containerColor);
    EXPECT_EQ(colorsOf(MessageLevel::info).containerColor, colorsOf(MessageLevel::warning).containerColor);
    EXPECT_NE(colorsOf(MessageLevel::error).containerColor, colorsOf(MessageLevel::info).containerColor);
    EXPECT_EQ(colorsOf(MessageLevel::success).iconColor, ColorRole::success);
    EXPECT_EQ(colorsOf(MessageLevel::warning).iconColor, ColorRole::warning);
    // Compares the whole set of roles at once, so a change to any of the three fails. One of them
    // is none for the neutral tone.
    EXPECT_EQ(colorsOf(RecordTone::neutral),
              (RecordToneColors{ColorRole::none, ColorRole::onSurfaceVariant, ColorRole::raisedSurfaceLevel}));
    EXPECT_EQ(colorsOf(RecordTone::warning).labelContainerColor, ColorRole::warningContainer);
    EXPECT_EQ(colorsOf(RecordTone::error).accentColor, ColorRole::error);
}

} // namespace
