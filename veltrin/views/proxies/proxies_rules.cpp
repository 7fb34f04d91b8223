/*
 * Computes the heights, columns, offsets and scroll targets of the proxies screens, decides what a
 * delay or a tap means, and joins the page's inputs into rows. Text heights go through
 * proxyItemHeight() into proxyRowExtent(), which groupOffsets() combines with the header height
 * and the result of proxiesListLayout(). Offsets match the placed cards only if both come from the
 * same text heights and layout. proxiesPageRows() walks the shown groups and their members and
 * finds delays and phases through DelayLookup.
 */
#include "veltrin/views/proxies/proxies_rules.h"

#include "veltrin/common/text_ext.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/payloads/group.h"
#include "veltrin/views/common/card_spacing.h"
#include "veltrin/workers/proxy_groups.h"

#include <algorithm>
#include <cmath>

namespace veltrin::views {

namespace {
constexpr double kRowGap = kProxiesCardGap;
constexpr double kGroupMinWidth = 360;
// Equals kProxiesRowsInset on both sides of a column; the two must change together or the card
// width no longer fits the panel.
constexpr double kColumnInset = 20;
constexpr double kProxyMinWidth = 250;
constexpr double kHeaderEndGap = 24;
} // namespace

double proxyItemHeight(ProxyCardType type, const ProxiesTextHeights &text) {
    // With a subheadline of 20 and a footnote of 16 the base is 40 + 16 + 16 + 8 + 4 = 84; compact
    // drops one subheadline line for 64, and oneline gives 40.
    const double base = 2 * text.subheadline + 16 + text.footnote + 8 + 4;
    switch (type) {
    case ProxyCardType::loose:
        return base + text.caption2 + 6;
    case ProxyCardType::standard:
        return base;
    case ProxyCardType::compact:
        return base - text.subheadline;
    case ProxyCardType::oneline:
        return text.subheadline + 20;
    }
    return base;
}

double proxyRowExtent(ProxyCardType type, const ProxiesTextHeights &text) {
    return proxyItemHeight(type, text) + kRowGap;
}

double proxiesListHeaderHeight(const ProxiesTextHeights &text) { return text.callout + 20 + 2 + text.caption1 + 2; }

int proxiesColumns(ProxiesLayout layout, double width) {
    // A width of 900 gives ceil(3.6) = 4, so loose has 3 and tight 5. The floor of 2 keeps loose
    // at 1 or more on narrow widths, which later divisions rely on.
    const int base = std::max(2, int(std::ceil(width / kProxyMinWidth)));
    switch (layout) {
    case ProxiesLayout::loose:
        return base - 1;
    case ProxiesLayout::tight:
        return base + 1;
    case ProxiesLayout::standard:
        break;
    }
    return base;
}

ProxiesListLayout proxiesListLayout(double width, ViewMode mode, ProxiesLayout layout, double textScale) {
    ProxiesListLayout out;
    out.spacing = cardSpacing(mode, textScale);
    const double usable = std::max(width - 2 * kProxiesListPadding, 0.0);
    // n columns have n - 1 spaces between them, so one spacing is added to the width before
    // dividing. At width 1200 with spacing 16, 1168 is usable and 1184 / 376 gives 3 columns.
    out.groupColumns = mode == ViewMode::mobile
                           ? 1
                           : std::clamp(int(std::floor((usable + out.spacing) / (kGroupMinWidth + out.spacing))), 1, 3);
    // Continuing that example, (1168 - 32) / 3 - 20 is about 358.7, which takes 2 cards per row in
    // the standard layout. The lower bound of 0 covers widths smaller than the paddings.
    out.columnWidth = std::max((usable - (out.groupColumns - 1) * out.spacing) / out.groupColumns - kColumnInset, 0.0);
    out.proxiesPerRow = proxiesColumns(layout, out.columnWidth);
    return out;
}

std::optional<double> selectedRowOffset(int columns, const QStringList &proxies, const QString &selected,
                                        double rowExtent) {
    const qsizetype position = proxies.indexOf(selected);
    if (position < 0 || columns <= 0)
        return std::nullopt;
    // Whole-number division picks the row: position 7 in 3 columns is row 2, two extents down. A
    // repeated name counts at its first place.
    return double(position / columns) * rowExtent;
}

int proxyRowCount(int members, int proxiesPerRow) {
    // Rounds up, so 5 members at 2 per row take 3 rows.
    return proxiesPerRow > 0 ? (members + proxiesPerRow - 1) / proxiesPerRow : 0;
}

QList<double> groupOffsets(const QList<GroupExtent> &groups, const ProxiesListLayout &layout, double rowExtent,
                           double headerHeight) {
    const int columns = std::max(layout.groupColumns, 1);
    QList<double> heights(columns, 0.0);
    QList<double> offsets;
    offsets.reserve(groups.size());
    for (qsizetype i = 0; i < groups.size(); ++i) {
        // A running height per column: the group's offset is the height before its own header and
        // rows are added. In 2 columns, group 2 starts below group 0, whatever group 1 holds.
        double &height = heights[groupColumnOf(int(i), columns)];
        offsets.append(height);
        height += headerHeight + layout.spacing;
        const int rows = proxyRowCount(groups[i].members, layout.proxiesPerRow);
        // An unfolded group without members takes no rows gap, so it is as tall as a folded one.
        if (groups[i].unfolded && rows > 0)
            height += rows * rowExtent + kProxiesRowsGap;
    }
    return offsets;
}

std::optional<double> headerScrollTarget(double top, double headerHeight, double current, double viewport) {
    const double bottom = top + headerHeight;
    if (top >= current && bottom <= current + viewport)
        return std::nullopt;
    if (bottom > current) {
        // Puts the header's bottom 24 above the view's end: for a header at 580 to 620 in a
        // viewport of 600 at 0, the target is 620 - 600 + 24 = 44.
        const double alternative = bottom - viewport + kHeaderEndGap;
        if (top >= current + viewport)
            return alternative;
        // The header is cut at one edge, and the nearer edge decides. In the example above 620 >=
        // 20 picks the bottom; a header at 80 to 120 with the view at 100 has 20 against 620 and
        // goes to its top.
        return std::abs(bottom - current) >= std::abs(current + viewport - top) ? alternative : top;
    }
    return top;
}

DelayShow delayShowOf(std::optional<DelayTestPhase> phase, std::optional<qint64> delay) {
    // The phase is tested before the delay, so a proxy under test again doesn't show its earlier
    // result.
    if (phase == DelayTestPhase::running)
        return DelayShow::running;
    if (phase == DelayTestPhase::queued)
        return DelayShow::queued;
    if (!delay)
        return DelayShow::untested;
    if (*delay > 0)
        return DelayShow::value;
    // Just -1 reads as a timeout; 0 and other negative values read as failed.
    return *delay == -1 ? DelayShow::timeout : DelayShow::failed;
}

QString delayText(DelayShow show, std::optional<qint64> delay, const AppLocalizations &texts) {
    switch (show) {
    case DelayShow::value:
        return QString::number(delay.value_or(0)) + QStringLiteral(" ms");
    case DelayShow::timeout:
        return texts.timeout();
    case DelayShow::failed:
        return texts.delayFailed();
    case DelayShow::running:
    case DelayShow::queued:
    case DelayShow::untested:
        break;
    }
    return {};
}

std::optional<DelayTone> delayToneOf(std::optional<qint64> delay) {
    if (!delay)
        return std::nullopt;
    if (*delay < 0)
        return DelayTone::error;
    return *delay < 600 ? DelayTone::success : DelayTone::warning;
}

std::optional<QString> selectionForTap(GroupType type, const std::optional<QString> &stored, const QString &tapped) {
    if (type != GroupType::Selector && !isComputedSelected(type))
        return std::nullopt;
    // A second tap on the stored pick clears it with an empty text. A Selector skips this and gets
    // the same name again, as it can't be unpinned.
    if (isComputedSelected(type) && stored == tapped)
        return QString();
    return tapped;
}

bool isPinnedMember(GroupType type, const std::optional<QString> &stored, const QString &name) {
    return isComputedSelected(type) && stored == name;
}

bool isGroupMember(const Proxy &member) {
    // Compared as exact, case-sensitive text, so a new group type must be added here or its
    // members are treated as plain proxies.
    static const QStringList groupTypes{QStringLiteral("Selector"), QStringLiteral("URLTest"),
                                        QStringLiteral("Fallback"), QStringLiteral("LoadBalance"),
                                        QStringLiteral("Relay")};
    return groupTypes.contains(member.type());
}

bool isAddableToLocal(const Proxy &member, bool customProfile) {
    static const QStringList builtIn{QStringLiteral("DIRECT"),      QStringLiteral("REJECT"),
                                     QStringLiteral("REJECT-DROP"), QStringLiteral("COMPATIBLE"),
                                     QStringLiteral("PASS"),        QStringLiteral("PASS-RULE"),
                                     QStringLiteral("GLOBAL")};
    // Under a custom profile, a member that names no provider is refused before its name and type
    // are looked at.
    if (!member.providerName() && customProfile)
        return false;
    return !builtIn.contains(member.name()) && !isGroupMember(member);
}

QString proxyDescription(const Proxy &member, const std::optional<QString> &resolvedName) {
    if (member.serverDescription())
        return *member.serverDescription();
    // A group that resolves to its own name has no other proxy to show, so its type stands in.
    if (!isGroupMember(member) || !resolvedName || *resolvedName == member.name())
        return member.type();
    return *resolvedName;
}

namespace {

// The delay and test phase of the proxy in effect behind `name`, measured
// with the innermost group's test URL, else `testUrl`.
struct DelayLookup {
    // Held by reference: the inputs must outlive the lookup.
    const ProxiesPageInputs &in;

