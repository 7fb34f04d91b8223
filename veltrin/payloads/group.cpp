#include "veltrin/payloads/group.h"

#include "veltrin/records/record_impl.h"

#include <QHash>
#include <array>

namespace veltrin {

VELTRIN_RECORD_IMPL(Group, VELTRIN_GROUP_FIELDS)

Group Group::fromJson(const Json &json) {
    if (!json.is_object())
        rec::throwNotObject(recordName, json);
    const Json &typeMember = rec::requiredMember(json, "type");
    if (!typeMember.is_string())
        rec::throwWrongKindAt("type", "a text", typeMember);
    const GroupType type = parseGroupType(QString::fromStdString(typeMember.get_ref<const std::string &>()));

    // The generated reader would take "type" as a wire name only: read the
    // other members through it, with the type already in place.
    const rec::FieldTable<Group> &t = recordFields();
    Data data{.type = type, .name = QString()};
    bool hasName = false;
    for (auto it = json.begin(); it != json.end(); ++it) {
        const int i = t.indexOf(it.key());
        if (i <= 0) // unknown keys, and "type" (field 0)
            continue;
        const rec::Field<Group> &f = t.fields[size_t(i)];
        if (it->is_null()) // null counts as missing: the default stays
            continue;
        rec::readAt(f.key, [&] { f.read(data, *it); });
        if (f.key == "name")
            hasName = true;
    }
    if (!hasName)
        rec::throwMissing("name");
    return Group(std::move(data));
}

Json Group::toJson() const {
    Json out = rec::writeJson(*this);
    out["type"] = wireName(type()).toStdString();
    return out;
}

QString Group::getCurrentSelectedName(const QString &proposalProxyName) const {
    if (isComputedSelected(type())) {
        if (now() && !now()->isEmpty())
            return *now();
        return proposalProxyName;
    }
    if (!proposalProxyName.isEmpty()) {
        bool member = all().isEmpty();
        for (qsizetype i = 0; !member && i < all().size(); ++i)
            member = all()[i].name() == proposalProxyName;
        if (member)
            return proposalProxyName;
    }
    return now().value_or(QString());
}

namespace {

// Indexes of recently asked lists, by list identity. Each entry holds its
// list (a shared, never changed copy), so a list's storage cannot be reused
// by another list while its index is cached; only a few lists are kept.
struct GroupIndex {
    QList<Group> list;
    QHash<QString, qsizetype> byName;
};

const GroupIndex &indexOf(const QList<Group> &groups) {
    thread_local std::array<GroupIndex, 4> cache;
    thread_local size_t next = 0;
    for (const GroupIndex &entry : cache) {
        if (entry.list.constData() == groups.constData() && entry.list.size() == groups.size())
            return entry;
    }
    GroupIndex &slot = cache[next];
    next = (next + 1) % cache.size();
    slot.list = groups;
    slot.byName.clear();
    slot.byName.reserve(groups.size());
    for (qsizetype i = 0; i < groups.size(); ++i)
        slot.byName.insert(groups[i].name(), i); // a later group replaces an earlier one
    return slot;
}

} // namespace

std::optional<Group> getGroup(const QList<Group> &groups, const QString &name) {
    if (groups.isEmpty())
        return std::nullopt;
    const GroupIndex &index = indexOf(groups);
    const auto it = index.byName.constFind(name);
    if (it == index.byName.constEnd())
        return std::nullopt;
    return index.list[*it];
}

std::optional<Group> panelServerGroup(const QList<Group> &groups, const std::optional<QString> &preferredGroupName) {
    if (preferredGroupName) {
        if (auto preferred = getGroup(groups, *preferredGroupName))
            return preferred;
    }
    for (const Group &group : groups) {
        const std::optional<QString> &now = group.now();
        if (now && !now->isEmpty() && !isBuiltinOutbound(*now))
            return group;
    }
    if (groups.isEmpty())
        return std::nullopt;
    return groups.first();
}

bool isBuiltinOutbound(const QString &name) {
    return name == u"DIRECT" || name == u"REJECT" || name == u"REJECT-DROP" || name == u"PASS";
}

VELTRIN_RECORD_IMPL(DelayState, VELTRIN_DELAY_STATE_FIELDS)

namespace {
int rankOf(qint64 delay) {
    if (delay > 0)
        return 0;
    if (delay == 0)
        return 1;
    if (delay == -1)
        return 2;
    return 3;
}
} // namespace

int DelayState::compareTo(const DelayState &other) const {
    const int a = rankOf(delay()), b = rankOf(other.delay());
    if (a != b)
        return a < b ? -1 : 1;
    if (delay() != other.delay())
        return delay() < other.delay() ? -1 : 1;
    if (group() != other.group())
        return group() ? -1 : 1;
    return 0;
}

VELTRIN_RECORD_IMPL(UpdatingMessage, VELTRIN_UPDATING_MESSAGE_FIELDS)

} // namespace veltrin
