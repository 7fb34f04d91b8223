/*
 * Checks the settings file through three layers: the store that keeps prefixed keys and replaces
 * the file by a rename, the SharedPreferences facade that strips the prefix and checks types, and
 * the typed Preferences on top. Most tests put a file in place, run operations to their end with
 * await and compare the file byte by byte or as JSON. The rename hook and the installed store are
 * shared by the process, so the fixture restores both after each test. One test kills a child
 * process in the middle of its writes to show that the file stays whole.
 */
#include "tests/support/async.h"
#include "tests/support/json_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_home.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/file_ext.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/preferences.h"
#include "veltrin/common/preferences_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace veltrin;
using veltrin::test::await;

using veltrin::test::LogCapture;

namespace {

int modeOf(const QString &path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    // Drops the file type bits, so the result compares directly with modes such as 0600.
    return int(info.st_mode & 0777);
}

Json fileJson(const QString &path) {
    QFile file(path);
    // A file that can't be opened gives a null value, on which contains() is simply false.
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    const QByteArray bytes = file.readAll();
    return veltrin::test::parse(bytes);
}

// The store is given full keys, prefix included, while the facade takes the bare ones.
QString name(const char *key) { return QString(kPreferencesPrefix) + QString::fromLatin1(key); }

class PreferencesStoreTest : public veltrin::test::TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        // Read only after the base class has set up the temporary home, on which the path depends.
        path = appPath().sharedPreferencesPath();
    }
    void TearDown() override {
        // The tests set hooks that refer to their own locals, so a hook left in place would reach
        // dead variables in the next test.
        detail::atomicRenameHook() = detail::renameReplacing;
        resetPreferencesForTesting();
        TempHomeTest::TearDown();
    }
    std::shared_ptr<AtomicFilePreferencesStore> makeStore() {
        // The store gets a function and not a fixed path, so the target can change between two
        // writes.
        return std::make_shared<AtomicFilePreferencesStore>([] { return appPath().sharedPreferencesPath(); });
    }
    void putFile(const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QString path;
};

} // namespace

TEST_F(PreferencesStoreTest, BackToBackChangesAreWrittenInCallOrder) {
    auto store = makeStore();
    QList<QByteArray> written;
    // The hook sees the finished temporary file just before it takes the place of the real one, so
    // written holds the content of each write and not only the last.
    detail::atomicRenameHook() = [&](const QString &from, const QString &to) {
        written.append(readFile(from));
        detail::renameReplacing(from, to);
    };
    auto first = store->setValue(QStringLiteral("String"), name("a"), Json("1"));
    auto second = store->setValue(QStringLiteral("Int"), name("b"), Json(2));
    // The second change is awaited first on purpose: the order of the writes must follow the calls
    // and not the waits. The first write holds only a, which shows that the two are not merged.
    EXPECT_TRUE(await(std::move(second)));
    EXPECT_TRUE(await(std::move(first)));
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0], QByteArray(R"({"orbelith.a":"1"})"));
    EXPECT_EQ(written[1], QByteArray(R"({"orbelith.a":"1","orbelith.b":2})"));
    EXPECT_EQ(readFile(path), written[1]);
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700);
}

TEST_F(PreferencesStoreTest, LoadsFilesOfEveryShape) {
    // Valid JSON that isn't an object loads as empty settings and not as an error. In the last
    // case the key without the prefix is left out of the result.
    const struct {
        const char *name;
        QByteArray content; // empty with missing = true: no file
        bool missing;
        Json expected;
    } cases[] = {
        {"missing file", {}, true, Json::object()},
        {"empty file", "", false, Json::object()},
        {"array", "[1,2]", false, Json::object()},
        {"string", "\"x\"", false, Json::object()},
        {"object", R"({"orbelith.k":"v","other":1})", false, Json{{"orbelith.k", "v"}}},
    };
    for (const auto &c : cases) {
        QFile::remove(path);
        if (!c.missing)
            putFile(c.content);
        auto store = makeStore();
        EXPECT_EQ(await(store->getAll()), c.expected) << c.name;
    }
}

TEST_F(PreferencesStoreTest, ArrayFileIsReplacedByTheNextChange) {
    putFile("[1,2,3]");
    auto store = makeStore();
    EXPECT_TRUE(await(store->setValue(QStringLiteral("Bool"), name("x"), Json(true))));
    EXPECT_EQ(readFile(path), QByteArray(R"({"orbelith.x":true})"));
}

