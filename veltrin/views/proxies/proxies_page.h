#pragma once

// The proxies page's model: joins the shown groups, the picks, the delays
// and the test phases once per change of any of them (never a cell per
// card: a group of 1,000 proxies makes no more watches than a group of
// one), and answers what the page's buttons and a card's tap ask for.
//
//   ProxiesPage { id: page }
//   ProxiesGroupList { page: page; ... }

#include "veltrin/bind/watch.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/settings/app_settings.h"
#include "veltrin/settings/appearance_settings.h"
#include "veltrin/viewdata/group_view_states.h"
#include "veltrin/views/proxies/proxies_rules.h"

#include <QObject>
#include <QTimer>
#include <qqmlintegration.h>

namespace veltrin::views {

class ProxiesPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int groupCount READ groupCount NOTIFY rowsChanged)
    Q_PROPERTY(int proxyCount READ proxyCount NOTIFY rowsChanged)
    // Every shown group unfolded (never true without groups).
    Q_PROPERTY(bool allUnfolded READ allUnfolded NOTIFY rowsChanged)
    Q_PROPERTY(bool testingAny READ testingAny NOTIFY rowsChanged)
    Q_PROPERTY(QString cardType READ cardType NOTIFY styleChanged)
    Q_PROPERTY(QString iconStyle READ iconStyle NOTIFY styleChanged)
    Q_PROPERTY(QString styleType READ styleType NOTIFY styleChanged)
    Q_PROPERTY(bool customProfile READ customProfile NOTIFY rowsChanged)
    // The current profile's id in decimal ("" without one): a 64-bit id is
    // more than a QML number holds exactly.
    Q_PROPERTY(QString profileId READ profileKey NOTIFY profileChanged)
    // The tab style: the shown groups' names, the page the pager shows
    // (set by the pager when the user moves it, moved here when the
    // profile's current group changes elsewhere) and that stored group.
    Q_PROPERTY(QStringList groupNames READ groupNames NOTIFY rowsChanged)
    Q_PROPERTY(int tabIndex READ tabIndex WRITE setTabIndex NOTIFY tabIndexChanged)
    Q_PROPERTY(QString currentGroupName READ currentGroupName NOTIFY tabIndexChanged)
    // Whether the current group's delay test runs.
    Q_PROPERTY(bool currentGroupTesting READ currentGroupTesting NOTIFY rowsChanged)
    // One-group mode's group: the shown group the profile's provider names
    // as its server group, else the first; "" without groups.
    Q_PROPERTY(QString oneGroupName READ oneGroupName NOTIFY rowsChanged)

public:
    explicit ProxiesPage(QObject *parent = nullptr);
    ~ProxiesPage() override;

    const QList<ProxyGroupRow> &rows() const { return rows_; }
    ProxyCardType cardTypeValue() const { return cardType_; }
    ProxiesLayout layoutValue() const { return layout_; }

    int groupCount() const { return int(rows_.size()); }
    int proxyCount() const;
    bool allUnfolded() const;
    bool testingAny() const { return testingAny_; }
    QString cardType() const;
    QString iconStyle() const;
    QString styleType() const;
    bool customProfile() const { return custom_; }
    QString profileKey() const { return profileId_ < 0 ? QString() : QString::number(profileId_); }
    QStringList groupNames() const;
    int tabIndex() const { return tabIndex_; }
    void setTabIndex(int index);
    QString currentGroupName() const { return currentGroup_.value_or(QString()); }
    bool currentGroupTesting() const { return currentGroup_ && in_.testing.contains(*currentGroup_); }
    QString oneGroupName() const;

    // What a tap on `proxy` of `group` stores (a text; "" unpins), or
    // null when the group takes no selection.
    Q_INVOKABLE QVariant selectionFor(const QString &group, const QString &proxy) const;
    // Whether the member may be copied into the local proxies.
    Q_INVOKABLE bool addable(const QString &group, const QString &proxy) const;
    // The unfolded groups with `group` switched.
    Q_INVOKABLE QStringList toggledUnfoldSet(const QString &group) const;

signals:
    // Any row changed; `changedGroups` names the groups whose rows differ
    // from before (all of them when the order or the set changed).
    void rowsChanged();
    void groupsChanged(const QStringList &changedGroups, bool orderChanged);
    void styleChanged();
    void profileChanged();
    void tabIndexChanged();
    // The pager starts over on another list of groups: the group at
    // `tabIndex` becomes the profile's current one (when it is not yet).
    void tabsReplaced();

private:
    void schedule();
    void rebuild();
    void followCurrentGroup();
    const ProxyGroupRow *rowOf(const QString &group) const;

    ProxiesPageInputs in_;
    // The unfolded groups in their stored order.
    QStringList unfoldOrder_;
    QList<ProxyGroupRow> rows_;
    ProxyCardType cardType_ = ProxyCardType::standard;
    ProxiesLayout layout_ = ProxiesLayout::standard;
    ProxiesIconStyle iconStyle_ = ProxiesIconStyle::filled;
    ProxiesType styleType_ = ProxiesType::list;
    bool custom_ = false;
    qint64 profileId_ = -1;
    bool testingAny_ = false;
    std::optional<QString> currentGroup_;
    std::optional<QString> serverGroup_;
    // The names the pager was last given (empty before the first groups).
    QStringList tabNames_;
    int tabIndex_ = 0;
    QTimer coalesce_;
    bind::Watch<ProxiesListState> list_;
    bind::Watch<QList<Group>> groups_;
    bind::Watch<OrderedMap<QString>> selected_;
    bind::Watch<DelayMap> delays_;
    bind::Watch<QHash<QString, DelayTestPhase>> pending_;
    bind::Watch<QSet<QString>> testing_;
    bind::Watch<AppSettingProps> app_;
    bind::Watch<ProxiesStyleProps> style_;
    bind::Watch<std::optional<Profile>> profile_;
};

} // namespace veltrin::views
