// The store's write and read paths against bare SQLite in the same run.
//
// Write: 10,000 rules of one custom profile and 20,000 custom proxies (from
// the 8 MB generated profile) replaced in one batch through the access
// objects (`setProfileRulesWithBatch`, `CustomProxiesDao::setAllWithBatch`,
// `runBatch`, awaited on the event loop), against bare sqlite3 doing the
// same deletes and inserts with two statements prepared once, in one
// transaction, on a file with the same schema and foreign keys on. The bare
// side starts from the same records: it converts the texts and encodes each
// proxy definition as JSON, with the order keys given.
//
// Read: the same rows read back through `queryProfileRules` and
// `CustomProxiesDao::query` (awaited), against a bare SELECT of the same
// rows and order that builds the same records with the same JSON decode.
//
// Each benchmark alternates the two sides per iteration: the time is the
// access objects', `bare_ms` the baseline's and `ratio` the quotient of the
// totals.

#include "bench/bench_main.h"
#include "tests/support/async.h"
#include "tests/support/generated_profile.h"
#include "veltrin/common/indexing.h"
#include "veltrin/common/json_limits.h"
#include "veltrin/database/custom_profile_daos.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

using namespace veltrin;

namespace {

// Times the same replace and the same read on two separate SQLite files, one through the access
// objects and one through the sqlite3 C API. Both sides draw on one set of records, built once and
// shared by the benchmarks, and on one pair of stores that lives for the whole process. The write
// benchmark replaces the rows on each side in turn; the read benchmark first fills both files
// itself, checks that the two sides return equal records, and only then starts timing. Only the
// access objects' time is handed to the benchmark library; the bare time goes into counters.
constexpr int kRules = 10000;
constexpr int kProxies = 20000;
constexpr qint64 kProfileId = 1;

// The input of both write paths. The key lists run parallel to the record lists: ruleKeys[i] is
// the order key of rules[i], and likewise for the proxies.
struct Rows {
    QList<Rule> rules;
    QList<CustomProxy> proxies;
    QStringList ruleKeys;
    QStringList proxyKeys;
};

// Built on the first call and kept, so a caller that must not time the generation has to call this
// beforehand.
const Rows &rows() {
    static const Rows r = [] {
        Rows out;
        const nlohmann::ordered_json profile = test::generatedProfile(kProxies, 500, 100000);
        const auto &rules = profile["rules"];
        // The rules are taken by index, so the profile must hold at least kRules of them. Ids
        // start at 1: index 0 becomes rule 1 and index 9,999 rule 10,000.
        for (int i = 0; i < kRules; ++i)
            out.rules.append(Rule::parse(QString::fromStdString(rules[size_t(i)].get<std::string>()), i + 1)
                                 .copyWith({.profileId = kProfileId}));
        const auto &proxies = profile["proxies"];
        for (int i = 0; i < kProxies; ++i)
            out.proxies.append(CustomProxy::fromDefinition(Json(proxies[size_t(i)]), i + 1));
        // Only the bare write uses these keys; the access objects are given the records alone.
        out.ruleKeys = indexing().generateNKeys(kRules);
        out.proxyKeys = indexing().generateNKeys(kProxies);
        return out;
    }();
    return r;
}

// Throws with the connection's latest error text, so it has to run before another call on that
// connection replaces the text. `expected` is there for sqlite3_step, which reports success as
// SQLITE_DONE and not SQLITE_OK.
void check(int rc, sqlite3 *db, int expected = SQLITE_OK) {
    if (rc != expected)
        throw std::runtime_error(sqlite3_errmsg(db));
}

void exec(sqlite3 *db, const char *sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }

// Owns one prepared statement and finalizes it at the end of its scope, also when a step throws.
// It has to end before its connection is closed, because sqlite3_close refuses while statements
// are outstanding.
struct Statement {
    Statement(sqlite3 *db, const char *sql) { check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db); }
    ~Statement() { sqlite3_finalize(s); }
    sqlite3_stmt *s = nullptr;
};

// Binds SQL NULL for an absent value, while an empty string stays an empty text. SQLITE_TRANSIENT
// makes SQLite copy the bytes, which is needed because the UTF-8 buffer dies on return.
void bindText(sqlite3_stmt *s, int at, const std::optional<QString> &text) {
    if (!text) {
        sqlite3_bind_null(s, at);
        return;
    }
    const QByteArray utf8 = text->toUtf8();
    sqlite3_bind_text(s, at, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Runs a statement that returns no rows, then resets it so the next row can be bound. A reset
// keeps the old bindings, so callers in a loop must bind every parameter again.
void stepDone(sqlite3 *db, sqlite3_stmt *s) {
    check(sqlite3_step(s), db, SQLITE_DONE);
    sqlite3_reset(s);
}

// Keeps NULL apart from an empty text, mirroring bindText. The text is copied into the QString,
// since SQLite's pointer is good only until the next step, reset or finalize.
std::optional<QString> columnText(sqlite3_stmt *s, int at) {
    if (sqlite3_column_type(s, at) == SQLITE_NULL)
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, at)), sqlite3_column_bytes(s, at));
}