TEST_F(PreferencesStoreTest, RemovingAnAbsentKeyStillWrites) {
    auto store = makeStore();
    EXPECT_FALSE(QFile::exists(path));
    // The file doesn't exist yet, so this shows that a removal writes even when it changes
    // nothing.
    EXPECT_TRUE(await(store->remove(name("absent"))));
    EXPECT_EQ(readFile(path), QByteArray("{}"));
}

TEST_F(PreferencesStoreTest, ClearKeepsForeignMembers) {
    putFile(R"({"orbelith.a":1,"other.b":2,"orbelith.c":"x","plain":true})");
    auto store = makeStore();
    EXPECT_EQ(await(store->getAll()), (Json{{"orbelith.a", 1}, {"orbelith.c", "x"}}));
    EXPECT_TRUE(await(store->clear()));
    // Keys without the prefix belong to someone else. getAll() hides them, but the store must
    // carry them through its writes.
    EXPECT_EQ(fileJson(path), (Json{{"other.b", 2}, {"plain", true}}));
    EXPECT_EQ(await(store->getAll()), Json::object());
}

TEST_F(PreferencesStoreTest, RenameRetries) {
    const struct {
        int refusals;
        bool expected;
    } cases[] = {{9, true}, {10, false}};
    for (const auto &c : cases) {
        LogCapture logs;
        int attempts = 0;
        detail::atomicRenameHook() = [&](const QString &from, const QString &to) {
            if (++attempts <= c.refusals)
                throw FileSystemException(QStringLiteral("Rename"), from, QStringLiteral("Device or resource busy"));
            detail::renameReplacing(from, to);
        };
        auto store = makeStore();
        EXPECT_EQ(await(store->setValue(QStringLiteral("Int"), name("n"), Json(c.refusals))), c.expected);
        EXPECT_EQ(attempts, std::min(c.refusals + 1, 10));
        // No temporary file may stay behind, whether the change succeeded or was given up.
        EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("*.tmp")}, QDir::Files).size(), 0);
        EXPECT_EQ(logs.matching(QStringLiteral("Save preferences failed: ")).size(), c.expected ? 0 : 1);
        QFile::remove(path);
    }
}

TEST_F(PreferencesStoreTest, FailedWriteIsReportedAndTheChangeGoesOutLater) {
    LogCapture logs;
    const QString blocker = root() + QStringLiteral("/blocker");
    // Creates an empty file and closes it at once. No directory can be made below it, so the write
    // must fail.
    QFile(blocker).open(QIODevice::WriteOnly);
    QString target = blocker + QStringLiteral("/settings/shared_preferences.json"); // below a plain file
    auto store = std::make_shared<AtomicFilePreferencesStore>([&] { return target; });
    // A failed write gives false, whereas a failed load throws.
    EXPECT_FALSE(await(store->setValue(QStringLiteral("String"), name("secret"), Json("hunter2"))));
    const QStringList failures = logs.matching(QStringLiteral("Save preferences failed: "));
    ASSERT_EQ(failures.size(), 1);
    // The stored value must not reach the log.
    EXPECT_FALSE(failures[0].contains(QStringLiteral("hunter2")));
    // The change stayed in memory; the next successful write carries it.
    target = path;
    EXPECT_TRUE(await(store->setValue(QStringLiteral("Int"), name("n"), Json(1))));
    EXPECT_EQ(fileJson(path), (Json{{"orbelith.secret", "hunter2"}, {"orbelith.n", 1}}));
}

TEST_F(PreferencesStoreTest, DamagedFileFailsEveryOperationAndStaysUntouched) {
    // The four contents fail at different points: the syntax, the text encoding, a null that JSON
    // itself allows, and a number too large for a double. All four count as damage, unlike the odd
    // but readable shapes that load as empty.
    const struct {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"invalid json", R"({"orbelith.password":"hunter2",)"},
        {"invalid utf-8", "{\"orbelith.a\":\"\xff\xfe hunter2\"}"},
        {"null member", R"({"orbelith.password":"hunter2","orbelith.b":null})"},
        {"number out of range", R"({"orbelith.password":"hunter2","orbelith.n":1e999})"},
    };
    for (const auto &c : cases) {
        putFile(c.content);
        auto store = makeStore();
        try {
            await(store->getAll());
            ADD_FAILURE() << c.name << ": no read error";
        } catch (const PreferencesReadException &error) {
            EXPECT_FALSE(QString::fromUtf8(error.what()).contains(QStringLiteral("hunter2"))) << c.name;
        }
        // Had the change been accepted over an unread file, the next write would have replaced
        // everything in it. So it fails, and the bytes stay as they were for a repair.
        EXPECT_THROW(await(store->setValue(QStringLiteral("Int"), name("n"), Json(1))), PreferencesReadException)
            << c.name;
        EXPECT_EQ(readFile(path), c.content) << c.name;

        // Repaired on disk: the next operation loads it.
        putFile(R"({"orbelith.n":5})");
        // This is the same store object, so a failed load is not remembered.
        EXPECT_EQ(await(store->getAll()), (Json{{"orbelith.n", 5}})) << c.name;
    }
}

