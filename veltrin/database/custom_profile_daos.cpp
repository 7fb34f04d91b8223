/*
 * Reads and writes the tables behind custom profiles: rules and their per-profile disabled marks,
 * proxy groups, custom proxies and dialer links. Reads become Selectables whose rows pass through
 * the mapping functions here, from raw row to record; writes go the other way, from record to
 * companion or column values. Single writes run as tasks on the database, while the WithBatch
 * methods only queue steps on a batch the caller runs. The static methods ending in On work
 * directly on a connection, so several renames can share one transaction. Where SQL can't decide a
 * match exactly, it selects candidates and the C++ code makes the final check.
 */
#include "veltrin/database/custom_profile_daos.h"

#include "veltrin/common/indexing.h"
#include "veltrin/common/json.h"
#include "veltrin/common/json_limits.h"
#include "veltrin/profiles/references.h"
#include "veltrin/records/salvage.h"

namespace veltrin {

namespace {

// Names the options in both stages of reading a group: parsing the stored definition and decoding
// the assembled object.
const QString kGroupOptionsLabel = QStringLiteral("proxy group options");

// The keys a group keeps in columns of their own, never in its definition.
const char *const kGroupColumnKeys[] = {"profileId", "id", "name", "type", "proxies", "use", "order"};

const QString &rulesTable() { return schema::rules().name(); }
const QString &groupsTable() { return schema::proxyGroups().name(); }

// Keeps "no list" and "empty list" apart: nullopt becomes JSON null, an empty list becomes `[]`.
Json textListJson(const std::optional<QStringList> &values) {
    if (!values)
        return nullptr;
    Json array = Json::array();
    for (const QString &v : *values)
        array.push_back(v.toStdString());
    return array;
}

// Throws on malformed text and on any JSON that isn't an object, since the callers go on to set
// members by key.
Json definitionObject(const QString &text) {
    Json json = parseBoundedJson(text.toStdString());
    if (!json.is_object())
        throw JsonReadError(QStringLiteral("expected an object, found ") + QString::fromUtf8(json.type_name()));
    return json;
}

// The four logic actions whose content may nest RULE-SET references.
QList<SqlValue> logicActionNames() {
    QList<SqlValue> out;
    for (RuleAction action : enumValues<RuleAction>()) {
        if (action == RuleAction::AND || action == RuleAction::OR || action == RuleAction::NOT ||
            action == RuleAction::SUB_RULE)
            out.append(enumName(action));
    }
    return out;
}

// Rows whose content may nest a reference to the rule set: a pre-filter
// (LIKE ignores ASCII case); candidates are checked exactly afterwards.
SqlFilter nestingRuleSet(const QString &name) {
    // The arguments are the action names first and the LIKE pattern last, matching the order of
    // the placeholders in the text built below.
    SqlFilter filter;
    filter.args = logicActionNames();
    QStringList marks;
    // One placeholder per action name. This has to run before the LIKE pattern joins the
    // arguments, or the IN list would get one placeholder too many.
    for (qsizetype i = 0; i < filter.args.size(); ++i)
        marks.append(QStringLiteral("?"));
    filter.sql =
        QStringLiteral("(%1 IN (%2) AND %3 LIKE ? ESCAPE '\\')")
            .arg(queries::qualified(rulesTable(), QStringLiteral("rule_action")), marks.join(QStringLiteral(", ")),
                 queries::qualified(rulesTable(), QStringLiteral("content")));
    filter.args.append(queries::likeContaining(name));
    return filter;
}

// "<column> IN (?, ...)" over a chunk of ids, qualified by the table.
SqlFilter ownerIn(const QString &table, const QList<qint64> &ids) {
    SqlFilter filter = idIn(QStringLiteral("profile_id"), ids);
    // Prefixing works because the filter text begins with the column name; the table name keeps
    // profile_id unambiguous when the filter is combined with others.
    filter.sql = quoteIdentifier(table) + u'.' + filter.sql;
    return filter;
}

// Parentheses around both sides keep an OR inside one filter from escaping the AND. The arguments
// are joined in the same order as the texts, because the placeholders are bound by position.
SqlFilter both(const SqlFilter &a, const SqlFilter &b) {
    return SqlFilter{u'(' + a.sql + QStringLiteral(") AND (") + b.sql + u')', a.args + b.args};
}

SqlRows selectWhere(DbConnection &c, const TableInfo &table, const SqlFilter &where) {
    return c.query(tableops::selectAllColumns(table) + QStringLiteral(" WHERE ") + where.sql, where.args);
}

// The distinct (profile_id, <column>) pairs naming one of `names`, chunked.
Selectable<NamesByProfile> namesByProfile(Database &db, const QString &table, const QString &column,
                                          const QStringList &names) {
    // The text ends in "AND " on purpose: the name filter of each chunk is appended to it when the
    // query runs.
    const QString sql = QStringLiteral("SELECT DISTINCT profile_id, %1 AS name FROM %2 WHERE profile_id IS NOT NULL "
                                       "AND ")
                            .arg(quoteIdentifier(column), quoteIdentifier(table));
    return Selectable<NamesByProfile>(
        db, {table},
        [sql, column, names](DbConnection &c) {
            // The rows of all chunks are gathered into one SqlRows, so the decoder below sees a
            // single result however many statements ran.
            SqlRows all;
            queries::forEachChunk(names, [&](const QStringList &chunk) {
                const SqlFilter in = queries::textIn(column, chunk);
                queries::appendRows(all, c.query(sql + in.sql, in.args));
            });
            return all;
        },
        [](const SqlRows &rows) {
            // Groups the pairs by profile; a profile in which none of the names occurs gets no
            // entry at all. The inner set also absorbs a pair returned by two chunks when `names`
            // holds a duplicate.
            NamesByProfile out;
            for (qsizetype i = 0; i < rows.rows.size(); ++i) {
                const SqlRow row(rows, i);
                out[row.integer("profile_id")].insert(row.text("name"));
            }
            return out;
        });
}

// Gives one order key per list position; callers pair key i with element i to store the list's
// order.
QStringList keysFor(qsizetype n) { return indexing().generateNKeys(int(n)); }

// Queues one delete per chunk, so no statement binds more than kParameterChunk ids; an empty list
// queues nothing. The filter is copied into the step, but the table is held by reference and must
// outlive the run of the batch.
void deleteIdsInChunks(Batch &batch, const QList<qint64> &ids, const TableInfo &table) {
    for (qsizetype at = 0; at < ids.size(); at += queries::kParameterChunk) {
        const SqlFilter where = idIn(QStringLiteral("id"), ids.mid(at, queries::kParameterChunk));
        batch.add([&table, where](DbConnection &c) { tableops::remove(c, table, where); });
    }
}

} // namespace

// ------------------------------------------------------------------ mapping

Rule ruleFromRow(RawRule::Data &&row) {
    return Rule({.id = row.id,
                 .profileId = row.profileId,
                 .ruleAction = row.ruleAction,
                 .content = std::move(row.content),
                 .ruleTarget = std::move(row.ruleTarget),
                 .ruleProvider = std::move(row.ruleProvider),
                 .subRule = std::move(row.subRule),
                 .noResolve = row.noResolve,
                 .src = row.src,
                 .order = std::move(row.order)});
}

// A profile id passed in overrides the rule's own, which lets a caller assign rules to a profile.
// With neither present the id stays empty and the row is a global rule.
RulesCompanion toCompanion(const Rule &rule, std::optional<qint64> profileId) {
    return RulesCompanion{.id = rule.id(),
                          .profileId = profileId ? profileId : rule.profileId(),
                          .ruleAction = rule.ruleAction(),
                          .content = rule.content(),
                          .ruleTarget = rule.ruleTarget(),
                          .ruleProvider = rule.ruleProvider(),
                          .subRule = rule.subRule(),
                          .noResolve = rule.noResolve(),
                          .src = rule.src(),
                          .order = rule.order()};
}

DisabledRule toDisabledRule(const RawDisabledRule &row) {
    return DisabledRule({.profileId = row.profileId(), .ruleId = row.ruleId()});
}

DisabledRulesCompanion toCompanion(const DisabledRule &disabled) {
    return disabledRulesInsert(disabled.profileId(), disabled.ruleId());
}

// Rebuilds the full JSON form of a group from two sources, the definition text and the separate
// columns, then decodes it. If the definition is damaged, the options start from an empty object,
// and the name, type, proxies, use and order still come from their columns.
ProxyGroup toProxyGroup(const RawProxyGroup &row) {
    Json options = decodeOrRestoreDefault(
        kGroupOptionsLabel, [&] { return definitionObject(row.definition()); }, [] { return Json::object(); });
    // The columns win over same-named entries of the stored options.
    options["profileId"] = row.profileId();
    options["id"] = row.id();
    options["name"] = row.name().toStdString();
    options["type"] = row.type().toStdString();
    options["proxies"] = textListJson(row.proxies());
    options["use"] = textListJson(row.use());
    options["order"] = row.order() ? Json(row.order()->toStdString()) : Json(nullptr);
    return decodeSalvaging(kGroupOptionsLabel, options, [](const Json &json) { return ProxyGroup::fromJson(json); });
}

ProxyGroupsCompanion toCompanion(const ProxyGroup &group, std::optional<qint64> profileId,
                                 std::optional<QString> order) {
    // The group's own profile id comes first here and the argument is only a fallback, the
    // opposite of the rule mapping above. A group row can't exist without an owner, so having
    // neither is an error.
    const std::optional<qint64> owner = group.profileId() ? group.profileId() : profileId;
    if (!owner)
        throw InvalidDataException(QStringLiteral("Invalid data for proxy_groups: profile_id (no value)"));
    const Json full = group.toJson();
    // The definition holds just what has no column of its own. A group with a name, a `use` list
    // and a `use-position` map stores only `use-position` here; toProxyGroup adds the rest back
    // from the columns.
    Json definition = Json::object();
    for (const auto &item : full.items()) {
        // A named key, not a structured binding: Clang 14 cannot capture one.
        const std::string &key = item.key();
        // Null members are dropped, so an unset option leaves no entry in the stored text.
        if (item.value().is_null())
            continue;
        if (std::any_of(std::begin(kGroupColumnKeys), std::end(kGroupColumnKeys),
                        [&key](const char *column) { return key == column; }))
            continue;
        definition[key] = item.value();
    }
    return ProxyGroupsCompanion{.id = group.id(),
                                .profileId = *owner,
                                .name = group.name(),
                                .type = wireName(group.type()),
                                .proxies = group.proxies(),
                                .use = group.use(),
                                .definition = QString::fromStdString(definition.dump()),
                                .order = order ? order : group.order()};
}

CustomProxy customProxyFromRow(RawCustomProxy::Data &&row) {
    // A NULL column means that no options are marked empty, so it is read as an empty list of
    // names.
    const QStringList names = row.emptyOptions ? row.emptyOptions->values() : QStringList();
    return CustomProxy({.id = row.id,
                        .definition = std::move(row.definition),
                        .order = std::move(row.order),
                        .emptyOptions = CustomProxy::emptyOptionsFromNames(names)});
}

namespace {

// Stores the fields by their enum names, the form customProxyFromRow hands to
// emptyOptionsFromNames when reading.
OrderedSet<QString> emptyOptionNames(const CustomProxy &proxy) {
    QStringList names;
    for (ProxyField field : proxy.emptyOptions())
        names.append(enumName(field));
    return OrderedSet<QString>(names);
}

// The columns of toCompanion(proxy, order), in the table's order, without
// the copy of the definition a change set holds: a batch writes thousands.
ColumnValues customProxyColumns(const CustomProxy &proxy, const std::optional<QString> &order) {
    // Has to stay in step with toCompanion below: both choose the order key the same way, the
    // argument first and then the proxy's own, and a column added to one is needed in the other.
    return ColumnValues{{QStringLiteral("id"), dbcol::Int::toSql(proxy.id())},
                        {QStringLiteral("definition"), dbcol::JsonMapCol::toSql(proxy.definition())},
                        {QStringLiteral("order"), dbcol::OptText::toSql(order ? order : proxy.order())},
                        {QStringLiteral("empty_options"), dbcol::OptStringSetCol::toSql(emptyOptionNames(proxy))}};
}

} // namespace

CustomProxiesCompanion toCompanion(const CustomProxy &proxy, std::optional<QString> order) {
    return CustomProxiesCompanion{.id = proxy.id(),
                                  .definition = proxy.definition(),
                                  .order = order ? order : proxy.order(),
                                  .emptyOptions = emptyOptionNames(proxy)};
}

ProxyDialer toProxyDialer(const RawProxyDialer &row) {
    return ProxyDialer({.profileId = row.profileId(), .proxyId = row.proxyId(), .target = row.target()});
}

ProxyDialersCompanion toCompanion(const ProxyDialer &dialer) {
    return proxyDialersInsert(dialer.profileId(), dialer.proxyId(), dialer.target());
}

// -------------------------------------------------------------------- rules

RulesDao Database::rulesDao() { return RulesDao(*this); }

// Only rules owned by the profile are selected, whether or not they are marked disabled;
// queryAddedRules is the one that leaves disabled rules out.
Selectable<QList<Rule>> RulesDao::queryProfileRules(qint64 profileId) const {
    return queries::mappedSelect<RawRule, Rule>(*db_, ruleFromRow,
                                                queries::equals(rulesTable(), QStringLiteral("profile_id"), profileId),
                                                queries::orderNullsLastThenId(rulesTable()));
}

Selectable<QList<Rule>> RulesDao::queryGlobalRules() const {
    return queries::mappedSelect<RawRule, Rule>(
        *db_, ruleFromRow, SqlFilter{queries::qualified(rulesTable(), QStringLiteral("profile_id")) + " IS NULL", {}},
        queries::orderNullsLastThenId(rulesTable()));
}

// Selects the rules in effect for a profile: its own and the global ones, minus those with a
// disabled mark for this same profile. A global rule disabled in profile 1 therefore still shows
// up for profile 2.
Selectable<QList<Rule>> RulesDao::queryAddedRules(qint64 profileId) const {
    const QString owner = queries::qualified(rulesTable(), QStringLiteral("profile_id"));
    // The profile id is bound twice, once for the owner test and once for the subquery. The
    // subquery must not yield a NULL rule_id, since NOT IN over a list with a NULL is never true
    // and would filter out every rule.
    const SqlFilter where{QStringLiteral("(%1 IS NULL OR %1 = ?) AND %2 NOT IN (SELECT rule_id FROM disabled_rules "
                                         "WHERE profile_id = ?)")
                              .arg(owner, queries::qualified(rulesTable(), QStringLiteral("id"))),
                          {profileId, profileId}};
    // `IS NULL` gives 0 for the profile's own rules and 1 for global ones, so ascending order
    // lists the profile's rules first; the order key then sorts within both parts.
    QStringList orderBy{owner + QStringLiteral(" IS NULL ASC")};
    orderBy += queries::orderNullsLastThenId(rulesTable());
    // The filter reads disabled_rules too, so that table is passed along as one the result depends
    // on.
    return queries::mappedSelect<RawRule, Rule>(*db_, ruleFromRow, where, orderBy, {schema::disabledRules().name()});
}

Selectable<QList<qint64>> RulesDao::queryDisabledRuleIds(qint64 profileId) const {
    return Selectable<QList<qint64>>::fromSql(*db_, {schema::disabledRules().name()},
                                              QStringLiteral("SELECT rule_id FROM disabled_rules WHERE profile_id = ?"),
                                              {profileId},
                                              [](const SqlRows &rows) { return queries::integersOf(rows, "rule_id"); });
}

QCoro::Task<qint64> RulesDao::putRule(Rule rule, std::optional<qint64> profileId) const {
    // The companion is built before the task is handed over, and the lambda owns its copy, so
    // nothing on the worker refers back to the arguments.
    const RulesCompanion row = toCompanion(rule, profileId);
    return db_->run([row](DbConnection &c) { return TableInfoExt<RawRule>::put(c, row); });
}

QCoro::Task<qint64> RulesDao::order(QString orderKey, qint64 ruleId) const {
    // Only the order key is filled in; the rule is picked by the filter, so no other field of the
    // rule has to be known to move it.
    const RulesCompanion row{.order = std::optional<QString>(orderKey)};
    const SqlFilter where = idIn(QStringLiteral("id"), {ruleId});
    return db_->run([row, where](DbConnection &c) { return TableInfoExt<RawRule>::update(c, row, where); });
}

QCoro::Task<void> RulesDao::delRules(QList<qint64> ids) const {
    return runBatch(*db_, [ids](Batch &batch) { deleteIdsInChunks(batch, ids, schema::rules()); });
}

QCoro::Task<qint64> RulesDao::putDisabled(qint64 profileId, qint64 ruleId) const {
    const DisabledRulesCompanion row = disabledRulesInsert(profileId, ruleId);
    return db_->run([row](DbConnection &c) { return TableInfoExt<RawDisabledRule>::put(c, row); });
}

QCoro::Task<qint64> RulesDao::delDisabled(qint64 profileId, qint64 ruleId) const {
    const SqlFilter where{QStringLiteral("profile_id = ? AND rule_id = ?"), {profileId, ruleId}};
    return db_->run([where](DbConnection &c) { return TableInfoExt<RawDisabledRule>::remove(c, where); });
}

// Replaces the rules of one profile with the given list. Every rule is assigned to the profile and
// gets a new order key from its position, so the list's order decides and keys the rules had
// before are ignored.
void RulesDao::setProfileRulesWithBatch(qint64 profileId, Batch &batch, const QList<Rule> &rules) const {
    const QStringList keys = keysFor(rules.size());
    QList<RulesCompanion> rows;
    rows.reserve(rules.size());
    for (qsizetype i = 0; i < rules.size(); ++i)
        rows.append(toCompanion(rules[i].copyWith({.order = keys[i]}), profileId));
    // The filter confines the replacement to this profile's rows, which leaves global rules and
    // other profiles out of it.
    TableInfoExt<RawRule>::setAll(batch, rows, SqlFilter{QStringLiteral("profile_id = ?"), {profileId}}, true);
}

// Queues rules of any owner: no profile id is passed to the mapping, so a rule keeps its own and
// one without stays global. Order keys are made for the list as a whole, not per profile, which
// still keeps the relative order inside each profile.
void RulesDao::putAllWithBatch(Batch &batch, const QList<Rule> &rules, const QList<DisabledRule> &disabled) const {
    const QStringList keys = keysFor(rules.size());
    QList<RulesCompanion> rows;
    rows.reserve(rules.size());
    for (qsizetype i = 0; i < rules.size(); ++i)
        rows.append(toCompanion(rules[i].copyWith({.order = keys[i]})));
    // Rules are queued before the marks, because a mark refers to its rule by id.
    TableInfoExt<RawRule>::putAll(batch, std::move(rows));
    QList<DisabledRulesCompanion> marks;
    marks.reserve(disabled.size());
    for (const DisabledRule &mark : disabled)
        marks.append(toCompanion(mark));
    TableInfoExt<RawDisabledRule>::putAll(batch, std::move(marks));
}

// Empties both tables and then fills them again. Marks go before the rules they refer to, and
// putAllWithBatch adds them back in the reverse order. The result depends on the batch running its
// steps in the order they were added; otherwise the deletes could remove the new rows.
void RulesDao::setAllWithBatch(Batch &batch, const QList<Rule> &rules, const QList<DisabledRule> &disabled) const {
    batch.add([](DbConnection &c) { TableInfoExt<RawDisabledRule>::remove(c, std::nullopt); });
    batch.add([](DbConnection &c) { TableInfoExt<RawRule>::remove(c, std::nullopt); });
    putAllWithBatch(batch, rules, disabled);
}

QCoro::Task<qint64> RulesDao::renameRuleTarget(qint64 profileId, QString newName, QString oldName) const {
    return db_->run(
        [profileId, newName, oldName](DbConnection &c) { return renameRuleTargetOn(c, profileId, newName, oldName); });
}

// Matches the target exactly and only in this profile; global rules are left alone because a NULL
// profile_id is never equal to the bound id. Returns the number of rules changed.
qint64 RulesDao::renameRuleTargetOn(DbConnection &c, qint64 profileId, const QString &newName, const QString &oldName) {
    return c.execute(QStringLiteral("UPDATE rules SET rule_target = ? WHERE profile_id = ? AND rule_target = ?"),
                     {newName, profileId, oldName});
}

QCoro::Task<qint64> RulesDao::renameRuleProvider(QList<qint64> profileIds, QString newName, QString oldName) const {
    // No profiles means nothing to rename, so the task finishes with 0 without going to the
    // database.
    if (profileIds.isEmpty())
        return queries::finishedWith(0);
    return db_->run([profileIds, newName, oldName](DbConnection &c) {
        return renameRuleProviderOn(c, profileIds, newName, oldName);
    });
}

// Renames a rule set in the given profiles, both where a RULE_SET rule names it directly and where
// a logic rule nests it in its content. The result is the number of rules changed; no rule counts
// twice, since the two steps look at different actions.
qint64 RulesDao::renameRuleProviderOn(DbConnection &c, const QList<qint64> &profileIds, const QString &newName,
                                      const QString &oldName) {
    qint64 changed = 0;
    if (profileIds.isEmpty())
        return changed;
    // Keeps the chunks and both kinds of update together: a failure in a later chunk undoes the
    // earlier ones. Inside a caller's transaction this becomes a savepoint.
    c.transaction([&] {
        RenameMap renames;
        renames.set(oldName, newName);
        queries::forEachChunk(profileIds, [&](const QList<qint64> &chunk) {
            // Direct uses.
            const SqlFilter owners = ownerIn(rulesTable(), chunk);
            const SqlFilter direct{QStringLiteral("rule_action = ? AND rule_provider = ?"),
                                   {enumName(RuleAction::RULE_SET), oldName}};
            const SqlFilter where = both(owners, direct);
            // The new name is bound first because the SET placeholder precedes those of the
            // filter.
            changed += c.execute(QStringLiteral("UPDATE rules SET rule_provider = ? WHERE ") + where.sql,
                                 QList<SqlValue>{newName} + where.args);
            // References nested in logic rules.
            const SqlRows rows = selectWhere(c, schema::rules(), both(owners, nestingRuleSet(oldName)));
            for (qsizetype i = 0; i < rows.rows.size(); ++i) {
                const Rule rule = ruleFromRow(RowTraits<RawRule>::readData(SqlRow(rows, i, rulesTable())));
                // The LIKE filter matches substrings: when renaming `ads`, content naming only
                // `ads-extra` is a candidate as well. The parsed references decide, and such a
                // rule is skipped.
                if (!ruleSets(rule).contains(oldName))
                    continue;
                const Rule renamed = renamedRuleSets(rule, renames);
                // Only the content is written back, with NULL for a rule that has none; the other
                // columns stay as they are.
                c.execute(QStringLiteral("UPDATE rules SET content = ? WHERE id = ?"),
                          {renamed.content() ? SqlValue(*renamed.content()) : SqlValue(), rule.id()});
                ++changed;
            }
        });
    });
    return changed;
}

Selectable<NamesByProfile> RulesDao::targetsNaming(QStringList names) const {
    return namesByProfile(*db_, rulesTable(), QStringLiteral("rule_target"), names);
}

// Finds the custom profiles with a rule that uses the rule set, directly or nested in a logic
// rule. The join with profiles gives access to the profile type and also drops global rules, whose
// NULL profile_id matches no profile.
Selectable<QSet<qint64>> RulesDao::profileIdsUsingRuleProvider(QString name) const {
    const SqlFilter nested = nestingRuleSet(name);
    const QString sql =
        QStringLiteral("SELECT DISTINCT rules.profile_id AS profile_id, rules.rule_action AS rule_action, "
                       "rules.content AS content, rules.rule_provider AS rule_provider FROM rules JOIN profiles ON "
                       "profiles.id = rules.profile_id WHERE profiles.type = ? AND ((rules.rule_action = ? AND "
                       "rules.rule_provider = ?) OR ") +
        nested.sql + u')';
    // Bound in the order of the text: profile type, RULE_SET, the name, then the arguments of the
    // nested filter. The nested filter has to stay last.
    QList<SqlValue> args{enumName(ProfileType::custom), enumName(RuleAction::RULE_SET), name};
    args += nested.args;
    return Selectable<QSet<qint64>>::fromSql(
        *db_, {rulesTable(), schema::profiles().name()}, sql, args, [name](const SqlRows &rows) {
            QSet<qint64> out;
            for (qsizetype i = 0; i < rows.rows.size(); ++i) {
                const SqlRow row(rows, i);
                // A temporary rule with just the fields selected above, made so that ruleSets can
                // do the exact check; the id -1 is a filler that is not read here. DISTINCT covers
                // four columns, so a profile can appear in several rows, and the set reduces them
                // to one entry.
                const Rule rule({.id = -1,
                                 .ruleAction = row.enumeration<RuleAction>("rule_action"),
                                 .content = row.optionalText("content"),
                                 .ruleProvider = row.optionalText("rule_provider")});
                if (ruleSets(rule).contains(name))
                    out.insert(row.integer("profile_id"));
            }
            return out;
        });
}

// ------------------------------------------------------------- proxy groups

ProxyGroupsDao Database::proxyGroupsDao() { return ProxyGroupsDao(*this); }

Selectable<QList<ProxyGroup>> ProxyGroupsDao::query(qint64 profileId) const {
    return queries::mappedSelect<RawProxyGroup, ProxyGroup>(
        *db_, toProxyGroup, queries::equals(groupsTable(), QStringLiteral("profile_id"), profileId),
        queries::orderNullsLastThenId(groupsTable()));
}

// Gives the group names used across profiles, each once. With `except`, the groups of that profile
// are left out, but a name it shares with another profile is still listed.
Selectable<QStringList> ProxyGroupsDao::names(std::optional<qint64> except) const {
    QString sql = QStringLiteral("SELECT DISTINCT name FROM proxy_groups");
    QList<SqlValue> args;
    if (except) {
        sql += QStringLiteral(" WHERE profile_id != ?");
        args.append(*except);
    }
    return Selectable<QStringList>::fromSql(*db_, {groupsTable()}, sql, args, [](const SqlRows &rows) {
        QStringList out;
        for (qsizetype i = 0; i < rows.rows.size(); ++i)
            out.append(SqlRow(rows, i).text("name"));
        return out;
    });
}

Selectable<qint64> ProxyGroupsDao::profileGroupsCount(qint64 profileId) const {
    return Selectable<qint64>::fromSql(*db_, {groupsTable()},
                                       QStringLiteral("SELECT COUNT(*) AS n FROM proxy_groups WHERE profile_id = ?"),
                                       {profileId}, [](const SqlRows &rows) -> qint64 {
                                           // A count without a usable row or value is reported as
                                           // 0.
                                           if (rows.rows.isEmpty())
                                               return 0;
                                           return SqlRow(rows, 0).optionalInteger("n").value_or(0);
                                       });
}

// Puts the whole group with the new key, where RulesDao::order updates the key alone. The values
// in `group` are therefore written too, so it should be a current copy. The profile id argument is
// used only if the group has none.
QCoro::Task<qint64> ProxyGroupsDao::order(qint64 profileId, QString orderKey, ProxyGroup group) const {
    // A group that cannot be written (no profile id at all) fails the task.
    return db_->run([group, profileId, orderKey](DbConnection &c) {
        return TableInfoExt<RawProxyGroup>::put(c, toCompanion(group, profileId, orderKey));
    });
}

QCoro::Task<void> ProxyGroupsDao::delAll(QList<qint64> ids) const {
    return runBatch(*db_, [ids](Batch &batch) { deleteIdsInChunks(batch, ids, schema::proxyGroups()); });
}

// Unlike the rule counterpart, this makes no new order keys: each group is written with the key it
// carries, and the list's order is not stored.
void ProxyGroupsDao::setProfileGroupsWithBatch(qint64 profileId, Batch &batch, const QList<ProxyGroup> &groups) const {
    QList<ProxyGroupsCompanion> rows;
    for (const ProxyGroup &group : groups)
        rows.append(toCompanion(group, profileId));
    TableInfoExt<RawProxyGroup>::setAll(batch, rows, SqlFilter{QStringLiteral("profile_id = ?"), {profileId}}, true);
}

// Assigns order keys by list position. No fallback owner is given, so a group without a profile id
// throws here, while the rows are being built and before this call has queued any of them.
void ProxyGroupsDao::putAllWithBatch(Batch &batch, const QList<ProxyGroup> &groups) const {
    const QStringList keys = keysFor(groups.size());
    QList<ProxyGroupsCompanion> rows;
    rows.reserve(groups.size());
    for (qsizetype i = 0; i < groups.size(); ++i)
        rows.append(toCompanion(groups[i], std::nullopt, keys[i]));
    TableInfoExt<RawProxyGroup>::putAll(batch, std::move(rows));
}

// The delete has no filter and clears the groups of every profile; it must be queued before the
// new rows.
void ProxyGroupsDao::setAllWithBatch(Batch &batch, const QList<ProxyGroup> &groups) const {
    batch.add([](DbConnection &c) { TableInfoExt<RawProxyGroup>::remove(c, std::nullopt); });
    putAllWithBatch(batch, groups);
}

// Runs `transform` over the groups before any database work and collects those that came out
// different. If none did, no transaction is started; otherwise all updates succeed or fail
// together.
QCoro::Task<void> ProxyGroupsDao::rewrite(QList<ProxyGroup> groups,
                                          std::function<ProxyGroup(const ProxyGroup &)> transform) const {
    QList<std::pair<ProxyGroup, qint64>> changed;
    for (const ProxyGroup &group : groups) {
        const ProxyGroup result = transform(group);
        if (!(result == group))
            changed.append({result, group.id()});
    }
    if (changed.isEmpty())
        return queries::finished();
    return db_->transaction([changed](DbConnection &c) {
        for (const auto &[group, id] : changed)
            TableInfoExt<RawProxyGroup>::update(c, toCompanion(group, std::nullopt), idIn(QStringLiteral("id"), {id}));
    });
}

// Does the work of rewrite on a connection the caller already holds. It opens no transaction of
// its own: outside one, each update commits separately, and a failure midway leaves the earlier
// groups changed.
void ProxyGroupsDao::rewriteOn(DbConnection &c, const QList<ProxyGroup> &groups,
                               const std::function<ProxyGroup(const ProxyGroup &)> &transform) {
    for (const ProxyGroup &group : groups) {
        const ProxyGroup result = transform(group);
        if (!(result == group))
            TableInfoExt<RawProxyGroup>::update(c, toCompanion(result, std::nullopt),
                                                idIn(QStringLiteral("id"), {group.id()}));
    }
}

QCoro::Task<void> ProxyGroupsDao::renameUse(QList<qint64> profileIds, QString newName, QString oldName) const {
    if (profileIds.isEmpty())
        return queries::finished();
    return db_->transaction(
        [profileIds, newName, oldName](DbConnection &c) { renameUseOn(c, profileIds, newName, oldName); });
}

// Renames a provider in the `use` lists of the given profiles and, where present, in the position
// map stored inside the definition. Both are keyed by provider name, so changing only the list
// would leave the position under a name the group no longer uses.
void ProxyGroupsDao::renameUseOn(DbConnection &c, const QList<qint64> &profileIds, const QString &newName,
                                 const QString &oldName) {
    if (profileIds.isEmpty())
        return;
    c.transaction([&] {
        queries::forEachChunk(profileIds, [&](const QList<qint64> &chunk) {
            const SqlFilter where =
                both(ownerIn(groupsTable(), chunk),
                     SqlFilter{queries::qualified(groupsTable(), QStringLiteral("use")) + " IS NOT NULL", {}});
            // `use` holds a JSON list, so SQL only narrows the rows to those with a list; whether
            // the old name is in it is checked after decoding.
            const SqlRows rows = selectWhere(c, schema::proxyGroups(), where);
            for (qsizetype i = 0; i < rows.rows.size(); ++i) {
                const RawProxyGroup raw = RowTraits<RawProxyGroup>::read(SqlRow(rows, i, groupsTable()));
                const QStringList use = raw.use().value_or(QStringList());
                if (!use.contains(oldName))
                    continue;
                QStringList renamed = use;
                for (QString &name : renamed) {
                    if (name == oldName)
                        name = newName;
                }
                // Starts with the list alone; the definition joins the update only when the
                // position map mentions the old name.
                ProxyGroupsCompanion row{.use = std::optional<QStringList>(renamed)};
                const std::optional<UsePosition> positions = toProxyGroup(raw).usePosition();
                if (positions && positions->contains(oldName)) {
                    // Edits the stored JSON and not the decoded group, so the definition's other
                    // entries are kept as they were written.
                    Json definition = definitionObject(raw.definition());
                    Json map = Json::object();
                    // Rebuilds the map with one key exchanged: renaming `a` to `c` turns the
                    // entries for `a` and `b` into entries for `c` and `b`, with their positions
                    // unchanged.
                    for (const auto &[provider, position] : *positions)
                        map[(provider == oldName ? newName : provider).toStdString()] = position;
                    definition["use-position"] = std::move(map);
                    row.definition = QString::fromStdString(definition.dump());
                }
                TableInfoExt<RawProxyGroup>::update(c, row, idIn(QStringLiteral("id"), {raw.id()}));
            }
        });
    });
}

// Reads the `use` lists of all profiles and matches the name in C++, since the column is JSON
// text.
Selectable<QSet<qint64>> ProxyGroupsDao::profileIdsUsing(QString name) const {
    return Selectable<QSet<qint64>>::fromSql(
        *db_, {groupsTable()}, QStringLiteral("SELECT profile_id, use FROM proxy_groups WHERE use IS NOT NULL"), {},
        [name](const SqlRows &rows) {
            QSet<qint64> out;
            for (qsizetype i = 0; i < rows.rows.size(); ++i) {
                const SqlRow row(rows, i);
                // A damaged list is read as an empty one, so its group simply doesn't match and
                // the query goes on.
                if (StringListConverter::fromSql(row.text("use")).contains(name))
                    out.insert(row.integer("profile_id"));
            }
            return out;
        });
}

// ------------------------------------------------------------ custom proxies

CustomProxiesDao Database::customProxiesDao() { return CustomProxiesDao(*this); }

NonNullSelectable<CustomProxy> CustomProxiesDao::query() const {
    return TableInfoExt<RawCustomProxy>::readable<CustomProxy>(
        *db_, customProxyFromRow, std::nullopt, queries::orderNullsLastThenId(schema::customProxies().name()));
}

// The new key takes the place of the proxy's own in the companion, and the complete proxy is put,
// definition included.
QCoro::Task<qint64> CustomProxiesDao::order(QString orderKey, CustomProxy proxy) const {
    const CustomProxiesCompanion row = toCompanion(proxy, orderKey);
    return db_->run([row](DbConnection &c) { return TableInfoExt<RawCustomProxy>::put(c, row); });
}

QCoro::Task<void> CustomProxiesDao::delAll(QList<qint64> ids) const {
    return runBatch(*db_, [ids](Batch &batch) { deleteIdsInChunks(batch, ids, schema::customProxies()); });
}

// Passes no order key, so each proxy keeps its own; this differs from the rule and group versions,
// which number the list anew.
void CustomProxiesDao::putAllWithBatch(Batch &batch, const QList<CustomProxy> &proxies) const {
    TableInfoExt<RawCustomProxy>::putAll(
        batch, proxies, [](const CustomProxy &proxy, qsizetype) { return customProxyColumns(proxy, std::nullopt); });
}

void CustomProxiesDao::setAllWithBatch(Batch &batch, const QList<CustomProxy> &proxies) const {
    batch.add([](DbConnection &c) { TableInfoExt<RawCustomProxy>::remove(c, std::nullopt); });
    // The keys are made once and owned by the lambda, so they remain available for as long as the
    // batch keeps it; the index passed in pairs each proxy with the key of its list position.
    TableInfoExt<RawCustomProxy>::putAll(batch, proxies,
                                         [keys = keysFor(proxies.size())](const CustomProxy &proxy, qsizetype i) {
                                             return customProxyColumns(proxy, keys[i]);
                                         });
}

// ------------------------------------------------------------- dialer links

ProxyDialersDao Database::proxyDialersDao() { return ProxyDialersDao(*this); }

NonNullSelectable<ProxyDialer> ProxyDialersDao::query(qint64 profileId) const {
    return TableInfoExt<RawProxyDialer>::readable<ProxyDialer>(
        *db_, toProxyDialer, queries::equals(schema::proxyDialers().name(), QStringLiteral("profile_id"), profileId));
}

// With a target, stores the link for this profile and proxy; without one, removes it. Both paths
// give the number returned by the table operation.
QCoro::Task<qint64> ProxyDialersDao::set(qint64 profileId, qint64 proxyId, std::optional<QString> target) const {
    if (target) {
        const ProxyDialersCompanion row = proxyDialersInsert(profileId, proxyId, *target);
        return db_->run([row](DbConnection &c) { return TableInfoExt<RawProxyDialer>::put(c, row); });
    }
    const SqlFilter where{QStringLiteral("profile_id = ? AND proxy_id = ?"), {profileId, proxyId}};
    return db_->run([where](DbConnection &c) { return TableInfoExt<RawProxyDialer>::remove(c, where); });
}

QCoro::Task<qint64> ProxyDialersDao::renameTarget(qint64 profileId, QString newName, QString oldName) const {
    return db_->run(
        [profileId, newName, oldName](DbConnection &c) { return renameTargetOn(c, profileId, newName, oldName); });
}

// Updates links of this profile whose target equals the old name exactly, and returns how many
// there were.
qint64 ProxyDialersDao::renameTargetOn(DbConnection &c, qint64 profileId, const QString &newName,
                                       const QString &oldName) {
    return c.execute(QStringLiteral("UPDATE proxy_dialers SET target = ? WHERE profile_id = ? AND target = ?"),
                     {newName, profileId, oldName});
}

Selectable<NamesByProfile> ProxyDialersDao::targetsNaming(QStringList names) const {
    return namesByProfile(*db_, schema::proxyDialers().name(), QStringLiteral("target"), names);
}

// Replaces the links of one profile. Each entry of `links` becomes a row for the same profile, so
// an empty map queues a replacement with no rows.
void ProxyDialersDao::setProfileDialersWithBatch(qint64 profileId, Batch &batch, const DialerTargets &links) const {
    QList<ProxyDialersCompanion> rows;
    for (const auto &[proxyId, target] : links)
        rows.append(proxyDialersInsert(profileId, proxyId, target));
    TableInfoExt<RawProxyDialer>::setAll(batch, rows, SqlFilter{QStringLiteral("profile_id = ?"), {profileId}}, true);
}

// The rows carry the profile id of each link, so links of several profiles can go into one call.
void ProxyDialersDao::putAllWithBatch(Batch &batch, const QList<ProxyDialer> &dialers) const {
    TableInfoExt<RawProxyDialer>::putAll(batch, dialers,
                                         [](const ProxyDialer &dialer, qsizetype) { return toCompanion(dialer); });
}

// Clears the links of every profile first; the delete has to be queued ahead of the new rows.
void ProxyDialersDao::setAllWithBatch(Batch &batch, const QList<ProxyDialer> &dialers) const {
    batch.add([](DbConnection &c) { TableInfoExt<RawProxyDialer>::remove(c, std::nullopt); });
    putAllWithBatch(batch, dialers);
}

} // namespace veltrin
