#pragma once

// The problems of a custom profile that the core would reject, as values:
// sixteen kinds, each with its fields, its text form ("CustomIssue.
// missingProxies(names: [a, b])") and the message the user sees. Issues are
// shown beside the group, rule or dialer link they belong to; some of them
// block saving a group or a custom proxy.

#include "veltrin/enum/enums.h"

#include <QString>
#include <QStringList>
#include <variant>

namespace veltrin {

class AppLocalizations;

// A custom proxy's or a group's name is empty.
struct EmptyNameIssue {
    bool operator==(const EmptyNameIssue &) const = default;
};
// A built-in policy name ("DIRECT", "REJECT", ..., "GLOBAL" for proxies).
struct ReservedNameIssue {
    QString name;
    bool operator==(const ReservedNameIssue &) const = default;
};
// Another proxy or group of the profile bears the name.
struct DuplicateNameIssue {
    QString name;
    bool operator==(const DuplicateNameIssue &) const = default;
};
// The core's check of a custom proxy's definition failed with `message`.
struct CoreRejectedIssue {
    QString message;
    bool operator==(const CoreRejectedIssue &) const = default;
};
// Members of a group, or proxies the DNS override routes through, that
// exist nowhere.
struct MissingProxiesIssue {
    QStringList names;
    bool operator==(const MissingProxiesIssue &) const = default;
};
// Proxy providers a group uses that do not exist.
struct MissingProvidersIssue {
    QStringList names;
    bool operator==(const MissingProvidersIssue &) const = default;
};
// A group with no members, no providers and nothing included.
struct NoProxySourceIssue {
    bool operator==(const NoProxySourceIssue &) const = default;
};
// Groups reaching themselves through member lists; from the group back to
// the group.
struct GroupLoopIssue {
    QStringList names;
    bool operator==(const GroupLoopIssue &) const = default;
};
// A group's empty fallback that is no built-in target and no listed proxy.
struct InvalidEmptyFallbackIssue {
    QString name;
    bool operator==(const InvalidEmptyFallbackIssue &) const = default;
};
// A group's filter or exclude filter is no valid regular expression;
// `name` is the field's label.
struct InvalidFilterIssue {
    QString name;
    QString message;
    bool operator==(const InvalidFilterIssue &) const = default;
};
// A rule's payload does not fit its type.
struct InvalidPayloadIssue {
    RulePayloadError error;
    bool operator==(const InvalidPayloadIssue &) const = default;
};
// A rule names a rule set that is not stored.
struct MissingRuleSetIssue {
    QString name;
    bool operator==(const MissingRuleSetIssue &) const = default;
};
// A SUB-RULE rule (custom profiles hold no sub-rules).
struct MissingSubRuleIssue {
    QString name;
    bool operator==(const MissingSubRuleIssue &) const = default;
};
// A rule's target is no rule target or contains ",".
struct MissingTargetIssue {
    QString name;
    bool operator==(const MissingTargetIssue &) const = default;
};
// A dialer link's or the NTP override's dialer proxy is no rule target.
struct MissingDialerIssue {
    QString name;
    bool operator==(const MissingDialerIssue &) const = default;
};
// Following dialer links from `proxy` through `target` comes back to it.
struct DialerLoopIssue {
    QString proxy;
    QString target;
    bool operator==(const DialerLoopIssue &) const = default;
};

class CustomIssue {
public:
    using Kind = std::variant<EmptyNameIssue, ReservedNameIssue, DuplicateNameIssue, CoreRejectedIssue,
                              MissingProxiesIssue, MissingProvidersIssue, NoProxySourceIssue, GroupLoopIssue,
                              InvalidEmptyFallbackIssue, InvalidFilterIssue, InvalidPayloadIssue, MissingRuleSetIssue,
                              MissingSubRuleIssue, MissingTargetIssue, MissingDialerIssue, DialerLoopIssue>;

    template <typename K>
    requires std::is_constructible_v<Kind, K &&> CustomIssue(K &&kind) : kind_(std::forward<K>(kind)) {}

    const Kind &kind() const { return kind_; }
    template <typename K> bool is() const { return std::holds_alternative<K>(kind_); }
    template <typename K> const K *as() const { return std::get_if<K>(&kind_); }

    bool operator==(const CustomIssue &other) const = default;
    size_t hashCode() const;
    // "CustomIssue.reservedName(name: DIRECT)"
    QString toString() const;

    // What the user sees, in the current locale (or the given one).
    QString message() const;
    QString message(const AppLocalizations &l10n) const;

    // Whether this kind keeps a group from being saved. (A custom proxy is
    // not saved while it has any issue at all.)
    bool blocksGroupSave() const;

private:
    Kind kind_;
};

inline size_t qHash(const CustomIssue &issue, size_t seed = 0) noexcept { return issue.hashCode() ^ seed; }

// One issue gives its message alone; several give one line each, "• "
// followed by the message, joined by line breaks. Empty for none.
QString issuesText(const QList<CustomIssue> &issues);
QString issuesText(const QList<CustomIssue> &issues, const AppLocalizations &l10n);

// The issues that keep a group from being saved, in order.
QList<CustomIssue> groupSaveBlockers(const QList<CustomIssue> &issues);
// A custom proxy is saved only without issues.
inline bool customProxySaveBlocked(const QList<CustomIssue> &issues) { return !issues.isEmpty(); }

} // namespace veltrin
