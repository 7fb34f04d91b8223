// The system proxy against fake desktop tools on PATH: the exact command
// sequences of setting, clearing and crash-recovery clearing, and the
// ownership record across a restart.
#include "tests/desktop/fake_tools.h"
#include "tests/support/async.h"
#include "tests/support/temp_home.h"

#include "plugins/proxy/proxy_plugin.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/preferences.h"
#include "veltrin/common/preferences_store.h"
#include "veltrin/desktop/system_proxy_queue.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

namespace veltrin::test {
namespace {

// What one start writes for port 7890 and the default bypass list of proxyOn. The mode comes last,
// so the desktop is not switched to the manual proxy before the hosts and ports are in place.
const QStringList kGnomeStart7890 = {
    "gsettings [set] [org.gnome.system.proxy.http] [host] ['127.0.0.1']",
    "gsettings [set] [org.gnome.system.proxy.http] [port] [7890]",
    "gsettings [set] [org.gnome.system.proxy.https] [host] ['127.0.0.1']",
    "gsettings [set] [org.gnome.system.proxy.https] [port] [7890]",
    "gsettings [set] [org.gnome.system.proxy.socks] [host] ['127.0.0.1']",
    "gsettings [set] [org.gnome.system.proxy.socks] [port] [7890]",
    "gsettings [set] [org.gnome.system.proxy] [ignore-hosts] [['localhost', '*.local']]",
    "gsettings [set] [org.gnome.system.proxy] [mode] ['manual']",
};
// Doubles as the last write of the default hand-back, where the saved mode was 'none', and as the
// sign of a clear in tests that expect none.
const QString kGnomeOff = "gsettings [set] [org.gnome.system.proxy] [mode] ['none']";
// Before the first write: every value the start writes, as it was.
const QStringList kGnomeSave = {
    "gsettings [get] [org.gnome.system.proxy.http] [host]",    "gsettings [get] [org.gnome.system.proxy.http] [port]",
    "gsettings [get] [org.gnome.system.proxy.https] [host]",   "gsettings [get] [org.gnome.system.proxy.https] [port]",
    "gsettings [get] [org.gnome.system.proxy.socks] [host]",   "gsettings [get] [org.gnome.system.proxy.socks] [port]",
    "gsettings [get] [org.gnome.system.proxy] [ignore-hosts]", "gsettings [get] [org.gnome.system.proxy] [mode]",
};
// Before handing back: whether the setting still points at us.
const QStringList kGnomeStillOurs = {
    "gsettings [get] [org.gnome.system.proxy] [mode]",
    "gsettings [get] [org.gnome.system.proxy.http] [host]",
    "gsettings [get] [org.gnome.system.proxy.http] [port]",
};
// GNOME's defaults (what SetUp puts in the fake), handed back, the mode last.
const QStringList kGnomeRestoreDefaults = {
    "gsettings [set] [org.gnome.system.proxy.http] [host] ['']",
    "gsettings [set] [org.gnome.system.proxy.http] [port] [0]",
    "gsettings [set] [org.gnome.system.proxy.https] [host] ['']",
    "gsettings [set] [org.gnome.system.proxy.https] [port] [0]",
    "gsettings [set] [org.gnome.system.proxy.socks] [host] ['']",
    "gsettings [set] [org.gnome.system.proxy.socks] [port] [0]",
    "gsettings [set] [org.gnome.system.proxy] [ignore-hosts] [['localhost', '127.0.0.0/8', '::1']]",
    kGnomeOff,
};

// Puts the expected phases (save, start, ownership check, restore) one after the other, so that a
// test compares the whole call log and an extra or misplaced command fails it.
QStringList joined(std::initializer_list<QStringList> parts) {
    QStringList out;
    for (const QStringList &part : parts)
        out += part;
    return out;
}

// The defaults match kGnomeStart7890; a test that passes another list or port cannot compare
// against that constant.
ProxyState proxyOn(QStringList bypass = {"localhost", "*.local"}, qint64 port = 7890) {
    return ProxyState({.isStart = true, .systemProxy = true, .bassDomain = bypass, .port = port});
}
// Off through isStart while systemProxy stays true. The other way to be off, systemProxy false
// while running, has its own test below.
ProxyState proxyOff() { return ProxyState({.isStart = false, .systemProxy = true, .port = 7890}); }

// Holds one run of the application at a time: the fake tools keep the desktop's values and outlive
// a restart, while plugin, queue and settings store are made anew. A test has to add the tools it
// wants, since SetUp stores values but adds no command.
class SystemProxyTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        tools = std::make_unique<FakeTools>(root() + "/tools");
        tools->setEnv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
        // The mode and bypass list a later hand-back must restore; kGnomeRestoreDefaults repeats
        // these values and has to change with them.
        setGnome({{"mode", "'none'"}, {"ignore-hosts", "['localhost', '127.0.0.0/8', '::1']"}});
        for (const char *kind : {"http", "https", "socks"})
            setGnome({{QStringLiteral("%1.host").arg(kind), "''"}, {QStringLiteral("%1.port").arg(kind), "0"}});
        // Also builds the first plugin and queue, so a test body starts with both present.
        restart();
    }
    // Values of the GNOME proxy schema in the fake ("http.host" is
    // org.gnome.system.proxy.http host).
    void setGnome(const QList<QPair<QString, QString>> &values) {
        for (const auto &[key, value] : values)
            tools->set("org.gnome.system.proxy." + key, value);
    }
    QString gnome(const QString &key) const { return tools->value("org.gnome.system.proxy." + key); }
    void TearDown() override {
        // The queue was built on the plugin, so it goes first; the tools go before the temporary
        // home that contains their directory.
        queue.reset();
        plugin.reset();
        resetPreferencesForTesting();
        tools.reset();
        TempHomeTest::TearDown();
    }
    // A new run of the application: fresh plugin, queue and settings store
    // over the same settings file.
    void restart() {
        // Drops the old queue before the assignment below destroys the plugin it was built on.
        // Nothing is applied or closed here, which is what lets a restart stand for a crash.
        queue.reset();
        plugin = std::make_unique<ProxyPlugin>();
        // Forgets the values held in memory, so what the next queue knows of the previous run has
        // to come from the settings file.
        resetPreferencesForTesting();
        installPreferencesStore(
            std::make_shared<AtomicFilePreferencesStore>([] { return appPath().sharedPreferencesPath(); }));
        queue = std::make_unique<SystemProxyQueue>(*plugin);
    }
    // Reads the file itself and not the store, so a record that exists only in memory does not
    // count. Content that is not a JSON object gives an empty object and so false.
    bool recordInFile() const {
        const QJsonObject stored = QJsonDocument::fromJson(readFile(appPath().sharedPreferencesPath())).object();
        return stored.value("orbelith.system_proxy_applied").toBool(false);
    }

