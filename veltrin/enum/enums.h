#pragma once

// The application's closed vocabularies. Declaration order matters: several
// behaviours compare positions or offer the values in this order. Wire names
// and per-value data live in enums.cpp and proxy_field.cpp.

#include "veltrin/common/enum_support.h"
#include "veltrin/common/logger.h"

#include <QSet>

namespace veltrin {

// ------------------------------------------- core dialect and custom profiles

VELTRIN_ENUM(GroupType, Selector, URLTest, Fallback, LoadBalance, Relay)
VELTRIN_ENUM(LoadBalanceStrategy, consistentHashing, roundRobin, stickySessions)
VELTRIN_ENUM(IpVersion, dual, ipv4, ipv6, ipv4Prefer, ipv6Prefer)
VELTRIN_ENUM(Mode, rule, global, direct)
VELTRIN_ENUM(TunStack, gvisor, system, mixed, mips)
VELTRIN_ENUM(FindProcessMode, always, strict, off)
VELTRIN_ENUM(InterfaceNameMode, clear, follow, custom)
// The mode menu offers the first three; `hosts` is read and written only.
VELTRIN_ENUM(DnsMode, normal, fakeIp, redirHost, hosts)
VELTRIN_ENUM(DnsCacheAlgorithm, lru, arc)
VELTRIN_ENUM(FakeIpFilterMode, blacklist, whitelist, rule)
VELTRIN_ENUM(GeodataLoader, standard, memconservative)
VELTRIN_ENUM(GeoResource, MMDB, ASN, GEOIP, GEOSITE)
VELTRIN_ENUM(RuleAction, DOMAIN, DOMAIN_SUFFIX, DOMAIN_KEYWORD, DOMAIN_REGEX, DOMAIN_WILDCARD, GEOSITE, IP_CIDR,
             IP_CIDR6, IP_SUFFIX, IP_ASN, GEOIP, SRC_GEOIP, SRC_IP_ASN, SRC_IP_CIDR, SRC_IP_SUFFIX, DST_PORT, SRC_PORT,
             IN_PORT, IN_TYPE, IN_USER, IN_NAME, REMATCH_NAME, PROCESS_PATH, PROCESS_PATH_REGEX, PROCESS_PATH_WILDCARD,
             PROCESS_NAME, PROCESS_NAME_REGEX, PROCESS_NAME_WILDCARD, UID, NETWORK, DSCP, RULE_SET, AND, OR, NOT,
             SUB_RULE, MATCH)
VELTRIN_ENUM(RuleTarget, DIRECT, REJECT, REJECT_DROP, PASS, PASS_RULE, COMPATIBLE)
VELTRIN_ENUM(RulePayloadError, network, numberRange, dscpRange)
VELTRIN_ENUM(RuleSaveIssue, subRule, payload, emptyContent, emptyTarget)
VELTRIN_ENUM(ProviderKind, proxy, rule)
VELTRIN_ENUM(RuleProviderBehavior, domain, ipcidr, classical)
VELTRIN_ENUM(RuleProviderFormat, yaml, text, mrs)
VELTRIN_ENUM(ProxyField, username, password, uuid, psk, key, privateKey, publicKey, privateKeyPassphrase, preSharedKey,
             authStr, cipher, alterId, protocol, obfs, transport, up, down, network, flow, wsPath, wsHost, wsHeaders,
             wsMaxEarlyData, wsEarlyDataHeaderName, wsHttpUpgrade, wsHttpUpgradeFastOpen, httpMethod, httpPath,
             httpHost, httpHeaders, h2Host, h2Path, grpcServiceName, xhttpPath, xhttpHost, mkcpSeed, mkcpHeader,
             mekyaUrl, headers, tls, sni, servername, alpn, skipCertVerify, clientFingerprint, realityPublicKey,
             realityShortId, plugin, pluginMode, pluginHost, pluginPath, pluginUsername, pluginPassword, pluginVersion,
             pluginVersionHint, pluginRestlsScript, pluginKey, pluginCrypt, pluginTls, pluginMux, pluginSkipCertVerify,
             udpOverTcp, protocolParam, obfsParam, obfsPassword, obfsSecret, obfsMode, obfsHost, version, ports,
             hopInterval, congestionController, udpRelayMode, reduceRtt, ip, ipv6, allowedIps, dns, remoteDnsResolve,
             mtu, tfo, mptcp, interfaceName, routingMark, ipVersion)
VELTRIN_ENUM(ProxyFieldKind, text, secret, number, toggle, choice, list, map)
VELTRIN_ENUM(ExtendType, standard, script)
VELTRIN_ENUM(ProfileType, file, url, custom)

// ------------------------------------------------------- core events, runtime

VELTRIN_ENUM(CoreEventType, log, delay, request, requestTraffic, dns, loaded, crash, geoUpdate, routeChanged,
             dialerLoop, tunFailed)
VELTRIN_ENUM(CoreStatus, connecting, connected, disconnected)
VELTRIN_ENUM(DelayTestPhase, queued, running)
VELTRIN_ENUM(DnsQueryInitiator, app, rule, direct, proxy, other)
VELTRIN_ENUM(TrafficUnit, B, KB, MB, GB, TB)
VELTRIN_ENUM(UpdatingScope, core, local)
VELTRIN_ENUM(TunAuthorizationState, none, authorized, unauthorized)
VELTRIN_ENUM(AuthorizeCode, none, success, error)
VELTRIN_ENUM(IpType, residential, mobile, business, hosting)
VELTRIN_ENUM(IpQualityLevel, good, normal, risky)
VELTRIN_ENUM(IpQualitySource, ipInfo)
VELTRIN_ENUM(IpQualitySourceStatus, timeout, rateLimited, failed, ipMismatch)

// ------------------------------------------------ settings, views, navigation

VELTRIN_ENUM(ViewMode, mobile, laptop, desktop)
VELTRIN_ENUM(NavigationItemMode, mobile, desktop, more, moreFull)
VELTRIN_ENUM(PageLabel, dashboard, proxies, profiles, tools, logs, requests, resources, connections, dns)
VELTRIN_ENUM(ProxiesSortType, none, delay, name)
VELTRIN_ENUM(ProxiesType, tab, list)
VELTRIN_ENUM(ProxiesLayout, loose, standard, tight)
VELTRIN_ENUM(ProxyCardType, loose, standard, compact, oneline)
VELTRIN_ENUM(ProxiesIconStyle, filled, plain, hidden)
VELTRIN_ENUM(AccessControlMode, acceptSelected, rejectSelected)
VELTRIN_ENUM(AccessSortType, none, name, time)
VELTRIN_ENUM(HotAction, start, view, mode, proxy, tun, ruleMode, globalMode, directMode, delayTest, updateProfiles,
             copyEnv, exit)
VELTRIN_ENUM(KeyboardModifier, alt, capsLock, control, fn, meta, shift)
VELTRIN_ENUM(EditorFontSize, standard, large, extraLarge)
VELTRIN_ENUM(DashboardWidget, currentOutbound, announcement, networkSpeed, outboundMode, vpnButton, networkTakeover,
             serviceStatus, profiles, proxyGroups, connectionStats, intranetIp, memoryInfo)
VELTRIN_ENUM(RestoreStrategy, compatible, override)
VELTRIN_ENUM(RestoreOption, all, onlyProfiles)
VELTRIN_ENUM(TabAnimation, slide, fade)
VELTRIN_ENUM(LiquidGlassMode, none, standard, ultra)
VELTRIN_ENUM(RequestFeed, recent, live)
VELTRIN_ENUM(Language, yaml, javaScript, json)
VELTRIN_ENUM(SupportPlatform, Windows, MacOS, Linux, Android)

// --------------------------------------------------- messages, tones and tags

VELTRIN_ENUM(MessageLevel, info, success, warning, error)
VELTRIN_ENUM(RecordTone, neutral, warning, error)
VELTRIN_ENUM(FunctionTag, updateConfig, updateGroups, applyProfile, savePreferences, changeProxy, updateDelay,
             autoLaunch, logs, requests, dnsQueries, loadedProvider, suspend, coreErrorNotifier, dialerLoopNotifier,
             clearDnsCache)
VELTRIN_ENUM(QueryTag, proxies)
VELTRIN_ENUM(LoadingTag, profiles, scripts, ruleProviders, iconSets, backup_restore, proxies, checkUpdate)

// ================================================================ operations

// Rule types.
bool nestsRules(RuleAction action);
bool hasCommaPayload(RuleAction action);
bool hasParams(RuleAction action);
// The message key of the rule type's one-line description (looked up by
// the localisation layer); positions past the table give the `MATCH` key.
QString descKey(RuleAction action);
QString descKeyAt(int index);
// The name a rule line carries: underscores become hyphens ("DOMAIN-SUFFIX").
QString coreName(RuleAction action);
// The rule types offered when the user adds a rule (a new list each call).
QList<RuleAction> addedRuleActions();

// Proxy-group types.
// Lower-cases the text and maps the core's spellings; anything else throws
// UnimplementedError. The text is not trimmed.
GroupType parseGroupType(const QString &text);
QList<GroupType> groupTypeSelectableValues();
QStringList groupTypeValueList();
std::optional<GroupType> getGroupType(const QString &name);
bool isComputedSelected(GroupType type);

// Geodata files.
// "mmdb", "asn", "geo-ip"/"geoip", "geo-site"/"geosite", case-sensitive;
// anything else throws ArgumentError("Invalid geo resource", "value").
GeoResource geoResourceFromJson(const QString &text);
QString updatingKey(GeoResource resource);

// Built-in rule targets.
QString coreName(RuleTarget target);
const QStringList &baseTargetNames();
const QSet<QString> &baseTargets();
const QStringList &ruleTargetNames();
const QSet<QString> &ruleTargets();

// Platforms. The build's own platform decides which dashboard cards exist.
SupportPlatform currentPlatform();
const QList<SupportPlatform> &platforms(DashboardWidget widget);

// Rule payload errors: the message key of the error's text.
QString messageKey(RulePayloadError error);

// Physical keys (USB HID usage values) that count as the modifier.
const QList<quint32> &physicalKeys(KeyboardModifier modifier);

// Font size of the code editor in logical pixels.
int fontSize(EditorFontSize size);

// Host name of the IP-information service a quality record came from.
QString host(IpQualitySource source);

// Proxy fields: where the value sits in a proxy definition (parent keys
// first; compared without regard to case) and which input edits it.
const QStringList &keyPath(ProxyField field);
ProxyFieldKind kind(ProxyField field);

// Colour roles of message levels and record tones. The theme resolves a
// role to a colour of the current scheme.
enum class ColorRole {
    none,
    surfaceLevel,       // surface level `block` in a dark scheme, `card` in a light one
    raisedSurfaceLevel, // the context's raised surface level
    onSurfaceVariant,
    success,
    warning,
    warningContainer,
    onWarningContainer,
    error,
    errorContainer,
    onErrorContainer,
};

struct MessageLevelColors {
    ColorRole containerColor;
    ColorRole contentColor;
    ColorRole iconColor;
    bool operator==(const MessageLevelColors &) const = default;
};
MessageLevelColors colorsOf(MessageLevel level);

struct RecordToneColors {
    ColorRole accentColor; // none: no accent
    ColorRole labelColor;
    ColorRole labelContainerColor;
    bool operator==(const RecordToneColors &) const = default;
};
RecordToneColors colorsOf(RecordTone tone);

} // namespace veltrin