    std::pair<std::optional<qint64>, std::optional<DelayTestPhase>> of(const QString &name,
                                                                       const std::optional<QString> &testUrl) const {
        const SelectedProxyState resolved = computeRealSelectedProxyState(name, in.all, in.selected);
        // The default test URL from the settings comes last, when neither the resolved state nor
        // the caller's group gives a usable one.
        const QString url = takeFirstValid(resolved.testUrl(), {takeFirstValid(testUrl, {in.defaultTestUrl})});
        std::optional<qint64> delay;
        // Delays are kept by URL, then by proxy name. A missing URL, a missing name and a stored
        // empty delay give the same result: no delay.
        if (const OrderedMap<std::optional<qint64>> *delays = in.delays.find(url)) {
            if (const std::optional<qint64> *found = delays->find(resolved.proxyName()))
                delay = *found;
        }
        std::optional<DelayTestPhase> phase;
        // The key uses the same resolved URL and name as the delay, so a test started through one
        // group also shows on cards elsewhere that resolve to that pair.
        if (const auto found = in.pending.constFind(delayTestKey(url, resolved.proxyName()));
            found != in.pending.constEnd())
            phase = *found;
        return {delay, phase};
    }
};

} // namespace

QList<ProxyGroupRow> proxiesPageRows(const ProxiesPageInputs &in) {
    const DelayLookup lookup{in};
    QList<ProxyGroupRow> rows;
    rows.reserve(in.shown.size());
    for (const Group &group : in.shown) {
        ProxyGroupRow row{.group = group};
        const std::optional<QString> stored =
            in.selected.contains(group.name()) ? std::optional(in.selected.value(group.name())) : std::nullopt;
        // The shown groups carry no current picks (a pick alone must not
        // change them): the core's group has them.
        const std::optional<Group> reported = getGroup(in.all, group.name());
        // A group missing from in.all gets an empty pick, and then no named card is marked as
        // selected.
        const QString pick = reported ? reported->getCurrentSelectedName(stored.value_or(QString())) : QString();
        row.subtitle = group.serverDescription().value_or(pick);
        row.unfolded = in.unfolded.contains(group.name());
        row.testing = in.testing.contains(group.name());
        // The group is looked up by its own name, so this is the delay of the proxy it currently
        // leads to.
        const std::optional<qint64> groupDelay = lookup.of(group.name(), group.testUrl()).first;
        row.timeout = groupDelay && *groupDelay < 0;
        QHash<QString, int> seen;
        row.cards.reserve(group.all().size());
        for (const Proxy &member : group.all()) {
            // The counter starts at 0 for a new name and goes up after it is read: members A, B, A
            // get 0, 0, 1, which keeps the two A cards apart.
            ProxyCardRow card{.member = member, .occurrence = seen[member.name()]++};
            const auto [delay, phase] = lookup.of(member.name(), group.testUrl());
            card.delay = delay;
            card.phase = phase;
            card.selected = pick == member.name();
            card.pinned = isPinnedMember(group.type(), stored, member.name());
            // Resolved for group members alone, as proxyDescription() ignores the name for a plain
            // proxy.
            const std::optional<QString> resolved =
                isGroupMember(member)
                    ? std::optional(computeRealSelectedProxyState(member.name(), in.all, in.selected).proxyName())
                    : std::nullopt;
            card.description = proxyDescription(member, resolved);
            row.cards.append(std::move(card));
        }
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace veltrin::views