    std::unique_ptr<FakeTools> tools;
    std::unique_ptr<ProxyPlugin> plugin;
    std::unique_ptr<SystemProxyQueue> queue;
};

TEST_F(SystemProxyTest, GnomeSetThenClearRunsTheExactCommandsAndKeepsTheRecordInBetween) {
    tools->add("gsettings");
    // The list is cleaned before use: " localhost// " becomes "localhost", its duplicate and the
    // empty entry go, and the writes equal those for the default list.
    await(queue->apply(proxyOn({" localhost// ", "localhost", "*.local", ""})));
    EXPECT_EQ(tools->calls(), joined({kGnomeSave, kGnomeStart7890}));
    EXPECT_EQ(tools->value("org.gnome.system.proxy.mode"), "'manual'");
    EXPECT_TRUE(recordInFile());
    EXPECT_TRUE(queue->applied());

    tools->clearCalls();
    await(queue->apply(proxyOff()));
    // Three reads confirm that the mode, host and port are still ours, then the eight saved values
    // are written back.
    EXPECT_EQ(tools->calls(), joined({kGnomeStillOurs, kGnomeRestoreDefaults}));
    EXPECT_FALSE(recordInFile());
    EXPECT_FALSE(queue->applied());
}

TEST_F(SystemProxyTest, ChangingOnlyTheBypassListSetsAgainWithoutAClear) {
    tools->add("gsettings");
    await(queue->apply(proxyOn()));
    tools->clearCalls();
    await(queue->apply(proxyOn({"example.org"})));
    const QStringList calls = tools->calls();
    // Eight reads and eight writes. Index 14 is the seventh write, the bypass list; index 15 is
    // the mode.
    ASSERT_EQ(calls.size(), 16);
    EXPECT_EQ(calls.mid(0, 8), kGnomeSave);
    EXPECT_EQ(calls[14], "gsettings [set] [org.gnome.system.proxy] [ignore-hosts] [['example.org']]");
    // A clear in between would switch the desktop's proxy off for a moment.
    EXPECT_FALSE(calls.contains(kGnomeOff));
    // What the second start read was ours: the setting from before the
    // first start is the one handed back.
    tools->clearCalls();
    await(queue->apply(proxyOff()));
    EXPECT_EQ(tools->calls(), joined({kGnomeStillOurs, kGnomeRestoreDefaults}));
}

