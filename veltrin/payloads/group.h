#pragma once

// Proxy groups as the running core reports them (after the group builder has
// joined each group with its member proxies), the questions the screens ask
// of them, the sort key of proxies by delay, and the outcome of one failed
// item of a batch update.

#include "veltrin/common/json_fwd.h"
#include "veltrin/config/clash_config.h"
#include "veltrin/enum/enums.h"
#include "veltrin/records/record.h"

namespace veltrin {

#define VELTRIN_GROUP_FIELDS(F, R)                                                                                     \
    R(GroupType, type)                                                                                                 \
    F(QList<Proxy>, all, {})                                                                                           \
    F(std::optional<QString>, now, std::nullopt)                                                                       \
    F(std::optional<QString>, fixed, std::nullopt)                                                                     \
    F(std::optional<bool>, hidden, std::nullopt)                                                                       \
    F(std::optional<QString>, testUrl, std::nullopt)                                                                   \
    F(QString, icon, {})                                                                                               \
    R(QString, name)                                                                                                   \
    F(std::optional<QString>, serverDescription, std::nullopt)                                                         \
    F(QStringList, memberFlags, {})                                                                                    \
    F(QStringList, memberGroups, {})

// `type` is read with parseGroupType (the core's names such as "URLTest" and
// the wire names alike; another text fails with UnimplementedError) and
// written by its wire name ("url-test").
class Group {
    VELTRIN_RECORD(Group, VELTRIN_GROUP_FIELDS)
public:
    static Group fromJson(const Json &json);
    Json toJson() const;

    // The member to treat as selected, given the user's stored choice ("" for
    // none): automatically picking groups prefer `now`; others keep a stored
    // choice that is a member (any choice when the members are unknown).
    QString getCurrentSelectedName(const QString &proposalProxyName) const;
};

// The group with that name (the last one when several share it), looked up
// through an index built once per list.
std::optional<Group> getGroup(const QList<Group> &groups, const QString &name);

// The group whose current server the dashboard shows: the preferred one when
// it exists, else the first whose `now` names a real server, else the first.
std::optional<Group> panelServerGroup(const QList<Group> &groups,
                                      const std::optional<QString> &preferredGroupName = std::nullopt);

// "DIRECT", "REJECT", "REJECT-DROP" or "PASS", exactly.
bool isBuiltinOutbound(const QString &name);

#define VELTRIN_DELAY_STATE_FIELDS(F, R)                                                                               \
    F(qint64, delay, 0)                                                                                                \
    F(bool, group, false)

// Sort key of a proxy by delay: measured delays first (fastest first), then
// 0 (no delay recorded), then time-outs (-1), then other failures; on equal
// delays a state reached through a group comes first.
class DelayState {
    VELTRIN_RECORD(DelayState, VELTRIN_DELAY_STATE_FIELDS)
public:
    int compareTo(const DelayState &other) const;
    bool operator<(const DelayState &other) const { return compareTo(other) < 0; }
};

#define VELTRIN_UPDATING_MESSAGE_FIELDS(F, R)                                                                          \
    F(QString, label, {})                                                                                              \
    F(QString, message, {})

// One failed item of a batch update: its display label and the error text.
class UpdatingMessage {
    VELTRIN_RECORD(UpdatingMessage, VELTRIN_UPDATING_MESSAGE_FIELDS)
};

} // namespace veltrin
