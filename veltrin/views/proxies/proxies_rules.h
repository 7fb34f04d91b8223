#pragma once

// The rules of the proxies screens as plain functions: the measures every
// grid and offset sum shares (all heights derive from text line heights,
// so the rows, the pinned headers and the scroll arithmetic agree exactly),
// the list's columns, the group offsets and where a header scrolls to, the
// delay text's state, what a tap on a card asks for, and which members can
// be copied into a custom profile.

#include "veltrin/config/clash_config.h"
#include "veltrin/enum/enums.h"
#include "veltrin/payloads/group.h"
#include "veltrin/viewdata/compute_groups_state.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace veltrin {
class AppLocalizations;
}

namespace veltrin::views {

// The list's fixed spaces: around the columns, inside a group's rows
// panel, between cards, and below the last row of an unfolded group.
inline constexpr double kProxiesListPadding = 16;
inline constexpr double kProxiesRowsInset = 10;
inline constexpr double kProxiesCardGap = 8;
inline constexpr double kProxiesRowsGap = 2;

// One line of each text style the measures use, in pixels at the current
// text scale.
struct ProxiesTextHeights {
    double subheadline = 0;
    double footnote = 0;
    double caption2 = 0;
    double callout = 0;
    double caption1 = 0;
};

// The height of one proxy card of `type`.
double proxyItemHeight(ProxyCardType type, const ProxiesTextHeights &text);
// One row of cards with its 8-pixel gap.
double proxyRowExtent(ProxyCardType type, const ProxiesTextHeights &text);
// A group's header in the list.
double proxiesListHeaderHeight(const ProxiesTextHeights &text);

// Cards per row in `width`: max(2, ceil(width / 250)), one fewer for the
// loose layout (so it can give 1), one more for the tight one.
int proxiesColumns(ProxiesLayout layout, double width);
// How the group list is laid out at a width.
struct ProxiesListLayout {
    int groupColumns = 1;
    int proxiesPerRow = 1;
    double spacing = 0;
    double columnWidth = 0;
    bool operator==(const ProxiesListLayout &) const = default;
};
ProxiesListLayout proxiesListLayout(double width, ViewMode mode, ProxiesLayout layout, double textScale);

// Where the row holding `selected` starts, counted from the group's first
// row; nothing when no member has that name.
std::optional<double> selectedRowOffset(int columns, const QStringList &proxies, const QString &selected,
                                        double rowExtent);

// One group as the offset sum sees it.
struct GroupExtent {
    QString name;
    int members = 0;
    bool unfolded = false;
};
// The rows a group's members take.
int proxyRowCount(int members, int proxiesPerRow);
// Each group's offset from the top of its column (group i stands in column
// i mod columns), in group order.
QList<double> groupOffsets(const QList<GroupExtent> &groups, const ProxiesListLayout &layout, double rowExtent,
                           double headerHeight);
// The column the group at `position` stands in.
inline int groupColumnOf(int position, int groupColumns) { return groupColumns > 0 ? position % groupColumns : 0; }

// Where the list jumps so a header `top`..`top + headerHeight` is seen in
// a viewport of `viewport` at `current`: nothing when it is already seen;
// a header cut at the bottom ends 24 above the view's end, one above the
// view starts at its top. Not yet clamped to the scroll range.
std::optional<double> headerScrollTarget(double top, double headerHeight, double current, double viewport);

// What a proxy's delay text shows, first match wins.
enum class DelayShow { running, queued, untested, value, timeout, failed };
DelayShow delayShowOf(std::optional<DelayTestPhase> phase, std::optional<qint64> delay);
// The text of a shown delay ("123 ms", "Timeout", "Failed"); empty for
// the states that show a glyph.
QString delayText(DelayShow show, std::optional<qint64> delay, const AppLocalizations &texts);
// Whether the delay text reads as a failure (error colour), a slow proxy
// (warning) or a quick one (success); nothing without a delay.
enum class DelayTone { success, warning, error };
std::optional<DelayTone> delayToneOf(std::optional<qint64> delay);

// What a tap on a member asks of the proxies action: the name to store (""
// unpins an automatically picking group), or nothing when the group takes
// no selection.
std::optional<QString> selectionForTap(GroupType type, const std::optional<QString> &stored, const QString &tapped);
// A pinned member: the stored pick of a URL-test or fallback group.
bool isPinnedMember(GroupType type, const std::optional<QString> &stored, const QString &name);
// Whether a member may be copied into the local proxies.
bool isAddableToLocal(const Proxy &member, bool customProfile);
// The card's second line: the server description, else the member's type,
// else (for a group member) the proxy in effect behind it.
QString proxyDescription(const Proxy &member, const std::optional<QString> &resolvedName);
// Whether the member is itself a group.
bool isGroupMember(const Proxy &member);

// What the page joins for one card and one group header: the picks, the
// delays and the test phases, read once per change of the page's inputs
// instead of once per card.
struct ProxyCardRow {
    Proxy member;
    // Earlier members of the same name: with the name, a card's key.
    int occurrence = 0;
    QString description;
    bool selected = false;
    bool pinned = false;
    std::optional<qint64> delay;
    std::optional<DelayTestPhase> phase;
    bool operator==(const ProxyCardRow &) const = default;
};

struct ProxyGroupRow {
    Group group;
    // The server description, else the group's effective pick.
    QString subtitle;
    bool unfolded = false;
    bool testing = false;
    // The delay of the proxy in effect behind the group failed.
    bool timeout = false;
    QList<ProxyCardRow> cards;
    bool operator==(const ProxyGroupRow &) const = default;
};

struct ProxiesPageInputs {
    // The groups shown (mode, hidden groups, search and hidden time-outs
    // applied) and every group the core reports (for nested picks).
    QList<Group> shown;
    QList<Group> all;
    QSet<QString> unfolded;
    OrderedMap<QString> selected;
    DelayMap delays;
    // Delay-test key -> phase.
    QHash<QString, DelayTestPhase> pending;
    QSet<QString> testing;
    QString defaultTestUrl;
};
QList<ProxyGroupRow> proxiesPageRows(const ProxiesPageInputs &in);

} // namespace veltrin::views
