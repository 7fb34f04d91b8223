/*
 * Follows the Wi-Fi name from three sides: the decoding of channel answers, ConnectivityManager
 * driven by hand-made results, and the D-Bus readers run against a fake NetworkManager on a
 * private bus. The manager gets its settings and its reader from the test fixture and hands names
 * and connection kinds back through callbacks, which append to lists the tests compare. Reads are
 * coroutines, so a test either awaits them or spins the event loop until the expected entry shows
 * up. The fake is on the bus only after publish(), and one test leaves that call out on purpose.
 */
#include "plugins/wifi_ssid/wifi_ssid.h"
#include "tests/connectivity/fake_network_manager.h"
#include "veltrin/desktop/connectivity_manager.h"

#include "tests/support/async.h"
#include "tests/support/channel/recording_native.h"
#include "tests/support/log_capture.h"
#include "tests/support/private_bus.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

namespace veltrin {
namespace {

using test::await;
using test::spinUntil;
using CK = ConnectivityKind;

TEST(WifiSsidPluginTest, PermissionCodes) {
    EXPECT_EQ(decodeWifiSsidPermission(0), WifiSsidPermission::granted);
    EXPECT_EQ(decodeWifiSsidPermission(1), WifiSsidPermission::denied);
    // An empty QVariant carries no code at all and counts as denied, not as an invalid state.
    EXPECT_EQ(decodeWifiSsidPermission(QVariant()), WifiSsidPermission::denied);
    EXPECT_EQ(decodeWifiSsidPermission(qint64(2)), WifiSsidPermission::permanentlyDenied);
    // Type matters as well as range: 3 and -1 are integers outside 0 to 2, while "0" would pass as
    // granted if it were simply converted with toInt().
    for (const QVariant &bad : {QVariant(3), QVariant(-1), QVariant("0"), QVariant(1.5)}) {
        try {
            decodeWifiSsidPermission(bad);
            // FAIL() returns from the test, so the values after the first accepted one are not
            // tried.
            FAIL() << "accepted " << bad.toString().toStdString();
        } catch (const PlatformException &error) {
            EXPECT_EQ(error.code(), "INVALID_PERMISSION_STATE");
            EXPECT_EQ(error.message(), "Native wifi_ssid returned an invalid permission state.");
            EXPECT_EQ(error.details(), bad);
        }
    }
}

TEST(WifiSsidPluginTest, ChannelAnswersPassThroughAndFailuresReachTheCaller) {
    test::RecordingNative native(QStringLiteral("wifi_ssid"));
    // The 3 for checkPermission is outside the accepted codes, so the decoding error has to come
    // out of the awaited call; the 0 for requestPermission decodes to granted.
    native.answers = {{"getSsid", "Home"}, {"checkPermission", 3}, {"requestPermission", 0}};
    EXPECT_EQ(await(wifiSsidManager().getSsid()), std::optional<QString>("Home"));
    EXPECT_THROW(await(wifiSsidManager().checkPermission()), PlatformException);
    EXPECT_EQ(await(wifiSsidManager().requestPermission()), WifiSsidPermission::granted);
    native.answers.remove("getSsid");
    EXPECT_EQ(await(wifiSsidManager().getSsid()), std::nullopt);
    // A lacking answer gave no name above, but a failing call throws at this level. Turning that
    // into "no name" is the manager's part, see AFailedReadCountsAsNoName.
    native.failing << "getSsid";
    EXPECT_THROW(await(wifiSsidManager().getSsid()), PlatformException);
}

class ConnectivityManagerTest : public ::testing::Test {
protected:
    // The lambdas read excluded and safeMode at the time of the call, so a test can change either
    // after the manager is built. Their order is fixed: exclusions, safe mode, name, kinds.
    ConnectivityManager::Inputs inputs() {
        return {[this] { return excluded; }, [this] { return safeMode; },
                [this](const std::optional<QString> &s) { published << s; },
                [this](const QList<CK> &k) { reports << k; }};
    }
    // Reads answer in the order given by `answers` after the given delays.
    ConnectivityManager::ReadSsid reader() {
        return [this]() -> QCoro::Task<std::optional<QString>> {
            // The call takes its number before any wait, so answers[0] belongs to the first read
            // even when that read ends last. Past the end of the list value() falls back to "Home"
            // without delay.
            const int n = reads++;
            // The pair is copied into the coroutine's frame. After the wait only these locals are
            // used, so a read can still finish when the manager that started it is gone.
            const auto [delay, answer] = answers.value(n, {0, QStringLiteral("Home")});
            if (delay > 0) {
                auto pendingSleepFor = QCoro::sleepFor(std::chrono::milliseconds(delay));
                co_await pendingSleepFor;
            }
            // The answer "fail" is reserved: it makes the read throw after its delay instead of
            // giving a name.
            if (answer == "fail")
                throw std::runtime_error("no answer");
            co_return answer;
        };
    }

