/*
 * Turns one custom profile problem, held as a variant, into a hash, a fixed text form or a
 * localized message, and decides whether it stops a group from being saved. The first three visit
 * the variant with one handler per kind, so a kind added to Kind without a handler fails to
 * compile in each of them. The save check is a plain list of kinds and raises no such error. The
 * list functions at the end build on the single issue: issuesText on message, groupSaveBlockers on
 * blocksGroupSave.
 */
#include "veltrin/profiles/custom_issue.h"

#include "veltrin/l10n/app_localizations.h"
#include "veltrin/records/values.h"

namespace veltrin {

namespace {

// Merges several lambdas into one callable by inheriting from each and pulling their call
// operators into one overload set, so std::visit picks the lambda by the type the variant holds.
template <class... Fs> struct Overloaded : Fs... { using Fs::operator()...; };
// Lets Overloaded{...} deduce its bases from the lambdas, whose types have no name to write out.
template <class... Fs> Overloaded(Fs...) -> Overloaded<Fs...>;

// Serves toString alone; message joins the names with its own separators.
QString listText(const QStringList &names) { return valueText(names); }

} // namespace

size_t CustomIssue::hashCode() const {
    // The index is the kind's place in Kind. A reserved name "A" starts from 1 and a duplicate
    // name "A" from 2, so they are hashed apart, and the two kinds without fields rest on the
    // index alone. Reordering Kind therefore changes the hashes.
    size_t h = detail::hashInteger(qint64(kind_.index()));
    std::visit(
        Overloaded{
            [&](const EmptyNameIssue &) {},
            [&](const NoProxySourceIssue &) {},
            [&](const ReservedNameIssue &k) { h = detail::hashMix(h, qHash(k.name)); },
            [&](const DuplicateNameIssue &k) { h = detail::hashMix(h, qHash(k.name)); },
            [&](const CoreRejectedIssue &k) { h = detail::hashMix(h, qHash(k.message)); },
            [&](const MissingProxiesIssue &k) { h = detail::hashMix(h, valueHash(k.names)); },
            [&](const MissingProvidersIssue &k) { h = detail::hashMix(h, valueHash(k.names)); },
            [&](const GroupLoopIssue &k) { h = detail::hashMix(h, valueHash(k.names)); },
            [&](const InvalidEmptyFallbackIssue &k) { h = detail::hashMix(h, qHash(k.name)); },
            [&](const InvalidFilterIssue &k) {
                // Both fields go in because equality compares both; two filter issues under one
                // label may differ in the message only.
                h = detail::hashMix(detail::hashMix(h, qHash(k.name)), qHash(k.message));
            },
            [&](const InvalidPayloadIssue &k) { h = detail::hashMix(h, valueHash(k.error)); },
            [&](const MissingRuleSetIssue &k) { h = detail::hashMix(h, qHash(k.name)); },
            [&](const MissingSubRuleIssue &k) { h = detail::hashMix(h, qHash(k.name)); },
            [&](const MissingTargetIssue &k) { h = detail::hashMix(h, qHash(k.name)); },
            [&](const MissingDialerIssue &k) { h = detail::hashMix(h, qHash(k.name)); },
            [&](const DialerLoopIssue &k) { h = detail::hashMix(detail::hashMix(h, qHash(k.proxy)), qHash(k.target)); },
        },
        kind_);
    return h;
}

QString CustomIssue::toString() const {
    // Kinds without fields use the default empty text and still get their parentheses, as in
    // "CustomIssue.emptyName()".
    const auto form = [](const char *kind, const QString &fields = QString()) {
        return QStringLiteral("CustomIssue.") + QLatin1String(kind) + u'(' + fields + u')';
    };
    return std::visit(
        Overloaded{
            [&](const EmptyNameIssue &) { return form("emptyName"); },
            [&](const ReservedNameIssue &k) { return form("reservedName", QStringLiteral("name: ") + k.name); },
            [&](const DuplicateNameIssue &k) { return form("duplicateName", QStringLiteral("name: ") + k.name); },
            [&](const CoreRejectedIssue &k) { return form("coreRejected", QStringLiteral("message: ") + k.message); },
            [&](const MissingProxiesIssue &k) {
                return form("missingProxies", QStringLiteral("names: ") + listText(k.names));
            },
            [&](const MissingProvidersIssue &k) {
                return form("missingProviders", QStringLiteral("names: ") + listText(k.names));
            },
            [&](const NoProxySourceIssue &) { return form("noProxySource"); },
            [&](const GroupLoopIssue &k) { return form("groupLoop", QStringLiteral("names: ") + listText(k.names)); },
            [&](const InvalidEmptyFallbackIssue &k) {
                return form("invalidEmptyFallback", QStringLiteral("name: ") + k.name);
            },
            [&](const InvalidFilterIssue &k) {
                return form("invalidFilter",
                            QStringLiteral("name: ") + k.name + QStringLiteral(", message: ") + k.message);
            },
            [&](const InvalidPayloadIssue &k) {
                // The qualification is needed: inside this member an unqualified toString finds
                // CustomIssue::toString, which takes no argument and hides the namespace's
                // function.
                return form("invalidPayload", QStringLiteral("error: ") + veltrin::toString(k.error));
            },
            [&](const MissingRuleSetIssue &k) { return form("missingRuleSet", QStringLiteral("name: ") + k.name); },
            [&](const MissingSubRuleIssue &k) { return form("missingSubRule", QStringLiteral("name: ") + k.name); },
            [&](const MissingTargetIssue &k) { return form("missingTarget", QStringLiteral("name: ") + k.name); },
            [&](const MissingDialerIssue &k) { return form("missingDialer", QStringLiteral("name: ") + k.name); },
            [&](const DialerLoopIssue &k) {
                return form("dialerLoop",
                            QStringLiteral("proxy: ") + k.proxy + QStringLiteral(", target: ") + k.target);
            },
        },
        kind_);
}

QString CustomIssue::message() const { return message(currentAppLocalizations()); }

// Passes the fields of the issue to the locale's text for its kind. Missing names are joined by
// commas, while a group loop reads as a path, so names A, B, A give "A › B › A".
QString CustomIssue::message(const AppLocalizations &l) const {
    return std::visit(
        Overloaded{
            [&](const EmptyNameIssue &) { return l.customIssueEmptyName(); },
            [&](const ReservedNameIssue &k) { return l.customIssueReservedName(k.name); },
            [&](const DuplicateNameIssue &k) { return l.customIssueDuplicateName(k.name); },
            [&](const CoreRejectedIssue &k) { return l.customIssueCoreRejected(k.message); },
            [&](const MissingProxiesIssue &k) {
                return l.customIssueMissingProxies(k.names.join(QStringLiteral(", ")));
            },
            [&](const MissingProvidersIssue &k) {
                return l.customIssueMissingProviders(k.names.join(QStringLiteral(", ")));
            },
            [&](const NoProxySourceIssue &) { return l.customIssueNoProxySource(); },
            [&](const GroupLoopIssue &k) { return l.customIssueGroupLoop(k.names.join(QStringLiteral(" › "))); },
            [&](const InvalidEmptyFallbackIssue &k) { return l.customIssueInvalidEmptyFallback(k.name); },
            [&](const InvalidFilterIssue &k) { return l.customIssueInvalidFilter(k.name, k.message); },
            [&](const InvalidPayloadIssue &k) {
                // The switch has no default, so compilers that check enum coverage can point out
                // an error value added later.
                switch (k.error) {
                case RulePayloadError::network:
                    return l.invalidNetworkContent();
                case RulePayloadError::numberRange:
                    return l.invalidRangeContent();
                // Leaves the switch for the return below it, which also gives the lambda a result
                // on every path.
                case RulePayloadError::dscpRange:
                    break;
                }
                return l.invalidDscpContent();
            },
            [&](const MissingRuleSetIssue &k) { return l.invalidRuleSet(k.name); },
            [&](const MissingSubRuleIssue &k) { return l.invalidSubRule(k.name); },
            [&](const MissingTargetIssue &k) { return l.invalidPolicy(k.name); },
            [&](const MissingDialerIssue &k) { return l.customIssueMissingDialer(k.name); },
            [&](const DialerLoopIssue &k) { return l.customIssueDialerLoop(k.proxy, k.target); },
        },
        kind_);
}

// Eight of the sixteen kinds block. Missing proxies or providers do not, so a group may be saved
// while it names something that does not exist. A new kind does not block until it is listed here.
bool CustomIssue::blocksGroupSave() const {
    return is<DialerLoopIssue>() || is<InvalidEmptyFallbackIssue>() || is<GroupLoopIssue>() ||
           is<NoProxySourceIssue>() || is<DuplicateNameIssue>() || is<ReservedNameIssue>() || is<EmptyNameIssue>() ||
           is<InvalidFilterIssue>();
}

QString issuesText(const QList<CustomIssue> &issues) { return issuesText(issues, currentAppLocalizations()); }

QString issuesText(const QList<CustomIssue> &issues, const AppLocalizations &l10n) {
    // A single issue stands without a bullet; an empty list falls through and joins no lines,
    // which gives an empty text.
    if (issues.size() == 1)
        return issues.first().message(l10n);
    QStringList lines;
    lines.reserve(issues.size());
    // Two issues with messages A and B become "• A", a line break and "• B", with no break at the
    // end.
    for (const CustomIssue &issue : issues)
        lines.append(QStringLiteral("• ") + issue.message(l10n));
    return lines.join(u'\n');
}

// Copies the blocking issues and leaves the input untouched; repeated issues stay repeated. An
// empty result means that none of them blocks.
QList<CustomIssue> groupSaveBlockers(const QList<CustomIssue> &issues) {
    QList<CustomIssue> out;
    for (const CustomIssue &issue : issues) {
        if (issue.blocksGroupSave())
            out.append(issue);
    }
    return out;
}

} // namespace veltrin
