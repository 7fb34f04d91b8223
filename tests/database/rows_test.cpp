/*
 * Moves rule, profile, proxy group, custom proxy and script records between C++ values and SQLite
 * rows and checks both directions. Rows come back through RowTraits and the readable queries, and
 * go out through companions or full records given to insert, update, put and batches. JSON columns
 * pass through converters, which either fall back to a default with a logged line or throw; a
 * value that cannot be read and has no fallback makes a readable query skip its row. Raw column
 * text is often read as well, to see what was really stored.
 */
#include "tests/database/database_test_support.h"
#include "veltrin/common/json.h"
#include "veltrin/database/table_ops.h"

using namespace veltrin;
using namespace veltrin::test;

namespace {

class RowsTest : public DatabaseTest {
protected:
    // Builds a result of one row by hand, so that mapping can be tested without a database. Names
    // and values pair by position: both lists must have the same length and order, ten entries
    // each for a rule.
    static SqlRows oneRow(QStringList columns, QList<SqlValue> values) {
        SqlRows rows;
        rows.columns = std::move(columns);
        rows.rows.append(std::move(values));
        return rows;
    }
    static QList<RawRule> allRules(Database &db) {
        return await(TableInfoExt<RawRule>::readable(db, std::nullopt, {QStringLiteral("\"rules\".\"id\"")}).get());
    }
};

TEST_F(RowsTest, RuleRowsMapByMemberName) {
    const QStringList columns{"id",       "profile_id", "rule_action", "content", "rule_target", "rule_provider",
                              "sub_rule", "no_resolve", "src",         "order"};
    // A NULL profile_id marks a global rule. The 3 in the ninth place belongs to src, and shows
    // that the reader tests against 0 rather than for 1.
    const SqlRows global =
        oneRow(columns, {qint64(1), SqlValue(), QStringLiteral("DOMAIN_SUFFIX"), QStringLiteral("a.example"),
                         QStringLiteral("DIRECT"), SqlValue(), SqlValue(), qint64(0), qint64(3), SqlValue()});
    const RawRule rule = RowTraits<RawRule>::read(SqlRow(global, 0));
    EXPECT_FALSE(rule.profileId().has_value());
    EXPECT_EQ(rule.ruleAction(), RuleAction::DOMAIN_SUFFIX);
    EXPECT_TRUE(rule.src()) << "any value but 0 reads as true";
    EXPECT_FALSE(rule.noResolve());

    struct Case {
        const char *name;
        QList<SqlValue> values;
    };
    // Each row departs from a readable one in a single value, so the throw can be put down to it:
    // a hyphen where the member name has an underscore, a NULL no_resolve, and the text x as id.
    // The remaining NULLs stand in columns that accept them.
    const Case broken[] = {
        {"wire spelling instead of the member name",
         {qint64(1), SqlValue(), QStringLiteral("DOMAIN-SUFFIX"), SqlValue(), SqlValue(), SqlValue(), SqlValue(),
          qint64(0), qint64(0), SqlValue()}},
        {"NULL in a NOT NULL column",
         {qint64(1), SqlValue(), QStringLiteral("MATCH"), SqlValue(), SqlValue(), SqlValue(), SqlValue(), SqlValue(),
          qint64(0), SqlValue()}},
        {"text in an integer column",
         {QStringLiteral("x"), SqlValue(), QStringLiteral("MATCH"), SqlValue(), SqlValue(), SqlValue(), SqlValue(),
          qint64(0), qint64(0), SqlValue()}},
    };
    for (const Case &c : broken) {
        const SqlRows rows = oneRow(columns, c.values);
        EXPECT_THROW(RowTraits<RawRule>::read(SqlRow(rows, 0)), RowMappingError) << c.name;
    }
}

TEST_F(RowsTest, TextFormAndEquality) {
    const RawDisabledRule a({.profileId = 7, .ruleId = 9});
    EXPECT_EQ(a.toString(), QStringLiteral("RawDisabledRule(profileId: 7, ruleId: 9)"));
    EXPECT_EQ(a, RawDisabledRule({.profileId = 7, .ruleId = 9}));
    EXPECT_NE(a, RawDisabledRule({.profileId = 7, .ruleId = 8}));
    // Equal records must give equal hash codes, or a hash container would fail to find an entry it
    // holds.
    EXPECT_EQ(a.hashCode(), RawDisabledRule({.profileId = 7, .ruleId = 9}).hashCode());
    const RawProfile secret({.ageSecretKey = QStringLiteral("AGE-SECRET-KEY-1ABC")});
    EXPECT_FALSE(secret.toString().contains(QStringLiteral("AGE-SECRET-KEY-1ABC")));
}

// A slot in a companion has three states: absent leaves the column alone, or to its default on
// insert; present with a value writes it; present without a value writes NULL.
TEST_F(RowsTest, ChangeSetsWriteOnlyTheirPresentSlots) {
    Database db(dbPath());
    // The insert form with only the rule action: defaults and NULLs, id from SQLite.
    const qint64 id =
        await(db.run([](DbConnection &c) { return TableInfoExt<RawRule>::insert(c, rulesInsert(RuleAction::MATCH)); }));
    EXPECT_EQ(rows(db, QStringLiteral("SELECT id, profile_id, rule_action, content, no_resolve, src FROM rules")),
              QStringList{QString::number(id) + QStringLiteral("|NULL|MATCH|NULL|0|0")});

    exec(db, QStringLiteral("INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, "
                            "auto_update, selected_map, unfold_set) VALUES (1, 'custom', 'p', '', 'standard', 0, 0, "
                            "'{}', '[]')"));
    const ProxyGroupsCompanion group = proxyGroupsInsert(1, QStringLiteral("G"), QStringLiteral("select"),
                                                         {.id = 5, .proxies = QStringList{QStringLiteral("a")}});
    (void)await(db.run([group](DbConnection &c) { return TableInfoExt<RawProxyGroup>::insert(c, group); }));
    // An update with only `use` and `definition` present changes those two.
    const ProxyGroupsCompanion change{.use = QStringList{QStringLiteral("sub")},
                                      .definition = QStringLiteral(R"({"lazy":true})")};
    (void)await(db.run([change](DbConnection &c) {
        return TableInfoExt<RawProxyGroup>::update(c, change, {QStringLiteral("id = ?"), {qint64(5)}});
    }));
    EXPECT_EQ(rows(db, QStringLiteral("SELECT name, type, proxies, use, definition FROM proxy_groups")),
              QStringList{QStringLiteral(R"(G|select|["a"]|["sub"]|{"lazy":true})")});

    // A present profile slot without value makes the rule global again.
    (void)await(db.run([id](DbConnection &c) {
        // The rule was inserted with a NULL profile_id, so it is first tied to profile 1. Without
        // this step the column would read NULL even if the second update wrote nothing.
        TableInfoExt<RawRule>::update(c, {.profileId = qint64(1)}, {QStringLiteral("id = ?"), {id}});
        return TableInfoExt<RawRule>::update(c, {.profileId = std::nullopt}, {QStringLiteral("id = ?"), {id}});
    }));
    EXPECT_EQ(rows(db, QStringLiteral("SELECT profile_id FROM rules")), QStringList{QStringLiteral("NULL")});

    // An insert without a required column is refused before any SQL runs.
    try {
        (void)await(db.run([](DbConnection &c) {
            // The companion lacks both profile_id and type, and the one exception has to name
            // both, not stop at the first missing column.
            return TableInfoExt<RawProxyGroup>::insert(c, ProxyGroupsCompanion{.name = QStringLiteral("x")});
        }));
        ADD_FAILURE() << "no failure";
    } catch (const InvalidDataException &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("profile_id (required)"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("type (required)")));
    }
}