// A file that cannot be opened (here a directory in its place) fails the
// load with the reason, and the next operation tries again.
TEST_F(PreferencesStoreTest, UnopenableFileFailsTheLoad) {
    // Makes a directory with the name of the settings file.
    ASSERT_TRUE(QDir().mkpath(path));
    auto store = makeStore();
    try {
        await(store->getAll());
        ADD_FAILURE() << "no read error";
    } catch (const PreferencesReadException &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QStringLiteral("Cannot read the settings file ")))
            << error.what();
    }
    ASSERT_TRUE(QDir().rmdir(path));
    putFile(R"({"orbelith.n":5})");
    EXPECT_EQ(await(store->getAll()), (Json{{"orbelith.n", 5}}));
}

// --------------------------------------------------------- crash mid-write

namespace {
// Large enough for a write to take a while, so that a kill often lands inside one.
constexpr int kCrashPayload = 4 * 1024 * 1024;
// Carries the path to write to and also marks the process as the child; in a normal run it is
// unset and the child test skips itself.
const char *const kCrashChildEnv = "ORBELITH_PREFS_CRASH_CHILD";
} // namespace

// Runs only as the child of the test below: rewrites the settings file with
// large values until it is killed.
TEST(PreferencesCrashChild, WritesUntilKilled) {
    const QString target = qEnvironmentVariable(kCrashChildEnv);
    if (target.isEmpty())
        GTEST_SKIP() << "runs only as a child process";
    AtomicFilePreferencesStore store([target] { return target; });
    for (qint64 i = 1;; ++i) {
        // Each round fills the value with another letter, b for 1 up to a again for 26, so a
        // mixture of two writes would show as two letters.
        const char fill = char('a' + i % 26);
        // The payload goes out before its version and each write is awaited, so a version in the
        // file implies a complete payload.
        await(store.setValue(QStringLiteral("String"), name("config"), Json(std::string(kCrashPayload, fill))));
        await(store.setValue(QStringLiteral("Int"), name("version"), Json(i)));
    }
}

TEST_F(PreferencesStoreTest, FileSurvivesACrashMidWrite) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kCrashChildEnv), path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    qint64 lastVersion = 0;
    for (int round = 0; round < 6; ++round) {
        QProcess child;
        child.setProcessEnvironment(env);
        // Only the error output is passed on; the standard output stays readable for the loop
        // below.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starts this same test program again, limited to the child test.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=PreferencesCrashChild.WritesUntilKilled")});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray output;
        // The child prints this mark when its test starts. Until then a kill would hit only the
        // start-up, so the delay below is measured from here.
        while (!output.contains("[ RUN") && child.waitForReadyRead(10000))
            output += child.readAllStandardOutput();
        ASSERT_TRUE(output.contains("[ RUN")) << output.toStdString();
        // The first round waits for a complete file; then the child is
        // killed at an arbitrary moment, mostly in the middle of a write.
        if (round == 0) {
            ASSERT_TRUE(veltrin::test::spinUntil(
                [&] { return QFile::exists(path) && fileJson(path).contains("orbelith.version"); },
                std::chrono::seconds(30)));
        }
        // Waits 10 to 249 ms, a different moment each round.
        QThread::msleep(ulong(10 + QRandomGenerator::global()->bounded(240)));
        child.kill();
        ASSERT_TRUE(child.waitForFinished());
        if (!QFile::exists(path))
            continue;
        // Old or new content, never a mixture: every snapshot is a whole
        // object whose payload is one repeated letter.
        const Json saved = fileJson(path);
        ASSERT_TRUE(saved.is_object()) << "round " << round;
        const std::string payload = saved.at("orbelith.config").get<std::string>();
        ASSERT_EQ(payload.size(), std::size_t(kCrashPayload)) << "round " << round;
        // Finding no character other than the first proves that the payload comes from a single
        // write.
        EXPECT_EQ(payload.find_first_not_of(payload.front()), std::string::npos) << "round " << round;
        if (saved.contains("orbelith.version"))
            lastVersion = saved.at("orbelith.version").get<qint64>();
    }
    // Guards against a test that passes without having seen any finished write.
    EXPECT_GT(lastVersion, 0) << "the child never completed a write";
    // A fresh run of the store loads what the crash left.
    auto store = makeStore();
    EXPECT_TRUE(await(store->getAll()).contains("orbelith.config"));
}