// Two files with the current schema and one custom profile each: one for
// the access objects, one opened bare.
struct Stores {
    // Declared first and so destroyed last, after the destructor body has closed both files inside
    // it.
    QTemporaryDir dir;
    std::unique_ptr<Database> db;
    sqlite3 *bare = nullptr;

    // Database creates the schema in both files, so the bare side needs no copy of it here. Each
    // file also gets the profile row that the rules name by kProfileId.
    Stores() {
        const QString insertProfile =
            QStringLiteral("INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, "
                           "auto_update, selected_map, unfold_set, send_device_headers) VALUES (%1, '%2', 'bench', '', "
                           "'standard', 0, 0, '{}', '[]', 0)")
                .arg(kProfileId)
                .arg(enumName(ProfileType::custom));
        const QString barePath = dir.filePath(QStringLiteral("bare.sqlite"));
        {
            // The inner scope closes this Database before the same file is opened bare, leaving
            // the bare connection as its only user.
            Database schemaOnly(barePath);
            test::await(schemaOnly.run([&](DbConnection &c) { return c.execute(insertProfile); }));
        }
        check(sqlite3_open(barePath.toUtf8().constData(), &bare), bare);
        exec(bare, "PRAGMA foreign_keys = ON");
        db = std::make_unique<Database>(dir.filePath(QStringLiteral("dao.sqlite")));
        test::await(db->run([&](DbConnection &c) { return c.execute(insertProfile); }));
    }
    ~Stores() {
        db.reset();
        sqlite3_close(bare);
    }
};

Stores &stores() {
    static Stores s;
    return s;
}

// Both replacements go into one batch, and awaiting it puts the completed write, not just its
// queueing, inside the measured time.
void writeThroughDaos(Database &db) {
    const Rows &r = rows();
    test::await(runBatch(db, [&](Batch &batch) {
        db.rulesDao().setProfileRulesWithBatch(kProfileId, batch, r.rules);
        db.customProxiesDao().setAllWithBatch(batch, r.proxies);
    }));
}

// Deletes before inserting because each call writes the same ids again. The inner braces finalize
// the three statements before COMMIT.
void writeBare(sqlite3 *db) {
    const Rows &r = rows();
    exec(db, "BEGIN");
    {
        Statement deleteRules(db, "DELETE FROM rules WHERE profile_id = ?");
        sqlite3_bind_int64(deleteRules.s, 1, kProfileId);
        stepDone(db, deleteRules.s);
        Statement insertRule(db, "INSERT INTO rules (id, profile_id, rule_action, content, rule_target, "
                                 "rule_provider, sub_rule, no_resolve, src, \"order\") VALUES (?, ?, ?, ?, ?, ?, ?, "
                                 "?, ?, ?)");
        for (qsizetype i = 0; i < r.rules.size(); ++i) {
            const Rule &rule = r.rules[i];
            sqlite3_stmt *s = insertRule.s;
            sqlite3_bind_int64(s, 1, rule.id());
            sqlite3_bind_int64(s, 2, kProfileId);
            bindText(s, 3, enumName(rule.ruleAction()));
            bindText(s, 4, rule.content());
            bindText(s, 5, rule.ruleTarget());
            bindText(s, 6, rule.ruleProvider());
            bindText(s, 7, rule.subRule());
            sqlite3_bind_int(s, 8, rule.noResolve() ? 1 : 0);
            sqlite3_bind_int(s, 9, rule.src() ? 1 : 0);
            bindText(s, 10, r.ruleKeys[i]);
            stepDone(db, s);
        }
        exec(db, "DELETE FROM custom_proxies");
        Statement insertProxy(db,
                              "INSERT INTO custom_proxies (id, definition, \"order\", empty_options) VALUES (?, ?, ?, "
                              "?)");
        for (qsizetype i = 0; i < r.proxies.size(); ++i) {
            const CustomProxy &proxy = r.proxies[i];
            sqlite3_stmt *s = insertProxy.s;
            sqlite3_bind_int64(s, 1, proxy.id());
            // The encoding is done here, inside the timed call, and not once in rows(), so it
            // counts towards the baseline.
            const std::string definition = proxy.definition().dump();
            sqlite3_bind_text(s, 2, definition.data(), int(definition.size()), SQLITE_TRANSIENT);
            bindText(s, 3, r.proxyKeys[i]);
            // The literal outlives the statement, so SQLITE_STATIC spares a copy; 2 is its length
            // in bytes.
            sqlite3_bind_text(s, 4, "[]", 2, SQLITE_STATIC);
            stepDone(db, s);
        }
    }
    exec(db, "COMMIT");
}

std::pair<QList<Rule>, QList<CustomProxy>> readThroughDaos(Database &db) {
    QList<Rule> rules = test::await(db.rulesDao().queryProfileRules(kProfileId).get());
    QList<CustomProxy> proxies = test::await(db.customProxiesDao().query().get());
    return {std::move(rules), std::move(proxies)};
}

