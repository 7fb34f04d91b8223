// The real executable, started as a user would: a fresh home, the stand-in
// core beside it (recording every call), no display but the offscreen one,
// a loopback HTTP server for a subscription and a fake `gsettings` on PATH.
// What happened is read from the log files, the data directory and the
// stand-in's own record of calls.
#include "tests/support/async.h"
#include "tests/support/http/http_test_server.h"
#include "tests/support/json_text.h"
#include "tests/support/stand_in_calls.h"
#include "tests/support/test_paths.h"
#include "veltrin/common/json.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

namespace veltrin::test {
namespace {

constexpr std::chrono::milliseconds kStartLimit{20000};

class Installation {
public:
    Installation() {
        QDir().mkpath(dataDir());
        QDir().mkpath(root_.filePath("run"));
        QFile::setPermissions(root_.filePath("run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The bundled geodata is not part of the build: small stand-ins.
        for (const char *name : {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"})
            writeFile(dataDir() + u'/' + QString::fromLatin1(name), "geodata");
        // gsettings records its arguments, one call per line, and keeps what
        // it is told (one file per key), so reads answer as the real one's
        // do; the desktop's proxy starts switched off.
        QDir().mkpath(root_.filePath("bin"));
        QDir().mkpath(root_.filePath("gsettings"));
        writeFile(root_.filePath("gsettings/org.gnome.system.proxy.mode"), "'none'");
        const QString fake = root_.filePath("bin/gsettings");
        writeFile(fake,
                  "#!/bin/sh\necho \"$@\" >> \"" + root_.filePath("gsettings.log").toUtf8() + "\"\nstate=\"" +
                      root_.filePath("gsettings").toUtf8() +
                      "\"\ncase \"$1\" in\n"
                      "  set) printf '%s' \"$4\" > \"$state/$2.$3\";;\n"
                      "  get) if [ -f \"$state/$2.$3\" ]; then cat \"$state/$2.$3\"; else printf \"''\"; fi; echo;;\n"
                      "esac\n");
        QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString dataDir() const { return root_.filePath("xdg/Orbelith"); }
    QString path(const QString &name) const { return root_.filePath(name); }

    // Settings present before the first start (the settings record's JSON).
    // TUN stays off: asking for it would install the helper with raised
    // rights (a prompt where pkexec exists).
    void presetSettings(Json config = Json::object()) {
        config["patchClashConfig"]["tun"]["enable"] = false;
        Json file;
        file["orbelith.config"] = config.dump();
        writeFile(dataDir() + QStringLiteral("/shared_preferences.json"), QByteArray::fromStdString(file.dump()));
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", root_.path());
        env.insert("XDG_DATA_HOME", root_.filePath("xdg"));
        env.insert("XDG_CONFIG_HOME", root_.filePath("config"));
        env.insert("XDG_CACHE_HOME", root_.filePath("cache"));
        env.insert("XDG_RUNTIME_DIR", root_.filePath("run"));
        env.insert("XDG_CURRENT_DESKTOP", "GNOME");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VELTRIN_ACCEPT_DISCLAIMER", "1");
        env.insert("VELTRIN_STAND_IN_CALL_LOG", root_.filePath("calls.jsonl"));
        env.insert("PATH", root_.filePath("bin") + u':' + env.value("PATH"));
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        env.remove("DISPLAY");
        return env;
    }

    std::unique_ptr<QProcess> start(const QStringList &arguments = {}) const {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        process->start(veltrin::test::testPath(ORBELITH_BIN_DIR "/orbelith"), arguments);
        process->waitForStarted(10000);
        return process;
    }

    QString log() const {
        QString text;
        const QString logs = dataDir() + QStringLiteral("/logs");
        for (const QString &name : QDir(logs).entryList(QDir::Files, QDir::Name)) {
            QFile file(logs + u'/' + name);
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    QList<Json> calls(const std::string &method) const {
        return standInCalls(root_.filePath("calls.jsonl"), QString::fromStdString(method));
    }

    // The settings record as the settings file holds it now (an empty
    // object before the first save).
    Json storedConfig() const {
        QFile file(dataDir() + QStringLiteral("/shared_preferences.json"));
        if (!file.open(QIODevice::ReadOnly))
            return Json::object();
        const Json stored = parseOrDiscarded(file.readAll().toStdString());
        if (!stored.is_object() || !stored.contains("orbelith.config") || !stored["orbelith.config"].is_string())
            return Json::object();
        const Json config = parseOrDiscarded(stored["orbelith.config"].get<std::string>());
        return config.is_object() ? config : Json::object();
    }

    // One member of the stored settings record by its path; null when absent.
    Json storedSetting(const std::string &pointer) const {
        const Json config = storedConfig();
        const Json::json_pointer path(pointer);
        return config.contains(path) ? config.at(path) : Json();
    }

    QString gsettings() const {
        QFile file(root_.filePath("gsettings.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static void writeFile(const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

private:
    QTemporaryDir root_;
};

bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds limit = kStartLimit) {
    return spinUntil(done, limit);
}

// Ends a process the test left running.
void stop(QProcess &process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(5000);
}

qint64 profileRows(const QString &database) {
    sqlite3 *db = nullptr;
    qint64 count = -1;
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM profiles", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// Start-up claims the data directory, migrates, starts and initialises the
// core; a second start leaves at once; the restart command restarts the
// core; a core that dies is brought back.
TEST(StartupEndToEnd, StartsOnceRestartsOnCommandAndRecoversFromACrash) {
    Installation home;
    home.presetSettings();
    // What saves cut short by a kill left: removed by the start that holds
    // the lock; other files are not its business.
    const QString profiles = home.dataDir() + "/profiles/";
    QDir().mkpath(profiles);
    const QString leftover = profiles + "1734500000000001.yaml.1734500000123456abcdefgh.tmp";
    Installation::writeFile(leftover, QByteArray(4096, 'x'));
    Installation::writeFile(profiles + "notes.tmp", "kept");
    std::unique_ptr<QProcess> app = home.start();
    ASSERT_TRUE(waitFor([&] { return home.log().contains("core started\n") && !home.calls("setupConfig").isEmpty(); }))
        << home.log().toStdString();
    const QString log = home.log();
    EXPECT_TRUE(log.contains("data migration done")) << log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_TRUE(QFileInfo::exists(profiles + "notes.tmp"));
    // The consent reaches the settings file while the application runs, not
    // only at its exit (a crash would lose it).
    EXPECT_TRUE(waitFor([&] {
        const Json accepted = home.storedSetting("/appSettingProps/acceptedDisclaimerVersion");
        return accepted.is_number_integer() && accepted.get<int>() > 0;
    })) << home.storedConfig().dump();
    EXPECT_FALSE(log.contains("requesting elevated installation")) << log.toStdString();
    // The tray is built from the tray state: its decoded menu is logged.
    EXPECT_TRUE(waitFor([&] { return home.log().contains(QRegularExpression("tray menu: .*\\| Exit\n")); }))
        << home.log().toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.dataDir() + "/Veltrin.lock"));
    ASSERT_EQ(home.calls("initClash").size(), 1);
    EXPECT_EQ(home.calls("initClash")[0]["arguments"]["home-dir"], home.dataDir().toStdString());

    // A second start: exit code 0 before anything else happens; the running
    // instance's save in progress is not touched.
    const QString saving = profiles + "1734500000000001.yaml.1734500000654321hgfedcba.tmp";
    Installation::writeFile(saving, "mixed-port: 7890\n");
    std::unique_ptr<QProcess> second = home.start();
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(home.log().contains("another instance owns the data directory, exiting"));
    EXPECT_EQ(home.calls("initClash").size(), 1);
    EXPECT_TRUE(QFileInfo::exists(saving));

    // The restart command from another process.
    auto client = std::make_unique<QProcess>();
    client->setProcessEnvironment(home.environment());
    client->start(veltrin::test::testPath(ORBELITH_BIN_DIR "/orbelith"), {QStringLiteral("--restart-core")});
    ASSERT_TRUE(waitFor([&] { return client->state() == QProcess::NotRunning; }));
    EXPECT_EQ(client->exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(client->readAllStandardOutput()).contains("Core restarted"));
    EXPECT_TRUE(waitFor([&] { return home.calls("initClash").size() == 2; }));
    EXPECT_TRUE(waitFor([&] { return home.log().contains("Core restarted by a command"); }));

    // The core dies: the crash is recovered by a restart.
    const QRegularExpression started(QStringLiteral("Core process (\\d+) started"));
    qint64 pid = 0;
    for (auto it = started.globalMatch(home.log()); it.hasNext();)
        pid = it.next().captured(1).toLongLong();
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(waitFor([&] { return home.log().contains("Core is down, restarting it: "); }))
        << home.log().toStdString();
    EXPECT_TRUE(waitFor([&] { return home.calls("initClash").size() == 3; })) << home.log().toStdString();
    EXPECT_EQ(app->state(), QProcess::Running);
    stop(*app);
}

// A first start in a fresh home, as a new user meets it: nothing asks for
// raised rights and no error is shown; TUN, which needs the helper service
// that is not installed here, is stored off.
TEST(StartupEndToEnd, AFirstStartAsksForNoRightsAndStartsWithTunOff) {
    Installation home;
    std::unique_ptr<QProcess> app = home.start();
    ASSERT_TRUE(waitFor([&] { return home.log().contains("core started\n") && !home.calls("setupConfig").isEmpty(); }))
        << home.log().toStdString();
    EXPECT_TRUE(waitFor([&] { return home.storedSetting("/patchClashConfig/tun/enable") == Json(false); }))
        << home.storedConfig().dump();
    // What a failed authorisation leaves in the log (its card is not logged).
    const QString log = home.log();
    EXPECT_FALSE(log.contains("requesting elevated installation")) << log.toStdString();
    EXPECT_FALSE(log.contains("elevated helper installation")) << log.toStdString();
    EXPECT_FALSE(log.contains("TUN cannot be authorised")) << log.toStdString();
    stop(*app);
}

// An install-config link given to a second process reaches the running
// instance, which downloads, stores and applies the profile; ending the
// session runs the exit sequence, which clears the system proxy it set.
TEST(StartupEndToEnd, ACoreThatCannotStartIsNotLoggedAsStarted) {
    Installation home;
    home.presetSettings();
    // Where the pipe folder belongs lies a file: the pipe cannot be made.
    Installation::writeFile(home.path(QStringLiteral("run/orbelith")), "not a folder");
    std::unique_ptr<QProcess> app = home.start();
    EXPECT_TRUE(waitFor([&] { return home.log().contains("core did not start\n"); })) << home.log().toStdString();
    EXPECT_FALSE(home.log().contains("core started\n")) << home.log().toStdString();
    EXPECT_TRUE(home.calls("initClash").isEmpty());
    stop(*app);
}

TEST(StartupEndToEnd, InstallsALinkedProfileAndClearsItsSystemProxyOnExit) {
    Installation home;
    Json config;
    config["appSettingProps"]["autoRun"] = true;
    config["networkProps"]["systemProxy"] = true;
    home.presetSettings(config);

    TestHttpServer server;
    server.route(
        "/sub", [](const TestRequest &) { return TestReply::text(200, "mixed-port: 7890\nproxies: []\nrules: []\n"); });

    std::unique_ptr<QProcess> app = home.start();
    ASSERT_TRUE(waitFor([&] { return home.log().contains("core started\n"); })) << home.log().toStdString();
    ASSERT_TRUE(waitFor([&] {
        return home.gsettings().contains("mode 'manual'") || home.gsettings().contains("mode manual");
    })) << home.gsettings().toStdString()
        << home.log().toStdString();
    const qsizetype setupsBefore = home.calls("setupConfig").size();

    QUrl link(QStringLiteral("clash://install-config"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("url"), server.url(QStringLiteral("/sub")).toString());
    link.setQuery(query);
    std::unique_ptr<QProcess> second = home.start({link.toString(QUrl::FullyEncoded)});
    ASSERT_TRUE(waitFor([&] { return second->state() == QProcess::NotRunning; }));
    const std::string secondOutput = second->readAllStandardError().toStdString();
    EXPECT_EQ(second->exitCode(), 0) << secondOutput;
    EXPECT_NE(secondOutput.find("handed the link to the running instance"), std::string::npos) << secondOutput;

    // The database is read once the application has ended: a reader here
    // would hold the file's lock against the application's writes.
    ASSERT_TRUE(waitFor([&] { return home.log().contains("Profile 127.0.0.1 added"); })) << home.log().toStdString();
    // The new profile's selection is saved while the application runs.
    EXPECT_TRUE(waitFor([&] { return home.storedSetting("/currentProfileId").is_number_integer(); }))
        << home.storedConfig().dump();
    EXPECT_EQ(server.requestsTo("/sub").size(), 1);
    ASSERT_TRUE(waitFor([&] { return home.calls("setupConfig").size() > setupsBefore; })) << home.log().toStdString();
    // The stored profile is the downloaded text; the core was set up from
    // it (a plain subscription is handed over as the core's prepared base,
    // so the running configuration's file stays as it was).
    const std::string stored = home.calls("setupConfig").last()["arguments"]["base"]["path"].get<std::string>();
    QFile profile(QString::fromStdString(stored));
    ASSERT_TRUE(profile.open(QIODevice::ReadOnly)) << stored;
    EXPECT_EQ(profile.readAll(), "mixed-port: 7890\nproxies: []\nrules: []\n");
    const QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    EXPECT_EQ(profile.permissions() & others, QFileDevice::Permissions());
    const QFileInfo running(home.dataDir() + "/config.yaml");
    ASSERT_TRUE(running.exists());
    EXPECT_EQ(running.permissions() & others, QFileDevice::Permissions());

    // The session ends: the exit sequence clears the proxy and ends the
    // process within its watchdog.
    ::kill(pid_t(app->processId()), SIGTERM);
    ASSERT_TRUE(waitFor([&] { return app->state() == QProcess::NotRunning; }, std::chrono::milliseconds(6000)));
    EXPECT_EQ(app->exitCode(), 0);
    EXPECT_TRUE(home.gsettings().trimmed().endsWith("mode 'none'") || home.gsettings().trimmed().endsWith("mode none"))
        << home.gsettings().toStdString();
    EXPECT_TRUE(home.log().contains("termination requested"));
    EXPECT_EQ(profileRows(home.dataDir() + "/database.sqlite"), 1);
}

// The screens that open the editor page import its modules: the
// application carries them (their QML files are among its resources).
TEST(StartupEndToEnd, TheApplicationCarriesTheEditorsModules) {
    QFile binary(veltrin::test::testPath(ORBELITH_BIN_DIR "/orbelith"));
    ASSERT_TRUE(binary.open(QIODevice::ReadOnly));
    const QByteArray bytes = binary.readAll();
    for (const char *file : {"EditorPage.qml", "FindPanel.qml", "Quillet.qml"})
        EXPECT_TRUE(bytes.contains(file)) << file;
}

} // namespace
} // namespace veltrin::test