// The queue's task keeps a copy of the state; the caller's copy (and the
// bypass list its data shares) must stay whole after the task is done. A
// closure built inside the awaiting statement was destroyed twice by GCC 12
// and released the state's data while the caller still held it.
TEST_F(SystemProxyTest, TheAppliedStateStaysWholeForItsHolder) {
    tools->add("gsettings");
    const QStringList bypass{"example.org"};
    const ProxyState state = proxyOn(bypass);
    // isDetached is false while a second holder shares the list's data. Here that holder is the
    // state.
    ASSERT_FALSE(bypass.isDetached()); // shared with the state's data
    await(queue->apply(state));
    // Applying twice also covers the path where the queue already holds an equal state.
    await(queue->apply(state));
    // Had the state's data been released, this list would be the sole owner of its data and
    // isDetached would turn true.
    EXPECT_FALSE(bypass.isDetached()) << "the state's data was released while the state still holds it";
    EXPECT_EQ(state.bassDomain(), bypass);
    EXPECT_EQ(state.port(), 7890);
}

TEST_F(SystemProxyTest, AProxyLeftByACrashIsClearedAtTheNextStartAndTheRecordRemoved) {
    tools->add("gsettings");
    await(queue->apply(proxyOn()));
    ASSERT_TRUE(recordInFile());

    restart(); // the first run ended without clearing
    tools->clearCalls();
    // The new queue has applied nothing itself; the record in the file is what makes it look at
    // the desktop at all.
    await(queue->apply(proxyOff()));
    EXPECT_EQ(tools->calls(), joined({kGnomeStillOurs, kGnomeRestoreDefaults}));
    EXPECT_FALSE(recordInFile());

    // Nothing on record any more: later clears ask nothing.
    tools->clearCalls();
    await(queue->apply(proxyOff()));
    // The second clear runs in the same process and the third in a new one, so neither the queue's
    // memory nor the file may still ask for a clear.
    restart();
    await(queue->apply(proxyOff()));
    EXPECT_TRUE(tools->calls().isEmpty()) << tools->calls().join('\n').toStdString();
}

TEST_F(SystemProxyTest, AFailedStaleClearKeepsTheRecordForTheNextTry) {
    tools->add("gsettings");
    await(queue->apply(proxyOn()));
    restart();
    // Makes the fake fail the call whose argument is 'none', the write of the mode at the very
    // end. The reads and the seven value writes before it still succeed.
    tools->setEnv("FAKE_TOOL_FAIL", "['none']");
    await(queue->apply(proxyOff()));
    EXPECT_TRUE(recordInFile());
    // The queue's own view has to agree with the file, or the next clear in this run would skip
    // the work.
    EXPECT_EQ(queue->recorded(), true);

    tools->setEnv("FAKE_TOOL_FAIL", "");
    tools->clearCalls();
    await(queue->apply(proxyOff()));
    // The retry gets as far as the mode this time, and only then may the record go.
    EXPECT_EQ(tools->calls().last(), kGnomeOff);
    EXPECT_FALSE(recordInFile());
}

