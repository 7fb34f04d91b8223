#pragma once

// What the custom profile editor decides from the profile's lists: whether
// a new profile is still untouched (then leaving deletes it again), what
// its inputs are (a change while the page was open re-applies on leaving),
// and the overview's counts and states. Pure; the page model feeds it.

#include "veltrin/config/proxy_group.h"
#include "veltrin/config/rule.h"
#include "veltrin/profiles/custom_profile.h"
#include "veltrin/profiles/profile.h"

#include <optional>

namespace veltrin::views {

// The lists the editor follows; each absent while it has not loaded (the
// profile: while it is not stored).
struct CustomProfileLists {
    std::optional<Profile> profile;
    std::optional<QList<ProxyGroup>> groups;
    std::optional<QList<Rule>> rules;
};

// Whether leaving would find a new profile as the add menu stored it. A
// changed label or any override counts as a change even before the lists
// loaded (a rename from the bar may come first); then no groups and no
// rules. A profile no longer stored is not untouched (nothing to delete).
// Dialer links and custom proxies do not count.
bool customProfileUntouched(bool dataLoaded, const CustomProfileLists &lists, const std::optional<QString> &firstLabel);

// What building the profile reads from the editor's lists: a change
// between opening and leaving asks for a re-apply.
struct CustomProfileInputs {
    std::optional<Profile> profile;
    std::optional<CustomProfileData> data;
    std::optional<QList<Rule>> rules;
    bool operator==(const CustomProfileInputs &) const = default;
};

// A count beside its issue count: "2 / 15" (an error) when some items have
// issues, else the count alone; empty parts for a count not known yet.
struct CountLine {
    QString text;
    bool error = false;
    bool operator==(const CountLine &) const = default;
};
CountLine countLine(std::optional<qsizetype> count, qsizetype issues);

// The dialer links whose custom proxy some group of the profile names.
qsizetype usedDialerCount(const std::optional<CustomProfileData> &data);

// The proxy providers the groups use and the rule sets the rules use, each
// name once; and how many of them the application does not have.
struct ProviderReferences {
    qsizetype count = 0;
    qsizetype missing = 0;
};
ProviderReferences providerReferences(const QList<ProxyGroup> &groups, const QList<Rule> &rules,
                                      const std::optional<CustomProfileData> &data);

// The "More" sections in effect: dialer links, NTP, sniffer, TUN keys.
int moreSectionsInEffect(const ProfileOverrides &overrides, qsizetype dialerCount);

} // namespace veltrin::views