// ------------------------------------------------------------------ facade

TEST_F(PreferencesStoreTest, FacadeStripsThePrefixAndTypesValues) {
    putFile(R"({"orbelith.s":"text","orbelith.i":42,"orbelith.b":true,"foreign":1})");
    installPreferencesStore(makeStore());
    // Both calls start before either is awaited, and they must still share one instance.
    auto first = SharedPreferences::getInstance();
    auto second = SharedPreferences::getInstance();
    SharedPreferences *a = await(std::move(first));
    SharedPreferences *b = await(std::move(second));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->getKeys(), (QStringList{QStringLiteral("b"), QStringLiteral("i"), QStringLiteral("s")}));
    EXPECT_EQ(a->getString(QStringLiteral("s")), std::optional<QString>(QStringLiteral("text")));
    EXPECT_EQ(a->getInt(QStringLiteral("i")), std::optional<qint64>(42));
    EXPECT_EQ(a->getBool(QStringLiteral("b")), std::optional<bool>(true));
    EXPECT_EQ(a->getString(QStringLiteral("none")), std::nullopt);
    // An absent key gives no value, but a value of another type is an error and is not converted.
    EXPECT_THROW(a->getInt(QStringLiteral("s")), PreferenceTypeException);
    EXPECT_THROW(a->getBool(QStringLiteral("i")), PreferenceTypeException);
    EXPECT_THROW(a->getString(QStringLiteral("b")), PreferenceTypeException);

    auto write = a->setString(QStringLiteral("s"), QStringLiteral("new"));
    // Reads see the change before its write has finished, which is why the write is awaited only
    // afterwards.
    EXPECT_EQ(a->getString(QStringLiteral("s")), std::optional<QString>(QStringLiteral("new"))); // at once
    EXPECT_TRUE(await(std::move(write)));
    EXPECT_TRUE(await(a->remove(QStringLiteral("i"))));
    EXPECT_EQ(fileJson(path), (Json{{"orbelith.s", "new"}, {"orbelith.b", true}, {"foreign", 1}}));
    EXPECT_TRUE(await(a->clear()));
    EXPECT_TRUE(a->getKeys().isEmpty());
    EXPECT_EQ(fileJson(path), (Json{{"foreign", 1}}));
}

TEST_F(PreferencesStoreTest, FacadeRetriesAfterAFailedRead) {
    putFile("{broken");
    installPreferencesStore(makeStore());
    EXPECT_THROW(await(SharedPreferences::getInstance()), PreferencesReadException);
    putFile(R"({"orbelith.i":1})");
    // The failed attempt must not be kept as the shared instance; the next call reads the file
    // again.
    SharedPreferences *prefs = await(SharedPreferences::getInstance());
    ASSERT_NE(prefs, nullptr);
    EXPECT_EQ(prefs->getInt(QStringLiteral("i")), std::optional<qint64>(1));
}

// ------------------------------------------------------------- typed access

TEST_F(PreferencesStoreTest, TypedAccessReadsAndWritesItsKeys) {
    installPreferencesStore(makeStore());
    Preferences &prefs = preferences();
    EXPECT_TRUE(await(prefs.isInit()));
    // Nothing is stored yet, so these are the defaults: 0, false or no value.
    EXPECT_EQ(await(prefs.getVersion()), 0);
    EXPECT_EQ(await(prefs.getUpgradeVersion()), 0);
    EXPECT_FALSE(await(prefs.getLegacyImported()));
    EXPECT_FALSE(await(prefs.getSystemProxyApplied()));
    EXPECT_FALSE(await(prefs.getPreChannelTipShown()));
    EXPECT_EQ(await(prefs.getAppliedConfigMd5()), std::nullopt);
    EXPECT_EQ(await(prefs.getConfigMap()), std::nullopt);

    EXPECT_TRUE(await(prefs.setVersion()));
    EXPECT_TRUE(await(prefs.setUpgradeVersion()));
    EXPECT_TRUE(await(prefs.setLegacyImported()));
    EXPECT_TRUE(await(prefs.saveConfig(Json{{"appSetting", {{"locale", "fr"}}}})));
    EXPECT_TRUE(await(prefs.saveSystemProxyApplied(true)));
    EXPECT_EQ(await(prefs.getVersion()), 1);
    EXPECT_EQ(await(prefs.getUpgradeVersion()), 4);
    EXPECT_TRUE(await(prefs.getLegacyImported()));
    EXPECT_TRUE(await(prefs.getSystemProxyApplied()));
    EXPECT_EQ(await(prefs.getConfigMap()), std::optional<Json>(Json{{"appSetting", {{"locale", "fr"}}}}));
    // The configuration is stored as JSON text inside a string value, not as a nested object. The
    // expected value is therefore a string too.
    EXPECT_EQ(fileJson(path).at("orbelith.config"), Json(R"({"appSetting":{"locale":"fr"}})"));

    EXPECT_TRUE(await(prefs.saveSystemProxyApplied(false)));
    // The flag counts as false when its key is absent, so saving false removes the key instead of
    // storing it.
    EXPECT_FALSE(fileJson(path).contains("orbelith.system_proxy_applied"));
    EXPECT_TRUE(await(prefs.clearPreferences()));
    EXPECT_EQ(fileJson(path), Json::object());
    // A 64-bit id must appear with all its digits.
    EXPECT_EQ(proxyChainsKey(288230376151711744LL), QStringLiteral("proxy_chains_288230376151711744"));
}