TEST_F(SystemProxyTest, AProxyTheUserSetUpSinceIsLeftAloneAndTheRecordDropped) {
    tools->add("gsettings");
    await(queue->apply(proxyOn()));
    restart();
    // Just the host changes and the mode stays 'manual', so looking at the mode alone would
    // mistake the user's proxy for ours.
    tools->set("org.gnome.system.proxy.http.host", "'10.0.0.8'");
    tools->clearCalls();
    await(queue->apply(proxyOff()));
    // The check stops at the first value that differs: the mode still matches, the host does not,
    // and the port is not read. No write follows.
    EXPECT_EQ(tools->calls(), (QStringList{
                                  "gsettings [get] [org.gnome.system.proxy] [mode]",
                                  "gsettings [get] [org.gnome.system.proxy.http] [host]",
                              }));
    EXPECT_EQ(tools->value("org.gnome.system.proxy.mode"), "'manual'");
    // Keeping the record would make later clears ask again about a proxy that is no longer ours.
    EXPECT_FALSE(recordInFile());
}

TEST_F(SystemProxyTest, SwitchingOffAfterThisRunSetItStopsAndNeverClearsStale) {
    tools->add("gsettings");
    await(queue->apply(proxyOn()));
    tools->clearCalls();
    await(queue->apply(ProxyState({.isStart = true, .systemProxy = false, .port = 7890})));
    // The sequence appears once. A second pass for a proxy left by an earlier run would add reads
    // or writes after it.
    EXPECT_EQ(tools->calls(), joined({kGnomeStillOurs, kGnomeRestoreDefaults}));
}

TEST_F(SystemProxyTest, AFailedStopKeepsAppliedSoTheNextClearStopsAgain) {
    tools->add("gsettings");
    await(queue->apply(proxyOn()));
    tools->setEnv("FAKE_TOOL_FAIL", "['none']");
    await(queue->apply(proxyOff()));
    // Both marks stay after a failed stop: the one in memory for another try in this run, the one
    // in the file in case the run ends first.
    EXPECT_TRUE(queue->applied());
    EXPECT_TRUE(recordInFile());
    // The values went back before the mode failed: the proxy is still on,
    // with the saved host, and the next clear finishes the hand-back.
    EXPECT_EQ(gnome("mode"), "'manual'");
    tools->setEnv("FAKE_TOOL_FAIL", "");
    tools->clearCalls();
    await(queue->close());
    EXPECT_EQ(tools->calls(), joined({kGnomeStillOurs.mid(0, 2), kGnomeRestoreDefaults}));
    EXPECT_FALSE(recordInFile());
}

TEST_F(SystemProxyTest, ClosingRunsTheFinalStopAndDropsQueuedApplications) {
    tools->add("gsettings");
    // QCoro tasks start when they are called, so these four calls enter the queue in this order
    // before any of them is awaited.
    auto first = queue->apply(proxyOn());
    auto second = queue->apply(proxyOn({"example.org"}));
    auto closing = queue->close();
    auto late = queue->apply(proxyOn({"late.example"}));
    await(std::move(first));
    await(std::move(second));
    await(std::move(closing));
    // The dropped applications are awaited too: their tasks must finish, not hang, though they
    // send nothing.
    await(std::move(late));
    // One start and one stop. Neither "example.org", which was waiting when the queue closed, nor
    // "late.example", which came after, appears in a command.
    EXPECT_EQ(tools->calls(), joined({kGnomeSave, kGnomeStart7890, kGnomeStillOurs, kGnomeRestoreDefaults}));
    EXPECT_FALSE(recordInFile());
}

