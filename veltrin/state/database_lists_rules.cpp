/*
 * Holds the rule lists, global and per profile, and the ids of the rules disabled in each profile.
 * A rule's place is decided by an order key, so adding or moving rules means finding keys that
 * sort between their neighbours and writing only those rows. The shared edits live in
 * RuleListMixin, which takes the owner from ownerId(); the cells supply the queries. As with other
 * lists, each edit passes the next list and its write to optimistic().
 */
#include "veltrin/state/database_lists.h"

#include "veltrin/state/database_list_edits.h"

namespace veltrin {

using namespace list_edits;

// The rule list cells.
const NotifierCell<GlobalRules> globalRulesProvider = notifierCell<GlobalRules>("globalRules");
// One cell per profile id; the id given to the constructor goes into every query and write of that
// cell.
const CellFamily<qint64, NotifierCell<ProfileRules>> profileRulesProvider =
    notifierFamily<ProfileRules, qint64>("profileRules");
const CellFamily<qint64, NotifierCell<ProfileDisabledRuleIds>> profileDisabledRuleIdsProvider =
    notifierFamily<ProfileDisabledRuleIds, qint64>("profileDisabledRuleIds");

ProfileRules::ProfileRules(qint64 profileId) : profileId_(profileId) {}
ProfileDisabledRuleIds::ProfileDisabledRuleIds(qint64 profileId) : profileId_(profileId) {}

// ------------------------------------------------------------------- rules

namespace {

// Empty when there is no first rule, which the key generator takes as having no upper bound.
Indexing::Key firstRuleKey(const QList<Rule> &rules) { return rules.isEmpty() ? std::nullopt : itemKey(rules.first()); }

// Rows are built when the write runs, each tagged with the owner. The single transaction means a
// failing row leaves none of the batch stored.
DatabaseWrite putRulesInOneTransaction(QList<Rule> rules, std::optional<qint64> ownerId) {
    return [rules, ownerId]() -> QCoro::Task<void> {
        QList<RulesCompanion> rows;
        for (const Rule &rule : rules)
            rows.append(toCompanion(rule, ownerId));
        return database().transaction([rows](DbConnection &c) {
            for (const RulesCompanion &row : rows)
                TableInfoExt<RawRule>::put(c, row);
        });
    };
}

} // namespace

void RuleListMixin::put(Rule rule) {
    const QList<Rule> current = list();
    // A rule that already has a key keeps its place; one without gets a key worked out from the
    // first rule's. The keyed copy goes to both the list and the table, so the two agree on the
    // order.
    const Rule keyed = itemKey(rule) ? rule : rule.autoOrder(firstRuleKey(current));
    const QList<Rule> next = copyAndPut(current, keyed, [&](const Rule &r) { return r.id() == keyed.id(); });
    const std::optional<qint64> owner = ownerId();
    optimistic(next, [keyed, owner]() -> QCoro::Task<void> {
        return discardCount(database().rulesDao().putRule(keyed, owner));
    });
}

void RuleListMixin::putAll(QList<Rule> rules) {
    if (rules.isEmpty())
        return;
    const QList<Rule> current = list();
    // Asks for one ascending key per rule, all below the current first key. With three new rules
    // and a list starting at "a0", the three keys sort before "a0", so the batch lands on top in
    // its given order and no existing row needs a new key.
    const QList<QString> keys =
        indexing().generateNKeysBetween(std::nullopt, firstRuleKey(current), static_cast<int>(rules.size()));
    QList<Rule> keyed;
    for (qsizetype i = 0; i < rules.size(); ++i)
        keyed.append(rules[i].copyWith({.order = keys[i]}));
    // Putting the batch in front matches the order its keys give.
    optimistic(keyed + current, putRulesInOneTransaction(keyed, ownerId()));
}

void RuleListMixin::delAll(QList<qint64> ids) {
    QList<Rule> next = list();
    // An id missing from the list removes nothing here but is still passed to delRules().
    next.removeIf([&](const Rule &r) { return ids.contains(r.id()); });
    optimistic(next, [ids]() -> QCoro::Task<void> { return database().rulesDao().delRules(ids); });
}

void RuleListMixin::order(qsizetype oldIndex, qsizetype newIndex) {
    // Only the moved rule gets a new key, so a single row is updated however far it travels.
    // Reading the key below relies on movedWithKey() having set one.
    const auto [next, moved] = movedWithKey(list(), oldIndex, newIndex);
    const QString key = *moved.order();
    const qint64 id = moved.id();
    optimistic(next, [key, id]() -> QCoro::Task<void> { return discardCount(database().rulesDao().order(key, id)); });
}

DatabaseSubscription GlobalRules::watchList(std::function<void(QList<Rule>)> onData,
                                            std::function<void(std::exception_ptr)> onError) {
    return database().rulesDao().queryGlobalRules().watch(std::move(onData), std::move(onError));
}

QCoro::Task<QList<Rule>> GlobalRules::readList() { return database().rulesDao().queryGlobalRules().get(); }

DatabaseSubscription ProfileRules::watchList(std::function<void(QList<Rule>)> onData,
                                             std::function<void(std::exception_ptr)> onError) {
    return database().rulesDao().queryProfileRules(profileId_).watch(std::move(onData), std::move(onError));
}

QCoro::Task<QList<Rule>> ProfileRules::readList() { return database().rulesDao().queryProfileRules(profileId_).get(); }

void ProfileRules::insertAfterEach(QMap<qint64, Rule> copies) {
    // The helper chooses places and keys; the lambda only says how a copy takes its key. Just the
    // inserted rules are written, under this profile.
    const auto [next, inserted] = insertedAfterEach(
        list(), copies, [](const Rule &copy, QString key) { return copy.copyWith({.order = std::move(key)}); });
    if (inserted.isEmpty())
        return;
    optimistic(next, putRulesInOneTransaction(inserted, profileId_));
}

void ProfileRules::setAll(QList<Rule> rules) {
    // Replaces the whole list, so keys are generated afresh without bounds and any key a rule
    // brought along is overwritten. An empty list is not skipped, unlike in putAll(): it becomes
    // the next list and is written too.
    const QList<QString> keys = indexing().generateNKeys(static_cast<int>(rules.size()));
    QList<Rule> next;
    for (qsizetype i = 0; i < rules.size(); ++i)
        next.append(rules[i].copyWith({.order = keys[i]}));
    // Copied out so that the write, which may run later, holds no pointer to the cell.
    const qint64 profileId = profileId_;
    optimistic(next, [profileId, next]() -> QCoro::Task<void> {
        return runBatch(database(), [profileId, next](Batch &batch) {
            database().rulesDao().setProfileRulesWithBatch(profileId, batch, next);
        });
    });
}

DatabaseSubscription ProfileDisabledRuleIds::watchList(std::function<void(QList<qint64>)> onData,
                                                       std::function<void(std::exception_ptr)> onError) {
    return database().rulesDao().queryDisabledRuleIds(profileId_).watch(std::move(onData), std::move(onError));
}

QCoro::Task<QList<qint64>> ProfileDisabledRuleIds::readList() {
    return database().rulesDao().queryDisabledRuleIds(profileId_).get();
}

void ProfileDisabledRuleIds::put(qint64 ruleId) {
    QList<qint64> next = list();
    // Keeps an id from appearing twice: with 7, 3 in the list, putting 5 gives 5, 7, 3, while
    // putting 3 changes nothing. The write is issued in both cases.
    if (!next.contains(ruleId))
        next.prepend(ruleId);
    const qint64 profileId = profileId_;
    optimistic(next, [profileId, ruleId]() -> QCoro::Task<void> {
        return discardCount(database().rulesDao().putDisabled(profileId, ruleId));
    });
}

void ProfileDisabledRuleIds::del(qint64 ruleId) {
    QList<qint64> next = list();
    // An id that is not there leaves the list as it was, and the delete is still sent.
    next.removeAll(ruleId);
    const qint64 profileId = profileId_;
    optimistic(next, [profileId, ruleId]() -> QCoro::Task<void> {
        return discardCount(database().rulesDao().delDisabled(profileId, ruleId));
    });
}

} // namespace veltrin
