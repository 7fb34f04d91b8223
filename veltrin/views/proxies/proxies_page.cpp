/*
 * Gathers the watched groups, picks, delays, test phases and settings into in_ and turns them into
 * rows_, which the page's counts and answers are read from. A watch callback stores its value and
 * calls schedule(), and the timer then runs rebuild() from the event loop. rebuild() compares the
 * new rows with the old ones and emits signals only for a difference. Style values skip that path
 * and are announced directly. followCurrentGroup() keeps the tab index in step when the profile's
 * stored group or the list of shown names changes.
 */
#include "veltrin/views/proxies/proxies_page.h"

#include "veltrin/common/enum_support.h"
#include "veltrin/payloads/group.h"
#include "veltrin/profiles/provider_headers.h"
#include "veltrin/views/proxies/proxies_tabs.h"

namespace veltrin::views {

// The header declares the watches after in_, coalesce_ and the other fields their callbacks write.
// Members are built in that order and destroyed in reverse, so those fields exist before the first
// watch and outlive the last; keep it so when adding a field.
ProxiesPage::ProxiesPage(QObject *parent)
    : QObject(parent), list_(this, QStringLiteral("proxiesListState"),
                             [this](const ProxiesListState &next) {
                                 in_.shown = next.groups();
                                 // The list keeps the stored order for toggledUnfoldSet(), which a
                                 // QSet would lose; the set below gives the join a quick lookup.
                                 unfoldOrder_ = next.currentUnfoldSet().values();
                                 in_.unfolded = QSet<QString>(unfoldOrder_.begin(), unfoldOrder_.end());
                                 schedule();
                             }),
      groups_(this, QStringLiteral("groups"),
              [this](const QList<Group> &next) {
                  in_.all = next;
                  schedule();
              }),
      selected_(this, QStringLiteral("selectedMap"),
                [this](const OrderedMap<QString> &next) {
                    in_.selected = next;
                    schedule();
                }),
      delays_(this, QStringLiteral("delayDataSource"),
              [this](const DelayMap &next) {
                  in_.delays = next;
                  schedule();
              }),
      pending_(this, QStringLiteral("pendingDelayTests"),
               [this](const QHash<QString, DelayTestPhase> &next) {
                   in_.pending = next;
                   schedule();
               }),
      testing_(this, QStringLiteral("delayTestingGroups"),
               [this](const QSet<QString> &next) {
                   in_.testing = next;
                   schedule();
               }),
      app_(this, QStringLiteral("appSetting"),
           [this](const AppSettingProps &next) {
               in_.defaultTestUrl = next.testUrl();
               schedule();
           }),
      style_(this, QStringLiteral("proxiesStyleSetting"),
             [this](const ProxiesStyleProps &next) {
                 // No schedule() here: the rows hold nothing that depends on the style, so a join
                 // would find no difference.
                 cardType_ = next.cardType();
                 layout_ = next.layout();
                 iconStyle_ = next.iconStyle();
                 styleType_ = next.type();
                 emit styleChanged();
             }),
      profile_(this, QStringLiteral("currentProfile"), [this](const std::optional<Profile> &next) {
          custom_ = next && next->type() == ProfileType::custom;
          const qint64 id = next ? next->id() : -1;
          // The profile also changes in fields other than its id, such as its current group, and
          // those must not read as a switch of profile.
          if (id != profileId_) {
              profileId_ = id;
              emit profileChanged();
          }
          serverGroup_ = next ? ProviderHeaders(next->providerHeaders()).serverGroup() : std::nullopt;
          const std::optional<QString> group = next ? next->currentGroupName() : std::nullopt;
          if (group != currentGroup_) {
              currentGroup_ = group;
              // currentGroup_ is set before the signal, which also announces currentGroupName, and
              // before the follow, which reads it. The follow works on the rows as last joined; if
              // the new profile brings other groups, rebuild() follows again.
              emit tabIndexChanged();
              followCurrentGroup();
          }
          schedule();
      }) {
    // Several cells move together (a test batch changes the delays, the
    // phases and the testing groups): one join for all of them.
    coalesce_.setSingleShot(true);
    coalesce_.setInterval(0);
    connect(&coalesce_, &QTimer::timeout, this, &ProxiesPage::rebuild);
}

ProxiesPage::~ProxiesPage() = default;

QString ProxiesPage::oneGroupName() const {
    QList<Group> shown;
    shown.reserve(rows_.size());
    for (const ProxyGroupRow &row : rows_)
        shown.append(row.group);
    const std::optional<Group> group = panelServerGroup(shown, serverGroup_);
    return group ? group->name() : QString();
}

void ProxiesPage::schedule() {
    // A join already waiting reads in_ when it fires, so it picks up later writes without a new
    // start.
    if (!coalesce_.isActive())
        coalesce_.start();
}

void ProxiesPage::rebuild() {
    QList<ProxyGroupRow> next = proxiesPageRows(in_);
    bool orderChanged = next.size() != rows_.size();
    QStringList changed;
    for (qsizetype i = 0; i < next.size(); ++i) {
        // A difference in size has set orderChanged beforehand, so rows_[i] is read here and below
        // only while both lists have the same length.
        if (!orderChanged && next[i].group.name() != rows_[i].group.name())
            orderChanged = true;
        if (orderChanged || !(next[i] == rows_[i]))
            changed.append(next[i].group.name());
    }
    if (!orderChanged && changed.isEmpty())
        return;
    // The new rows are in place before the signals, since handlers read them back through rows().
    // Pointers from rowOf() into the old rows end here.
    rows_ = std::move(next);
    testingAny_ = !in_.testing.isEmpty();
    emit groupsChanged(changed, orderChanged);
    emit rowsChanged();
    // Tabs depend on names and order alone, so a new delay or pick does not move the pager.
    if (orderChanged)
        followCurrentGroup();
}

QStringList ProxiesPage::groupNames() const {
    QStringList out;
    out.reserve(rows_.size());
    for (const ProxyGroupRow &row : rows_)
        out.append(row.group.name());
    return out;
}

void ProxiesPage::setTabIndex(int index) {
    // An equal index emits nothing, so a pager that writes back the value it got from here ends
    // the exchange.
    if (index == tabIndex_)
        return;
    tabIndex_ = index;
    emit tabIndexChanged();
}

void ProxiesPage::followCurrentGroup() {
    const QStringList names = groupNames();
    const TabFollow follow =
        tabFollowOf(tabNames_, names, currentGroup_, tabNames_.isEmpty() ? std::nullopt : std::optional(tabIndex_));
    // The old names are replaced only after the comparison above has used them. An empty list
    // leaves them in place, so groups that come back are compared with the last real list.
    if (!names.isEmpty())
        tabNames_ = names;
    if (follow.kind == TabFollow::none)
        return;
    // The index moves first, because handlers of tabsReplaced() read the group at tabIndex.
    setTabIndex(follow.index);
    if (follow.kind == TabFollow::replace)
        emit tabsReplaced();
}

int ProxiesPage::proxyCount() const {
    int count = 0;
    // A proxy that is a member of two groups counts twice.
    for (const ProxyGroupRow &row : rows_)
        count += int(row.cards.size());
    return count;
}

bool ProxiesPage::allUnfolded() const {
    if (rows_.isEmpty())
        return false;
    for (const ProxyGroupRow &row : rows_) {
        if (!row.unfolded)
            return false;
    }
    return true;
}

QString ProxiesPage::cardType() const { return wireName(cardType_); }
QString ProxiesPage::iconStyle() const { return wireName(iconStyle_); }
QString ProxiesPage::styleType() const { return wireName(styleType_); }

// The pointer leads into rows_ and holds until the next rebuild(), so use it at once and don't
// store it.
const ProxyGroupRow *ProxiesPage::rowOf(const QString &group) const {
    for (const ProxyGroupRow &row : rows_) {
        if (row.group.name() == group)
            return &row;
    }
    return nullptr;
}

QVariant ProxiesPage::selectionFor(const QString &group, const QString &proxy) const {
    const ProxyGroupRow *row = rowOf(group);
    if (!row)
        return {};
    // contains() keeps a group without a stored pick apart from one whose stored pick is an empty
    // text.
    const std::optional<QString> stored =
        in_.selected.contains(group) ? std::optional(in_.selected.value(group)) : std::nullopt;
    const std::optional<QString> sent = selectionForTap(row->group.type(), stored, proxy);
    return sent ? QVariant(*sent) : QVariant();
}

bool ProxiesPage::addable(const QString &group, const QString &proxy) const {
    const ProxyGroupRow *row = rowOf(group);
    if (!row)
        return false;
    for (const ProxyCardRow &card : row->cards) {
        if (card.member.name() == proxy)
            return isAddableToLocal(card.member, custom_);
    }
    return false;
}

QStringList ProxiesPage::toggledUnfoldSet(const QString &group) const {
    QStringList out;
    bool removed = false;
    // Changes nothing here: the caller gets the new list to store. With A, B unfolded, switching A
    // gives B, and switching C gives A, B, C.
    for (const QString &name : unfoldOrder_) {
        if (name == group)
            removed = true;
        else
            out.append(name);
    }
    if (!removed)
        out.append(group);
    return out;
}

} // namespace veltrin::views