    QStringList excluded{"Home"};
    bool safeMode = false;
    QList<std::optional<QString>> published;
    QList<QList<CK>> reports;
    int reads = 0;
    QList<std::pair<int, QString>> answers;
};

TEST_F(ConnectivityManagerTest, LeavingWifiPublishesAbsentWithoutARead) {
    ConnectivityManager manager(inputs(), reader());
    manager.handleResults({CK::wifi});
    ASSERT_TRUE(spinUntil([&] { return published.size() == 1; }));
    EXPECT_EQ(published.last(), std::optional<QString>("Home"));
    manager.handleResults({CK::ethernet});
    // Checked without spinning: leaving Wi-Fi publishes the absent name inside handleResults()
    // itself.
    EXPECT_EQ(published.last(), std::nullopt);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(reports, (QList<QList<CK>>{{CK::wifi}, {CK::ethernet}}));
}

TEST_F(ConnectivityManagerTest, NamesAreReadOnlyWhenExclusionsExist) {
    excluded.clear();
    ConnectivityManager manager(inputs(), reader());
    manager.handleResults({CK::wifi});
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(published, (QList<std::optional<QString>>{std::nullopt}));
    excluded = {"Office"};
    await(manager.updateSsid());
    EXPECT_EQ(reads, 1);
    // "Home" is published although the list holds only "Office": the list decides whether to read,
    // not which names get through.
    EXPECT_EQ(published.last(), std::optional<QString>("Home"));
    excluded.clear();
    await(manager.updateSsid());
    EXPECT_EQ(published.last(), std::nullopt);
    safeMode = true;
    excluded = {"Office"};
    await(manager.updateSsid());
    // Safe mode stops the read although the list has an entry again, so the count stays at the 1
    // from the first update.
    EXPECT_EQ(reads, 1);
}

TEST_F(ConnectivityManagerTest, TheLatestUpdateWinsWhateverTheAnswerOrder) {
    // The first read takes 60 ms and the second 5 ms, so the older answer arrives last and would
    // replace the newer one if it were not dropped.
    answers = {{60, QStringLiteral("First")}, {5, QStringLiteral("Second")}};
    ConnectivityManager manager(inputs(), reader());
    test::LogCapture logs;
    manager.handleResults({CK::wifi});
    manager.handleResults({CK::wifi, CK::vpn});
    ASSERT_TRUE(spinUntil([&] { return reads == 2 && !published.isEmpty(); }));
    // 80 ms outlasts the slow 60 ms read, so a late "First" would be in the list by the time it is
    // compared.
    QCoro::Task<void> settle = QCoro::sleepFor(std::chrono::milliseconds(80));
    await(std::move(settle));
    EXPECT_EQ(published, (QList<std::optional<QString>>{QStringLiteral("Second")}));
    // The outdated name is not logged either: two reads, one line.
    EXPECT_EQ(logs.count("Wi-fi SSID: "), 1);
}

TEST_F(ConnectivityManagerTest, AFailedReadCountsAsNoName) {
    answers = {{0, QStringLiteral("fail")}};
    test::LogCapture logs;
    ConnectivityManager manager(inputs(), reader());
    manager.handleResults({CK::wifi});
    ASSERT_TRUE(spinUntil([&] { return !published.isEmpty(); }));
    EXPECT_EQ(published.last(), std::nullopt);
    EXPECT_TRUE(logs.contains("Unable to read the Wi-Fi SSID: ", LogLevel::warning));
}

TEST_F(ConnectivityManagerTest, AnEndedManagerPublishesNothing) {
    answers = {{30, QStringLiteral("Late")}};
    {
        // The manager is destroyed at the end of this block with its 30 ms read still pending; the
        // 50 ms wait below gives that read time to finish.
        ConnectivityManager manager(inputs(), reader());
        manager.handleResults({CK::wifi});
    }
    QCoro::Task<void> settle = QCoro::sleepFor(std::chrono::milliseconds(50));
    await(std::move(settle));
    EXPECT_TRUE(published.isEmpty());
}

// Runs the fake and the client on two connections to one private bus, so calls between them really
// cross D-Bus.
class NetworkManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        // Qt keeps connections by name, so each test takes a new number. The counter is static
        // because the fixture is built anew for each test.
        ++round;
        server = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address(), QStringLiteral("nm-%1").arg(round)));
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address(), QStringLiteral("app-%1").arg(round)));
        nm = std::make_unique<test::FakeNetworkManager>(*server);
        const QString nmRoot = QStringLiteral("/org/freedesktop/NetworkManager");
        nm->devices = {QDBusObjectPath(nmRoot + "/Devices/1"), QDBusObjectPath(nmRoot + "/Devices/2")};
        nm->set(nmRoot + "/Devices/1", "org.freedesktop.NetworkManager.Device", "DeviceType", uint(1));
        nm->set(nmRoot + "/Devices/2", "org.freedesktop.NetworkManager.Device", "DeviceType", uint(2));
        // Only device 2 has an access point, so the name is found by going from Devices/2 to
        // AccessPoint/7 and its Ssid.
        nm->set(nmRoot + "/Devices/2", "org.freedesktop.NetworkManager.Device.Wireless", "ActiveAccessPoint",
                QVariant::fromValue(QDBusObjectPath(nmRoot + "/AccessPoint/7")));
        // The SSID travels as bytes. In UTF-8 the é takes two of the five, so decoding as Latin-1
        // would give another name.
        nm->set(nmRoot + "/AccessPoint/7", "org.freedesktop.NetworkManager.AccessPoint", "Ssid", QByteArray("Café"));
        nm->set(nmRoot, "org.freedesktop.NetworkManager", "ActiveConnections",
                QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(nmRoot + "/ActiveConnection/1"),
                                                           QDBusObjectPath(nmRoot + "/ActiveConnection/2")}));
        nm->set(nmRoot + "/ActiveConnection/1", "org.freedesktop.NetworkManager.Connection.Active", "Type",
                "802-11-wireless");
        nm->set(nmRoot + "/ActiveConnection/2", "org.freedesktop.NetworkManager.Connection.Active", "Type",
                "wireguard");
    }
    void TearDown() override {
        // The fake is registered on the server connection, so it goes before that connection is
        // closed.
        nm.reset();
        QDBusConnection::disconnectFromBus(server->name());
        QDBusConnection::disconnectFromBus(client->name());
    }

    static inline int round = 0;
    // Declared before the connections and the fake, so it is destroyed after them.
    test::PrivateBus bus;
    std::unique_ptr<QDBusConnection> server;
    std::unique_ptr<QDBusConnection> client;
    std::unique_ptr<test::FakeNetworkManager> nm;
};