TEST_F(SystemProxyTest, AnInvalidPortSendsNothingButIsRecordedSoItIsClearedLater) {
    tools->add("gsettings");
    // Port 0 cannot be written as a proxy, so not even the saving reads are sent.
    await(queue->apply(proxyOn({}, 0)));
    EXPECT_TRUE(tools->calls().isEmpty());
    EXPECT_TRUE(recordInFile());
    // The clear finds the setting as it was, not ours: nothing is written.
    await(queue->apply(proxyOff()));
    // The mode still reads 'none', which cannot be our proxy, so one read settles it.
    EXPECT_EQ(tools->calls(), QStringList{"gsettings [get] [org.gnome.system.proxy] [mode]"});
    EXPECT_FALSE(recordInFile());
}

// The user's own proxy (manual, or automatic from a configuration URL)
// comes back when this application's proxy goes: after a stop, and after a
// crash at the next start; a proxy the user set up meanwhile stays.
TEST_F(SystemProxyTest, TheUsersOwnSettingComesBackUnlessItIsNoLongerOurs) {
    tools->add("gsettings");
    // HTTP and HTTPS use different ports and SOCKS is empty, so a hand-back that mixed up the
    // three or wrote one value to all would show.
    const QList<QPair<QString, QString>> manual = {
        {"mode", "'manual'"},   {"http.host", "'10.0.0.8'"},
        {"http.port", "3128"},  {"https.host", "'10.0.0.8'"},
        {"https.port", "3129"}, {"socks.host", "''"},
        {"socks.port", "0"},    {"ignore-hosts", "['corp.example']"},
    };
    // Leaves out the https and socks keys. They keep what the case before left in the fake and are
    // not compared.
    const QList<QPair<QString, QString>> automatic = {
        {"mode", "'auto'"},
        {"http.host", "''"},
        {"http.port", "0"},
        {"ignore-hosts", "['localhost']"},
    };
    // The same mode as ours with another host, so the host decides that the setting has changed
    // hands.
    const QList<QPair<QString, QString>> later = {{"mode", "'manual'"}, {"http.host", "'192.0.2.7'"}};
    enum class Ending { stop, crash, userTookOver };
    const struct {
        const char *name;
        QList<QPair<QString, QString>> before;
        Ending ending;
    } cases[] = {
        {"manual, stopped", manual, Ending::stop},
        {"manual, crashed", manual, Ending::crash},
        {"automatic, stopped", automatic, Ending::stop},
        {"automatic, crashed", automatic, Ending::crash},
        {"manual, the user set up another proxy", manual, Ending::userTookOver},
    };
    // The cases share one fixture and run in order; each writes its own starting values over what
    // the previous one left.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setGnome(c.before);
        await(queue->apply(proxyOn()));
        // Proves that the start replaced the user's values; otherwise finding them at the end
        // would prove nothing.
        ASSERT_EQ(gnome("mode"), "'manual'");
        ASSERT_EQ(gnome("http.host"), "'127.0.0.1'");
        // After a restart the saved values can no longer come from the old queue or plugin, so the
        // hand-back depends on what was stored on disk.
        if (c.ending == Ending::crash)
            restart();
        if (c.ending == Ending::userTookOver)
            setGnome(later);
        tools->clearCalls();
        await(queue->apply(proxyOff()));
        // A setting taken over by the user must stay as the user left it, not go back to the older
        // one.
        const QList<QPair<QString, QString>> expected = c.ending == Ending::userTookOver ? later : c.before;
        for (const auto &[key, value] : expected)
            EXPECT_EQ(gnome(key), value) << key.toStdString();
        // The last write carries the saved mode, 'manual' or 'auto', not a fixed 'none'. Coming
        // last, it takes effect when the other values are already back.
        if (c.ending != Ending::userTookOver)
            EXPECT_EQ(tools->calls().last(), "gsettings [set] [org.gnome.system.proxy] [mode] [" + gnome("mode") + "]");
        EXPECT_FALSE(recordInFile());
    }
}