TEST_F(PreferencesStoreTest, RemovingAnAbsentProxyFlagStillWrites) {
    installPreferencesStore(makeStore());
    EXPECT_TRUE(await(preferences().saveSystemProxyApplied(false)));
    EXPECT_EQ(readFile(path), QByteArray("{}"));
}

TEST_F(PreferencesStoreTest, StoredJsonOfTheWrongShapeIsLoggedWithoutItsText) {
    // Each value is one that the configuration readers can't use: text holding an array, text that
    // isn't JSON, and a number in place of text.
    const struct {
        const char *name;
        Json stored;
        const char *logStart;
    } cases[] = {
        {"array", Json("[\"hunter2\"]"), "getConfigMap error "},
        {"not json", Json("{hunter2"), "getConfigMap error "},
        {"not text", Json(5), "getConfigMap error "},
    };
    for (const auto &c : cases) {
        // The same value is stored under both keys, so one file serves both readers.
        putFile(
            QByteArray::fromStdString(Json{{"orbelith.config", c.stored}, {"orbelith.clash_config", c.stored}}.dump()));
        // Clears what the previous case loaded; otherwise its data would be used and the new file
        // not read.
        resetPreferencesForTesting();
        installPreferencesStore(makeStore());
        LogCapture logs;
        EXPECT_EQ(await(preferences().getConfigMap()), std::nullopt) << c.name;
        EXPECT_EQ(await(preferences().getClashConfigMap()), std::nullopt) << c.name;
        const QStringList lines = logs.matching(QString::fromLatin1(c.logStart));
        ASSERT_EQ(lines.size(), 1) << c.name;
        EXPECT_FALSE(lines[0].contains(QStringLiteral("hunter2"))) << c.name;
        EXPECT_EQ(logs.matching(QStringLiteral("getClashConfigMap error ")).size(), 1) << c.name;
        // Clearing must work even though the stored value can't be read.
        EXPECT_TRUE(await(preferences().clearClashConfig()));
        EXPECT_FALSE(fileJson(path).contains("orbelith.clash_config"));
    }
}

TEST_F(PreferencesStoreTest, UnavailableStoreGivesDefaults) {
    putFile(R"({"orbelith.version": 3, broken)");
    installPreferencesStore(makeStore());
    Preferences &prefs = preferences();
    // A file that can't be read doesn't throw at this level: setters give false and getters their
    // defaults.
    EXPECT_FALSE(await(prefs.isInit()));
    EXPECT_FALSE(await(prefs.setVersion()));
    EXPECT_EQ(await(prefs.getVersion()), 0);
    EXPECT_FALSE(await(prefs.saveConfig(Json::object())));
    EXPECT_FALSE(await(prefs.saveSystemProxyApplied(true)));
    EXPECT_FALSE(await(prefs.clearPreferences()));
    EXPECT_EQ(await(prefs.getConfigMap()), std::nullopt);
    // Once unavailable, the whole run stays so, even after a repair.
    putFile(R"({"orbelith.version":1})");
    // The facade and the store read again after a failure, but Preferences keeps the outcome of
    // its first attempt. The file is also unchanged, so none of the refused changes is written
    // later.
    EXPECT_EQ(await(prefs.getVersion()), 0);
    EXPECT_EQ(readFile(path), QByteArray(R"({"orbelith.version":1})"));
}

TEST_F(PreferencesStoreTest, WrongStoredTypeReachesTheCaller) {
    putFile(R"({"orbelith.version":"one"})");
    installPreferencesStore(makeStore());
    // The file itself loads here, so the fallback to defaults does not apply and the type error is
    // passed on.
    EXPECT_THROW(await(preferences().getVersion()), PreferenceTypeException);
}