// Calls put twice for profile 1, with a rule hanging from it in between. A put that deleted and
// inserted the row anew would set off the cascade and take the rule along; an update in place
// leaves it.
TEST_F(RowsTest, UpsertUpdatesInPlaceAndKeepsChildren) {
    Database db(dbPath());
    const ProfilesCompanion profile = profilesInsert(ProfileType::custom, QStringLiteral("a"), QString(),
                                                     ExtendType::standard, 0, false, {}, {}, {.id = 1});
    (void)await(db.run([profile](DbConnection &c) { return TableInfoExt<RawProfile>::put(c, profile); }));
    exec(db, QStringLiteral("INSERT INTO rules (id, profile_id, rule_action) VALUES (2, 1, 'MATCH')"));
    const RawProfile renamed({.id = 1,
                              .type = ProfileType::custom,
                              .label = QStringLiteral("b"),
                              .lastUpdateDate = DateTime::parse(QStringLiteral("2024-05-06T12:00:00.900")),
                              .selectedMap = OrderedMap<QString>{{QStringLiteral("G"), QStringLiteral("x")}},
                              .unfoldSet = OrderedSet<QString>{QStringLiteral("b"), QStringLiteral("a")}});
    const qint64 rowid =
        await(db.run([renamed](DbConnection &c) { return TableInfoExt<RawProfile>::put(c, renamed); }));
    EXPECT_EQ(rowid, 1);
    EXPECT_EQ(rows(db, QStringLiteral("SELECT label, selected_map, unfold_set, overrides FROM profiles")),
              QStringList{QStringLiteral(R"(b|{"G":"x"}|["b","a"]|NULL)")});
    EXPECT_EQ(rows(db, QStringLiteral("SELECT id FROM rules")), QStringList{QStringLiteral("2")});

    const QList<RawProfile> read = await(TableInfoExt<RawProfile>::readable(db).get());
    ASSERT_EQ(read.size(), 1);
    // The fraction of a second is dropped.
    EXPECT_EQ(read.first().lastUpdateDate(), DateTime::parse(QStringLiteral("2024-05-06T12:00:00")));
    // With the date put back, the record read must equal the one written, so the 900 milliseconds
    // are the only loss in the round trip.
    EXPECT_EQ(read.first().copyWith({.lastUpdateDate = renamed.lastUpdateDate()}), renamed);
}