TEST_F(SystemProxyTest, KdeWritesKioslavercAndSendsTheReparseSignal) {
    tools->setEnv("XDG_CURRENT_DESKTOP", "KDE");
    tools->add("kwriteconfig5");
    tools->add("kreadconfig5");
    tools->add("dbus-send");
    // The user's own proxy, which comes back at the end.
    tools->set("kde.httpProxy", "http://proxy.corp.example 8080");
    tools->set("kde.NoProxyFor", "corp.example");
    // The same type our own start writes, so the type cannot tell the user's proxy from ours and
    // httpProxy has to.
    tools->set("kde.ProxyType", "1");
    const QString write = "kwriteconfig5 [--file] [kioslaverc] [--group] [Proxy Settings] [--key] ";
    const QString read = "kreadconfig5 [--file] [kioslaverc] [--group] [Proxy Settings] [--key] ";
    const QString reparse =
        "dbus-send [--type=signal] [/KIO/Scheduler] [org.kde.KIO.Scheduler.reparseSlaveConfiguration] [string:]";
    // "bad,entry" is dropped, since NoProxyFor is one comma-separated text and the entry would
    // read as two.
    await(queue->apply(proxyOn({"localhost", "bad,entry", "*.local"})));
    // As on GNOME, reads come before the first write and the mode comes last. KDE keeps host and
    // port in one value with a space between them, hence five keys instead of eight; the signal
    // follows once everything is written.
    EXPECT_EQ(tools->calls(), (QStringList{
                                  read + "[httpProxy]",
                                  read + "[httpsProxy]",
                                  read + "[socksProxy]",
                                  read + "[NoProxyFor]",
                                  read + "[ProxyType]",
                                  write + "[httpProxy] [http://127.0.0.1 7890]",
                                  write + "[httpsProxy] [http://127.0.0.1 7890]",
                                  write + "[socksProxy] [socks://127.0.0.1 7890]",
                                  write + "[NoProxyFor] [localhost,*.local]",
                                  write + "[ProxyType] [1]",
                                  reparse,
                              }));

    restart(); // crash: the next run finds the record and the setting still ours
    tools->clearCalls();
    await(queue->apply(proxyOff()));
    // Two reads suffice to recognise our proxy, as httpProxy holds both host and port. The signal
    // is sent again after the hand-back.
    EXPECT_EQ(tools->calls(), (QStringList{
                                  read + "[ProxyType]",
                                  read + "[httpProxy]",
                                  write + "[httpProxy] [http://proxy.corp.example 8080]",
                                  write + "[httpsProxy] []",
                                  write + "[socksProxy] []",
                                  write + "[NoProxyFor] [corp.example]",
                                  write + "[ProxyType] [1]",
                                  reparse,
                              }));
    EXPECT_FALSE(recordInFile());
}

TEST_F(SystemProxyTest, KdePrefersKwriteconfig6AndAMissedReparseIsNoFailure) {
    tools->setEnv("XDG_CURRENT_DESKTOP", "KDE");
    // Both versions are present, so the choice between them is what the first call shows.
    tools->add("kwriteconfig5");
    tools->add("kwriteconfig6");
    tools->add("dbus-send", 1); // no session bus: the setting is still written
    // Nothing was started or saved in this run, so the stop writes type 0, no proxy. The failing
    // dbus-send does not change the result.
    EXPECT_TRUE(await(plugin->stopProxy()));
    EXPECT_EQ(tools->calls().first(), "kwriteconfig6 [--file] [kioslaverc] [--group] [Proxy Settings] [--key] "
                                      "[ProxyType] [0]");
}