TEST_F(NetworkManagerTest, TheNativeHalfReadsTheActiveAccessPointsName) {
    ASSERT_TRUE(nm->publish());
    WifiSsidHost host(std::make_shared<NetworkManagerClient>(*client));
    EXPECT_EQ(await(wifiSsidManager().getSsid()), std::optional<QString>("Café"));
    EXPECT_EQ(await(wifiSsidManager().checkPermission()), WifiSsidPermission::granted);
    // Disconnected from the access point: no name.
    nm->set("/org/freedesktop/NetworkManager/Devices/2", "org.freedesktop.NetworkManager.Device.Wireless",
            "ActiveAccessPoint", QVariant::fromValue(QDBusObjectPath("/")));
    // "/" is D-Bus's way to say there is no object. The host was not rebuilt, so it must ask again
    // for each read.
    EXPECT_EQ(await(wifiSsidManager().getSsid()), std::nullopt);
}

TEST_F(NetworkManagerTest, TheMonitorReportsKindsAndFollowsChanges) {
    ASSERT_TRUE(nm->publish());
    ConnectivityMonitor monitor(std::make_shared<NetworkManagerClient>(*client));
    QList<QList<CK>> seen;
    // Connected before start(), so the first report cannot be missed.
    QObject::connect(&monitor, &ConnectivityMonitor::changed, [&](const QList<CK> &k) { seen << k; });
    monitor.start();
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0], (QList<CK>{CK::wifi, CK::vpn}));
    nm->set("/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager", "ActiveConnections",
            QVariant::fromValue(QList<QDBusObjectPath>{}));
    // set() only changes the table; this signal is what makes the monitor look again.
    nm->announceActiveConnections();
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 2; }));
    // No active connection is reported as a list holding none, not as an empty list.
    EXPECT_EQ(seen[1], QList<CK>{CK::none});
}

TEST_F(NetworkManagerTest, WithoutNetworkManagerTheNameIsUnknown) {
    // publish() is not called here, so no service owns NetworkManager's name on the bus.
    WifiSsidHost host(std::make_shared<NetworkManagerClient>(*client));
    EXPECT_EQ(await(wifiSsidManager().getSsid()), std::nullopt);
    ConnectivityMonitor monitor(std::make_shared<NetworkManagerClient>(*client));
    QList<QList<CK>> seen;
    QObject::connect(&monitor, &ConnectivityMonitor::changed, [&](const QList<CK> &k) { seen << k; });
    monitor.start();
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 1; }));
    // An unreachable service gives other, not none: an unknown state is kept apart from being
    // offline.
    EXPECT_EQ(seen[0], QList<CK>{CK::other});
}

} // namespace
} // namespace veltrin