TEST_F(RowsTest, ConvertersWriteCompactJsonAndRestoreDefaults) {
    EXPECT_EQ(StringSetConverter::toSql(OrderedSet<QString>{QStringLiteral("b"), QStringLiteral("a")}),
              QStringLiteral(R"(["b","a"])"));
    EXPECT_EQ(StringSetConverter::fromSql(QStringLiteral(R"(["a","a","b"])")),
              (OrderedSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    // Overrides with nothing set are stored as NULL, not as an empty object, so empty and absent
    // overrides look the same when read back.
    EXPECT_EQ(ProfileOverridesConverter::toSql(ProfileOverrides()), std::nullopt);
    EXPECT_EQ(ProfileOverridesConverter::fromSql(std::nullopt), std::nullopt);
    EXPECT_EQ(SubscriptionInfoConverter::toSql(std::nullopt), std::nullopt);
    EXPECT_EQ(SubscriptionInfoConverter::toSql(SubscriptionInfo({.upload = 1})),
              QStringLiteral(R"({"upload":1,"download":0,"total":0,"expire":0})"));

    // The conversion is held as a function so that it runs inside the loop, after that case's log
    // capture has started. The label is the part of the log message that names the kind of value.
    struct Case {
        const char *name;
        std::function<bool()> readsDefault;
        const char *label;
    };
    // One bad element costs the whole value: a number in the map empties the map, and in the set
    // the good element a is lost along with the 2. Valid JSON of the wrong shape is treated like
    // text that does not parse.
    const Case cases[] = {
        {"a map stored as an array", [] { return StringMapConverter::fromSql(QStringLiteral("[]")).isEmpty(); },
         "string map"},
        {"a map with a number value",
         [] { return StringMapConverter::fromSql(QStringLiteral(R"({"a":1})")).isEmpty(); }, "string map"},
        {"a list that is not JSON", [] { return StringListConverter::fromSql(QStringLiteral("[")).isEmpty(); },
         "string list"},
        {"a set with a non-text element",
         [] { return StringSetConverter::fromSql(QStringLiteral(R"(["a",2])")).isEmpty(); }, "string set"},
        {"overrides that are not an object",
         [] { return !ProfileOverridesConverter::fromSql(QStringLiteral("[1]")).has_value(); }, "profile overrides"},
        {"subscription info that is not JSON",
         [] { return !SubscriptionInfoConverter::fromSql(QStringLiteral("{")).has_value(); }, "subscription info"},
    };
    for (const Case &c : cases) {
        // A capture made anew for each case keeps the count at one; a shared one would add up the
        // string map lines of the first two cases.
        LogCapture log;
        EXPECT_TRUE(c.readsDefault()) << c.name;
        const QStringList lines = log.matching(QStringLiteral("Discarded damaged ") + QLatin1String(c.label) +
                                               QStringLiteral(" and restored defaults: "));
        EXPECT_EQ(lines.size(), 1) << c.name << ": " << log.lines().join(u'\n').toStdString();
    }
    EXPECT_ANY_THROW(JsonMapConverter::fromSql(QStringLiteral("[]")));
    EXPECT_ANY_THROW(IconSetIconsConverter::fromSql(QStringLiteral("[1]")));
    EXPECT_ANY_THROW(IpQualityConverter::fromSql(QStringLiteral("not json")));
}

TEST_F(RowsTest, DamagedJsonWithAFallbackStillReadsTheRow) {
    Database db(dbPath());
    exec(db, QStringLiteral("INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, "
                            "auto_update, selected_map, unfold_set) VALUES (1, 'url', 'p', 'https://e.example', "
                            "'standard', 0, 1, '[\"not\",\"a\",\"map\"]', '[]')"));
    LogCapture log;
    const QList<RawProfile> read = await(TableInfoExt<RawProfile>::readable(db).get());
    ASSERT_EQ(read.size(), 1);
    EXPECT_TRUE(read.first().selectedMap().isEmpty());
    EXPECT_EQ(log.matching(QStringLiteral("Discarded damaged string map and restored defaults: ")).size(), 1);
    EXPECT_EQ(rows(db, QStringLiteral("SELECT selected_map FROM profiles")),
              QStringList{QStringLiteral(R"(["not","a","map"])")})
        << "the stored text stays until the row is written";
}

TEST_F(RowsTest, UnreadableRowsAreSkippedWithAWarning) {
    Database db(dbPath());
    exec(db, QStringLiteral("INSERT INTO custom_proxies (id, definition, \"order\") VALUES (1, '{\"name\":\"a\"}', "
                            "'a0'), (2, 'not json', 'a1'), (3, '{\"name\":\"c\"}', 'a2')"));
    LogCapture log;
    // The mapper asks for the id alone, yet row 2 is missing: the whole record is decoded first
    // and the mapper sees just the finished ones.
    const QList<qint64> ids = await(
        TableInfoExt<RawCustomProxy>::readable<qint64>(db, [](const RawCustomProxy &p) { return p.id(); }, std::nullopt,
                                                       {QStringLiteral("\"custom_proxies\".\"order\"")})
            .get());
    EXPECT_EQ(ids, (QList<qint64>{1, 3}));
    const QStringList warnings = log.matching(QStringLiteral("Skipped unreadable custom_proxies row: "));
    EXPECT_EQ(warnings.size(), 1) << log.lines().join(u'\n').toStdString();

    // A query whose only row is unreadable: an empty list, and no single row.
    exec(db, QStringLiteral("INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, "
                            "auto_update, selected_map, unfold_set) VALUES (1, 'remote', 'p', '', 'standard', 0, 1, "
                            "'{}', '[]')"));
    // The table accepts the type remote, but no profile type has that name, so the row fails in
    // mapping rather than in the insert.
    const auto profiles = TableInfoExt<RawProfile>::readable(db);
    EXPECT_TRUE(await(profiles.get()).isEmpty());
    EXPECT_FALSE(await(profiles.getSingleOrNull()).has_value());
    // Both reads ran their own query and each met the bad row once, 1 + 1 = 2. The earlier
    // custom_proxies warning does not match this prefix.
    EXPECT_EQ(log.matching(QStringLiteral("Skipped unreadable profiles row: ")).size(), 2);
}

TEST_F(RowsTest, ChunkedDeletesAndReplaceAllRunAsOneBatch) {
    Database db(dbPath());
    QList<qint64> ids;
    // Gives 1801 ids, which need three statements for a chunk of 601 to 900 ids; at 900 the chunks
    // hold 900, 900 and 1, so a lost remainder would show.
    for (qint64 i = 1; i <= 1801; ++i)
        ids.append(i);
    (void)await(db.transaction([ids](DbConnection &c) {
        for (qint64 id : ids)
            TableInfoExt<RawScript>::put(c, RawScript({.id = id, .label = QStringLiteral("s")}));
    }));
    int notifications = 0;
    const DatabaseSubscription listening = db.onTablesChanged([&](const QSet<QString> &) { ++notifications; });
    // deleteInChunks just queues its statements here; the table is untouched until runIn executes
    // them on a connection.
    Batch batch;
    TableInfoExt<RawScript>::deleteInChunks(
        batch, ids, [](const TableInfo &, const QList<qint64> &chunk) { return idIn(QStringLiteral("id"), chunk); });
    EXPECT_EQ(batch.size(), 3);
    (void)await(db.run([batch](DbConnection &c) { batch.runIn(c); }));
    EXPECT_EQ(rows(db, QStringLiteral("SELECT COUNT(*) FROM scripts")), QStringList{QStringLiteral("0")});
    // Notifications arrive through the event loop. Waiting for the first before starting the next
    // batch keeps the two apart in the count.
    spinUntil([&] { return notifications > 0; });

    const QList<RawScript> replacement{RawScript({.id = 7, .label = QStringLiteral("x")}),
                                       RawScript({.id = 8, .label = QStringLiteral("y")})};
    (void)await(runBatch(db, [replacement](Batch &b) {
        TableInfoExt<RawScript>::setAll(b, replacement, SqlFilter{QStringLiteral("id NOT IN (7, 8)"), {}});
    }));
    EXPECT_EQ(await(db.run([](DbConnection &c) { return TableInfoExt<RawScript>::count(c); })), 2);
    spinUntil([&] { return notifications > 1; });
    EXPECT_EQ(notifications, 2) << "one notification per batch";
}

} // namespace