TEST_F(SystemProxyTest, ADesktopWithoutEitherToolSaysTheSystemProxyIsNotAvailable) {
    tools->setEnv("XDG_CURRENT_DESKTOP", "XFCE");
    tools->add("kwriteconfig5"); // not KDE: not used
    const std::optional<QString> reason = await(plugin->unavailableReason());
    ASSERT_TRUE(reason.has_value());
    EXPECT_TRUE(reason->contains("the system proxy is not available on this desktop (XDG_CURRENT_DESKTOP XFCE)"))
        << reason->toStdString();
    // A start on such a desktop reports failure, and the empty log shows that the KDE tool was not
    // tried.
    EXPECT_FALSE(await(plugin->startProxy(7890, {})));
    EXPECT_TRUE(tools->calls().isEmpty());

    tools->setEnv("XDG_CURRENT_DESKTOP", "KDE");
    ProxyPlugin kde; // KDE without kwriteconfig and without gsettings
    // The tool was added for the first half; were it still there, KDE would have a way to set the
    // proxy and no reason to give.
    QFile::remove(tools->binDir() + "/kwriteconfig5");
    EXPECT_TRUE(await(kde.unavailableReason()).has_value());
}

// SetUp has already named GNOME as the desktop, so the presence of gsettings is the one thing
// added.
TEST_F(SystemProxyTest, AvailableWhenGsettingsIsThere) {
    tools->add("gsettings");
    EXPECT_FALSE(await(plugin->unavailableReason()).has_value());
}

// ------------------------------------------------------------ pure pieces

TEST(ProxyTexts, WindowsBypassList) {
    // Spaces and trailing slashes go before duplicates are looked for, an IPv6 address gets
    // brackets, and "<local>" is appended unless the list already has it.
    EXPECT_EQ(windowsBypassList({" example.com// ", "example.com", "::1", ""}),
              (QStringList{"example.com", "[::1]", "<local>"}));
    EXPECT_EQ(windowsBypassList({"<local>", "a"}), (QStringList{"<local>", "a"}));
    EXPECT_EQ(windowsBypassList({}), QStringList{"<local>"});
}

TEST(ProxyTexts, LinuxBypassListDropsWhatTheDesktopsCannotTake) {
    // Entries with an inner space, comma, quote or line break are left out whole, not repaired.
    // The tab is blank after trimming, and "::1" stays without the brackets of the Windows form.
    EXPECT_EQ(linuxBypassList({" a.example/ ", "a.example", "b c", "d,e", "f'g", "::1", "\t", "x\ny"}),
              (QStringList{"a.example", "::1"}));
}

TEST(ProxyTexts, GvariantLiterals) {
    // Quote and backslash each get a backslash in front, so the text stays one literal when
    // gsettings parses it.
    EXPECT_EQ(gvariantString("it's \\ here"), "'it\\'s \\\\ here'");
    // An empty array has no element to take its type from, so GVariant text needs the "@as"
    // prefix.
    EXPECT_EQ(gvariantStringArray({}), "@as []");
    EXPECT_EQ(gvariantStringArray({"a", "b"}), "['a', 'b']");
}

TEST(ProxyTexts, DesktopChoiceAndEnvCommand) {
    EXPECT_TRUE(isKdeDesktop("KDE"));
    // XDG_CURRENT_DESKTOP is a colon-separated list: one name has to match as a whole, in any
    // letter case, so "KDEish" does not.
    EXPECT_TRUE(isKdeDesktop("ubuntu:kde"));
    EXPECT_FALSE(isKdeDesktop("GNOME"));
    EXPECT_FALSE(isKdeDesktop("KDEish"));
    EXPECT_FALSE(isKdeDesktop(""));
    // All three variables use the http scheme because it names how the proxy is spoken to, not the
    // traffic that goes through it.
    EXPECT_EQ(proxyEnvCommand(7890), "export http_proxy=http://127.0.0.1:7890 https_proxy=http://127.0.0.1:7890 "
                                     "all_proxy=http://127.0.0.1:7890");
}

} // namespace
} // namespace veltrin::test
