/*
 * Holds the spellings and per-value data of the enums, with the small lookups that read them. The
 * data comes in three forms: enum tables that pair values with wire names, arrays indexed by the
 * enum's position, and switches. The arrays depend on declaration order, so a value added or moved
 * in the enum must be added or moved here too. Lists and sets that are returned by reference are
 * function statics, built on first use and then shared, while lists returned by value are the
 * caller's own.
 */
#include "veltrin/enum/enums.h"

#include <array>

namespace veltrin {

// A wire entry gives the spelling of a value whose text can't be a C++ identifier, such as
// "url-test", or differs from it, such as "select" for Selector. Values without an entry, such as
// IpVersion's dual, ipv4 and ipv6, need none here. The five group spellings are all accepted by
// parseGroupType, so a change to one belongs in both places.
VELTRIN_ENUM_TABLE(GroupType, wire(GroupType::Selector, "select"), wire(GroupType::URLTest, "url-test"),
                   wire(GroupType::Fallback, "fallback"), wire(GroupType::LoadBalance, "load-balance"),
                   wire(GroupType::Relay, "relay"))
VELTRIN_ENUM_TABLE(LoadBalanceStrategy, wire(LoadBalanceStrategy::consistentHashing, "consistent-hashing"),
                   wire(LoadBalanceStrategy::roundRobin, "round-robin"),
                   wire(LoadBalanceStrategy::stickySessions, "sticky-sessions"))
VELTRIN_ENUM_TABLE(IpVersion, wire(IpVersion::ipv4Prefer, "ipv4-prefer"), wire(IpVersion::ipv6Prefer, "ipv6-prefer"))
VELTRIN_ENUM_TABLE(Mode)
VELTRIN_ENUM_TABLE(TunStack)
VELTRIN_ENUM_TABLE(FindProcessMode)
VELTRIN_ENUM_TABLE(InterfaceNameMode)
VELTRIN_ENUM_TABLE(DnsMode, wire(DnsMode::fakeIp, "fake-ip"), wire(DnsMode::redirHost, "redir-host"))
VELTRIN_ENUM_TABLE(DnsCacheAlgorithm)
VELTRIN_ENUM_TABLE(FakeIpFilterMode)
VELTRIN_ENUM_TABLE(GeodataLoader)
VELTRIN_ENUM_TABLE(GeoResource)
VELTRIN_ENUM_TABLE(RuleAction)
VELTRIN_ENUM_TABLE(RuleTarget)
VELTRIN_ENUM_TABLE(RulePayloadError)
VELTRIN_ENUM_TABLE(RuleSaveIssue)
VELTRIN_ENUM_TABLE(ProviderKind)
VELTRIN_ENUM_TABLE(RuleProviderBehavior)
VELTRIN_ENUM_TABLE(RuleProviderFormat)
VELTRIN_ENUM_TABLE(ProxyField)
VELTRIN_ENUM_TABLE(ProxyFieldKind)
VELTRIN_ENUM_TABLE(ExtendType)
VELTRIN_ENUM_TABLE(ProfileType)

VELTRIN_ENUM_TABLE(CoreEventType)
VELTRIN_ENUM_TABLE(CoreStatus)
VELTRIN_ENUM_TABLE(DelayTestPhase)
VELTRIN_ENUM_TABLE(DnsQueryInitiator)
VELTRIN_ENUM_TABLE(TrafficUnit)
VELTRIN_ENUM_TABLE(UpdatingScope)
VELTRIN_ENUM_TABLE(TunAuthorizationState)
VELTRIN_ENUM_TABLE(AuthorizeCode)
VELTRIN_ENUM_TABLE(IpType)
VELTRIN_ENUM_TABLE(IpQualityLevel)
VELTRIN_ENUM_TABLE(IpQualitySource)
VELTRIN_ENUM_TABLE(IpQualitySourceStatus)

VELTRIN_ENUM_TABLE(ViewMode)
VELTRIN_ENUM_TABLE(NavigationItemMode)
VELTRIN_ENUM_TABLE(PageLabel)
VELTRIN_ENUM_TABLE(ProxiesSortType)
VELTRIN_ENUM_TABLE(ProxiesType)
VELTRIN_ENUM_TABLE(ProxiesLayout)
VELTRIN_ENUM_TABLE(ProxyCardType)
VELTRIN_ENUM_TABLE(ProxiesIconStyle)
VELTRIN_ENUM_TABLE(AccessControlMode)
VELTRIN_ENUM_TABLE(AccessSortType)
VELTRIN_ENUM_TABLE(HotAction)
VELTRIN_ENUM_TABLE(KeyboardModifier)
VELTRIN_ENUM_TABLE(EditorFontSize)
VELTRIN_ENUM_TABLE(DashboardWidget)
VELTRIN_ENUM_TABLE(RestoreStrategy)
VELTRIN_ENUM_TABLE(RestoreOption)
VELTRIN_ENUM_TABLE(TabAnimation)
VELTRIN_ENUM_TABLE(LiquidGlassMode)
VELTRIN_ENUM_TABLE(RequestFeed)
VELTRIN_ENUM_TABLE(Language)
VELTRIN_ENUM_TABLE(SupportPlatform)

VELTRIN_ENUM_TABLE(MessageLevel)
VELTRIN_ENUM_TABLE(RecordTone)
VELTRIN_ENUM_TABLE(FunctionTag)
VELTRIN_ENUM_TABLE(QueryTag)
VELTRIN_ENUM_TABLE(LoadingTag)

// ----------------------------------------------------------------- rule types

namespace {

// One bit for each property, so that a row can combine them: N | C | A is 1 + 2 + 8 = 11. N is
// read by nestsRules, C by hasCommaPayload, P by hasParams and A by addedRuleActions.
enum RuleFlag : unsigned { N = 1, C = 2, P = 4, A = 8 };

struct RuleActionRow {
    unsigned flags;
    const char *descKey;
};

// Rows stand in the declaration order of RuleAction, because the action's number is the index:
// SUB_RULE is 35 and finds {N | C}. It nests rules and has a comma payload, but lacks A and so
// isn't offered to the user. MATCH must stay last, since descKeyAt falls back to the last row.
constexpr std::array<RuleActionRow, 37> kRuleActions{{
    {A, "ruleActionDomainDesc"},
    {A, "ruleActionDomainSuffixDesc"},
    {A, "ruleActionDomainKeywordDesc"},
    {C | A, "ruleActionDomainRegexDesc"},
    {A, "ruleActionDomainWildcardDesc"},
    {A, "ruleActionGeositeDesc"},
    {P | A, "ruleActionIpCidrDesc"},
    {P | A, "ruleActionIpCidr6Desc"},
    {P | A, "ruleActionIpSuffixDesc"},
    {P | A, "ruleActionIpAsnDesc"},
    {P | A, "ruleActionGeoipDesc"},
    {A, "ruleActionSrcGeoipDesc"},
    {A, "ruleActionSrcIpAsnDesc"},
    {A, "ruleActionSrcIpCidrDesc"},
    {A, "ruleActionSrcIpSuffixDesc"},
    {A, "ruleActionDstPortDesc"},
    {A, "ruleActionSrcPortDesc"},
    {A, "ruleActionInPortDesc"},
    {A, "ruleActionInTypeDesc"},
    {A, "ruleActionInUserDesc"},
    {A, "ruleActionInNameDesc"},
    {A, "ruleActionRematchNameDesc"},
    {A, "ruleActionProcessPathDesc"},
    {C | A, "ruleActionProcessPathRegexDesc"},
    {A, "ruleActionProcessPathWildcardDesc"},
    {A, "ruleActionProcessNameDesc"},
    {C | A, "ruleActionProcessNameRegexDesc"},
    {A, "ruleActionProcessNameWildcardDesc"},
    {A, "ruleActionUidDesc"},
    {A, "ruleActionNetworkDesc"},
    {A, "ruleActionDscpDesc"},
    {P, "ruleActionRuleSetDesc"},
    {N | C | A, "ruleActionAndDesc"},
    {N | C | A, "ruleActionOrDesc"},
    {N | C | A, "ruleActionNotDesc"},
    {N | C, "ruleActionSubRuleDesc"},
    {0, "ruleActionMatchDesc"},
}};
// Catches a missing or extra row, but not two rows in the wrong order; the order has to be checked
// by eye.
static_assert(kRuleActions.size() == EnumMeta<RuleAction>::count);

// Unlike descKeyAt this does no range check, so the action must be a declared value.
bool ruleFlag(RuleAction action, unsigned flag) { return (kRuleActions[size_t(action)].flags & flag) != 0; }

} // namespace

bool nestsRules(RuleAction action) { return ruleFlag(action, N); }
bool hasCommaPayload(RuleAction action) { return ruleFlag(action, C); }
bool hasParams(RuleAction action) { return ruleFlag(action, P); }

QString descKeyAt(int index) {
    // Both ends are guarded: -1 and 40 each become 36, the MATCH row.
    if (index < 0 || size_t(index) >= kRuleActions.size())
        index = int(kRuleActions.size()) - 1;
    return QString::fromLatin1(kRuleActions[size_t(index)].descKey);
}

QString descKey(RuleAction action) { return descKeyAt(int(action)); }

QString coreName(RuleAction action) {
    QString name = enumName(action);
    // Every underscore is replaced, not just the first: PROCESS_PATH_REGEX becomes
    // "PROCESS-PATH-REGEX".
    name.replace(u'_', u'-');
    return name;
}

QList<RuleAction> addedRuleActions() {
    QList<RuleAction> out;
    // Walks the enum and not the table, so the result keeps declaration order. RULE_SET, SUB_RULE
    // and MATCH lack the flag, which leaves 34 of the 37 actions.
    for (RuleAction action : enumValues<RuleAction>()) {
        if (ruleFlag(action, A))
            out.append(action);
    }
    return out;
}

// ---------------------------------------------------------- proxy-group types

GroupType parseGroupType(const QString &text) {
    // Both the hyphenated wire form and the enumerator's own name work once lower-cased: "URLTest"
    // becomes "urltest" and gives URLTest, and "Selector" gives the same value as "select".
    const QString t = text.toLower();
    if (t == u"url-test" || t == u"urltest")
        return GroupType::URLTest;
    if (t == u"select" || t == u"selector")
        return GroupType::Selector;
    if (t == u"fallback")
        return GroupType::Fallback;
    if (t == u"load-balance" || t == u"loadbalance")
        return GroupType::LoadBalance;
    if (t == u"relay")
        return GroupType::Relay;
    throw UnimplementedError();
}

QList<GroupType> groupTypeSelectableValues() {
    QList<GroupType> out = enumValues<GroupType>();
    // Relay is still parsed and keeps its wire name, so existing groups of that type can be read;
    // it just isn't in this list.
    out.removeAll(GroupType::Relay);
    return out;
}

QStringList groupTypeValueList() { return enumTable<GroupType>().names; }

std::optional<GroupType> getGroupType(const QString &name) { return enumFromName<GroupType>(name); }

// LoadBalance gives false here, as do Selector and Relay.
bool isComputedSelected(GroupType type) { return type == GroupType::URLTest || type == GroupType::Fallback; }

// ------------------------------------------------------------------- geodata

GeoResource geoResourceFromJson(const QString &text) {
    if (text == u"mmdb")
        return GeoResource::MMDB;
    if (text == u"asn")
        return GeoResource::ASN;
    if (text == u"geo-ip" || text == u"geoip")
        return GeoResource::GEOIP;
    if (text == u"geo-site" || text == u"geosite")
        return GeoResource::GEOSITE;
    throw ArgumentError(QStringLiteral("Invalid geo resource"), QStringLiteral("value"));
}

// The prefix keeps these keys apart from other names; each resource has its own key.
QString updatingKey(GeoResource resource) { return QStringLiteral("geo_resource_") + enumName(resource); }

// --------------------------------------------------------------- rule targets

QString coreName(RuleTarget target) {
    QString name = enumName(target);
    name.replace(u'_', u'-');
    return name;
}

const QStringList &baseTargetNames() {
    static const QStringList names = [] {
        QStringList out;
        for (RuleTarget t : enumValues<RuleTarget>())
            out.append(coreName(t));
        return out;
    }();
    return names;
}

const QSet<QString> &baseTargets() {
    // The two calls return the same static list, so begin and end belong together. If
    // baseTargetNames returned by value, they would point into two different lists.
    static const QSet<QString> set(baseTargetNames().begin(), baseTargetNames().end());
    return set;
}

const QStringList &ruleTargetNames() {
    // Puts GLOBAL after the six base targets, seven names in all. baseTargets doesn't contain it,
    // so the two sets aren't interchangeable.
    static const QStringList names = baseTargetNames() + QStringList{QStringLiteral("GLOBAL")};
    return names;
}

const QSet<QString> &ruleTargets() {
    static const QSet<QString> set(ruleTargetNames().begin(), ruleTargetNames().end());
    return set;
}

// ------------------------------------------------------------------ platforms

SupportPlatform currentPlatform() {
#if defined(Q_OS_WIN)
    return SupportPlatform::Windows;
#elif defined(Q_OS_MACOS)
    return SupportPlatform::MacOS;
#elif defined(Q_OS_ANDROID)
    return SupportPlatform::Android;
#else
    // Also the answer for any system not tested above, not only for Linux.
    return SupportPlatform::Linux;
#endif
}

const QList<SupportPlatform> &platforms(DashboardWidget widget) {
    using P = SupportPlatform;
    // The lists are static because the function returns references to them. windowsOnly and
    // notWindows have no platform in common and together make up all, so a platform shows either
    // vpnButton or networkTakeover, never both.
    static const QList<P> all{P::Windows, P::MacOS, P::Linux, P::Android};
    static const QList<P> windowsOnly{P::Windows};
    static const QList<P> notWindows{P::MacOS, P::Linux, P::Android};
    switch (widget) {
    case DashboardWidget::vpnButton:
        return windowsOnly;
    case DashboardWidget::networkTakeover:
        return notWindows;
    default:
        return all;
    }
}

// ------------------------------------------------------------- the rest data

QString messageKey(RulePayloadError error) {
    switch (error) {
    case RulePayloadError::network:
        return QStringLiteral("invalidNetworkContent");
    case RulePayloadError::numberRange:
        return QStringLiteral("invalidRangeContent");
    // Covers dscpRange, and would also cover a newly added error, which therefore needs its own
    // case to get its own text.
    default:
        return QStringLiteral("invalidDscpContent");
    }
}

const QList<quint32> &physicalKeys(KeyboardModifier modifier) {
    // Indexed by the modifier's position, so the rows follow the enum's order. Where a modifier
    // has two keys, left and right, their values differ by 4, as in 0x700E0 and 0x700E4 for
    // control.
    static const std::array<QList<quint32>, 6> keys{{
        {0x700E2, 0x700E6}, // alt
        {0x70039},          // capsLock
        {0x700E0, 0x700E4}, // control
        {0x12},             // fn
        {0x700E3, 0x700E7}, // meta
        {0x700E1, 0x700E5}, // shift
    }};
    static_assert(keys.size() == EnumMeta<KeyboardModifier>::count);
    return keys[size_t(modifier)];
}

int fontSize(EditorFontSize size) {
    switch (size) {
    case EditorFontSize::standard:
        return 16;
    case EditorFontSize::large:
        return 18;
    case EditorFontSize::extraLarge:
        return 20;
    }
    // Reached only by a number outside the enum, which gets the standard size. With no default
    // case, compilers can warn when a new size isn't handled.
    return 16;
}

QString host(IpQualitySource source) {
    switch (source) {
    case IpQualitySource::ipInfo:
        return QStringLiteral("ipinfo.io");
    }
    return {};
}

MessageLevelColors colorsOf(MessageLevel level) {
    using R = ColorRole;
    switch (level) {
    case MessageLevel::info:
        return {R::surfaceLevel, R::onSurfaceVariant, R::onSurfaceVariant};
    case MessageLevel::success:
        return {R::surfaceLevel, R::onSurfaceVariant, R::success};
    case MessageLevel::warning:
        return {R::surfaceLevel, R::onSurfaceVariant, R::warning};
    case MessageLevel::error:
        // Only errors change the container and the content; success and warning differ from info
        // in the icon alone.
        return {R::errorContainer, R::onErrorContainer, R::onErrorContainer};
    }
    return {R::surfaceLevel, R::onSurfaceVariant, R::onSurfaceVariant};
}

RecordToneColors colorsOf(RecordTone tone) {
    using R = ColorRole;
    switch (tone) {
    case RecordTone::neutral:
        return {R::none, R::onSurfaceVariant, R::raisedSurfaceLevel};
    case RecordTone::warning:
        return {R::warning, R::onWarningContainer, R::warningContainer};
    case RecordTone::error:
        return {R::error, R::onErrorContainer, R::errorContainer};
    }
    // Same colours as neutral, so an unknown tone has no accent.
    return {R::none, R::onSurfaceVariant, R::raisedSurfaceLevel};
}

} // namespace veltrin