// Rebuilds the records by column position. Result columns count from 0, whereas bound parameters
// count from 1, so a change to a select list must be matched in the indices below.
std::pair<QList<Rule>, QList<CustomProxy>> readBare(sqlite3 *db) {
    QList<Rule> rules;
    QList<CustomProxy> proxies;
    {
        // NULLS LAST and the id as tie-break fix the order completely, which the comparison of the
        // two reads as lists depends on.
        Statement select(db, "SELECT id, profile_id, rule_action, content, rule_target, rule_provider, sub_rule, "
                             "no_resolve, src, \"order\" FROM rules WHERE profile_id = ? ORDER BY \"order\" ASC "
                             "NULLS LAST, id ASC");
        sqlite3_bind_int64(select.s, 1, kProfileId);
        while (sqlite3_step(select.s) == SQLITE_ROW) {
            sqlite3_stmt *s = select.s;
            rules.append(Rule({.id = sqlite3_column_int64(s, 0),
                               .profileId = sqlite3_column_int64(s, 1),
                               .ruleAction = enumFromName<RuleAction>(*columnText(s, 2)).value(),
                               .content = columnText(s, 3),
                               .ruleTarget = columnText(s, 4),
                               .ruleProvider = columnText(s, 5),
                               .subRule = columnText(s, 6),
                               .noResolve = sqlite3_column_int(s, 7) != 0,
                               .src = sqlite3_column_int(s, 8) != 0,
                               .order = columnText(s, 9)}));
        }
    }
    {
        Statement select(db, "SELECT id, definition, \"order\", empty_options FROM custom_proxies ORDER BY \"order\" "
                             "ASC NULLS LAST, id ASC");
        while (sqlite3_step(select.s) == SQLITE_ROW) {
            sqlite3_stmt *s = select.s;
            const std::string definition(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)),
                                         size_t(sqlite3_column_bytes(s, 1)));
            proxies.append(CustomProxy({.id = sqlite3_column_int64(s, 0),
                                        .definition = parseBoundedJson(definition),
                                        .order = columnText(s, 2),
                                        .emptyOptions = {}}));
        }
    }
    return {std::move(rules), std::move(proxies)};
}

// Uses the steady clock, so a change of the system time cannot distort a result. The callable must
// finish its work before returning.
template <typename Fn> double millisecondsOf(Fn &&fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_WriteRulesAndProxies(benchmark::State &state) {
    // Stores and rows are created before the loop, which keeps the schema setup and the profile
    // generation out of the first iteration's time.
    Stores &s = stores();
    (void)rows();
    double daoTotal = 0;
    double bareTotal = 0;
    for (auto _ : state) {
        const double dao = millisecondsOf([&] { writeThroughDaos(*s.db); });
        bareTotal += millisecondsOf([&] { writeBare(s.bare); });
        daoTotal += dao;
        // SetIterationTime takes seconds, so 250 ms is passed as 0.25. As only this time counts
        // towards MinTime, the benchmark runs longer than 2 s on the wall clock by the bare side's
        // share.
        state.SetIterationTime(dao / 1000.0);
    }
    state.counters["bare_ms"] = bareTotal / double(state.iterations());
    // Above 1 means the access objects are slower: totals of 300 ms and 200 ms give 1.5.
    state.counters["ratio"] = daoTotal / bareTotal;
    state.SetItemsProcessed(state.iterations() * (kRules + kProxies));
}
BENCHMARK(BM_WriteRulesAndProxies)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadRulesAndProxies(benchmark::State &state) {
    Stores &s = stores();
    // Filling both stores here lets this benchmark run alone under a filter, without the write
    // benchmark before it.
    writeThroughDaos(*s.db);
    writeBare(s.bare);
    // A ratio means something only if both sides build the same records, so they are compared
    // once, untimed; on a mismatch the loop below does not run.
    if (readThroughDaos(*s.db) != readBare(s.bare))
        state.SkipWithError("the two reads differ");
    double daoTotal = 0;
    double bareTotal = 0;
    for (auto _ : state) {
        // The returned lists are temporaries that die inside the lambda, so freeing the records is
        // part of the time on both sides.
        const double dao = millisecondsOf([&] { benchmark::DoNotOptimize(readThroughDaos(*s.db)); });
        bareTotal += millisecondsOf([&] { benchmark::DoNotOptimize(readBare(s.bare)); });
        daoTotal += dao;
        state.SetIterationTime(dao / 1000.0);
    }
    state.counters["bare_ms"] = bareTotal / double(state.iterations());
    state.counters["ratio"] = daoTotal / bareTotal;
    state.SetItemsProcessed(state.iterations() * (kRules + kProxies));
}
BENCHMARK(BM_ReadRulesAndProxies)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv) {
    // The application object must exist before the benchmarks run, because the awaited database
    // calls finish on its event loop.
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
