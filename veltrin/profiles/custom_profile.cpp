/*
 * Answers name lookups on a custom profile and collects the issues found in it by item id. The
 * lookups share one set of hashed tables, built once by derived() from the record's fields and
 * kept in a cache that copies of the record share. The issue container is a short list searched
 * from the front, which keeps the order of insertion, although equality and hash ignore that
 * order. The profile's count and summary are worked out from the sizes of the sections.
 */
#include "veltrin/profiles/custom_profile.h"

#include "veltrin/l10n/app_localizations.h"
#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(ProxyDialer, VELTRIN_PROXY_DIALER_FIELDS)
VELTRIN_RECORD_IMPL(CustomProfileData, VELTRIN_CUSTOM_PROFILE_DATA_FIELDS)
VELTRIN_RECORD_IMPL(CustomProfileIssues, VELTRIN_CUSTOM_PROFILE_ISSUES_FIELDS)

// ------------------------------------------------------- CustomProfileData

OrderedSet<QString> CustomProfileData::ruleTargetsOf(const QList<ProxyGroup> &groups) {
    QStringList names = baseTargetNames();
    // Starting with the built-in names keeps a group of the same name from being listed twice;
    // groups A, B, A add just A and B.
    QSet<QString> seen(names.cbegin(), names.cend());
    for (const ProxyGroup &group : groups) {
        if (!seen.contains(group.name())) {
            seen.insert(group.name());
            names.append(group.name());
        }
    }
    return OrderedSet<QString>(names);
}

const CustomProfileData::Derived &CustomProfileData::derived() const {
    // Concurrent first calls wait for one of them to build the tables. Copies share the cache, so
    // the copy asked first fills it for the others, which is right only while their fields are the
    // same.
    std::call_once(cache_->once, [this] {
        Derived &d = cache_->derived;
        d.proxies = QSet<QString>(proxies().values().cbegin(), proxies().values().cend());
        const QSet<QString> &all = d.proxies;
        QStringList named;
        for (const ProxyGroup &group : proxyGroups()) {
            if (!group.proxies())
                continue;
            for (const QString &member : *group.proxies()) {
                // Members that are groups or built-in targets are passed over. With custom proxies
                // p1 and p2 and member lists [p2, G] and [p1, p2], the result is p2, p1.
                if (all.contains(member) && !d.named.contains(member)) {
                    d.named.insert(member);
                    named.append(member);
                }
            }
        }
        d.namedProxies = OrderedSet<QString>(named);
        d.ruleTargets = QSet<QString>(ruleTargets().values().cbegin(), ruleTargets().values().cend());
    });
    return cache_->derived;
}

const OrderedSet<QString> &CustomProfileData::namedProxies() const { return derived().namedProxies; }

bool CustomProfileData::isNamedProxy(const QString &name) const { return derived().named.contains(name); }

// Wider than hasRuleTarget, which looks at the rule targets alone. A custom proxy that no group
// lists fails here, even though hasProxy finds it.
bool CustomProfileData::isRuleTarget(const QString &name) const {
    const Derived &d = derived();
    return d.ruleTargets.contains(name) || name == u"GLOBAL" || d.named.contains(name);
}

bool CustomProfileData::hasRuleTarget(const QString &name) const { return derived().ruleTargets.contains(name); }

bool CustomProfileData::hasProxy(const QString &name) const { return derived().proxies.contains(name); }

// -------------------------------------------------------------- IssuesById

IssuesById::IssuesById(std::initializer_list<Entry> entries) {
    for (const Entry &e : entries)
        add(e.first, e.second);
}

QList<CustomIssue> IssuesById::value(qint64 id) const {
    for (const Entry &e : entries_) {
        if (e.first == id)
            return e.second;
    }
    return {};
}

bool IssuesById::contains(qint64 id) const {
    for (const Entry &e : entries_) {
        if (e.first == id)
            return true;
    }
    return false;
}

void IssuesById::add(qint64 id, const QList<CustomIssue> &issues) {
    // An empty list returns before the search, so it does not clear issues already held for the
    // id.
    if (issues.isEmpty())
        return;
    for (Entry &e : entries_) {
        if (e.first == id) {
            // A known id has its issues replaced, not extended, and keeps its place in the order.
            e.second = issues;
            return;
        }
    }
    entries_.append({id, issues});
}

bool IssuesById::operator==(const IssuesById &other) const {
    return detail::sameMembers(
        entries_, other.entries_,
        [](const Entry &a, const Entry &b) { return a.first == b.first && a.second == b.second; },
        [](const Entry &e) { return detail::hashInteger(e.first); });
}

size_t IssuesById::hashCode() const {
    size_t h = 0x510e527f;
    // The terms are added up because a sum does not depend on order, as equality demands; each
    // term ties an id to its own issues.
    for (const Entry &e : entries_)
        h += detail::hashMix(detail::hashInteger(e.first), valueHash(e.second)) * 0x9e3779b97f4a7c15ULL + 1;
    return h;
}

QString IssuesById::toString() const {
    QString out = QStringLiteral("{");
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (i)
            out += QStringLiteral(", ");
        out += QString::number(entries_[i].first);
        out += QStringLiteral(": ");
        appendText(out, entries_[i].second);
    }
    return out + u'}';
}

// ----------------------------------------------------- CustomProfileIssues

qsizetype CustomProfileIssues::count() const {
    // A group with two issues counts once, since the first three sections are counted by item. Two
    // groups, one rule and one DNS issue make 4.
    return proxyGroups().size() + rules().size() + dialers().size() + dns().size() + ntp().size();
}

QString CustomProfileIssues::summary() const { return summary(currentAppLocalizations()); }

QString CustomProfileIssues::summary(const AppLocalizations &l10n) const {
    const qsizetype n = count();
    return n >= 1 ? l10n.customIssuesSummary(n) : QString();
}

} // namespace veltrin
