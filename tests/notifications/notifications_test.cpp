/*
 * Checks the notification front end against a fake service on a private D-Bus daemon, so no
 * desktop is needed. Each test gets a server connection and a client connection to that daemon;
 * the front end talks through the client one. Calls to show() travel over the bus into the
 * server's list, and click signals travel back and may end in the fixture's list of opened links.
 * The service is absent until a test calls publish(), which lets a test start without one.
 */
#include "plugins/notifications/system_notifications.h"
#include "tests/notifications/fake_notification_server.h"

#include "tests/support/async.h"
#include "tests/support/log_capture.h"

#include "tests/support/private_bus.h"
#include <gtest/gtest.h>

namespace veltrin {
namespace {

using test::await;
using test::FakeNotificationServer;
using test::PrivateBus;

class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        // Qt keeps bus connections by name, so every test uses names of its own. The counter is
        // raised here and reused for the client: the first test gets server-1 and client-1.
        serverConnection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address(), QStringLiteral("server-%1").arg(++round)));
        clientConnection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address(), QStringLiteral("client-%1").arg(round)));
        server = std::make_unique<FakeNotificationServer>(*serverConnection);
    }
    void TearDown() override {
        // The server goes first, while the connection it is registered on is still open.
        server.reset();
        QDBusConnection::disconnectFromBus(serverConnection->name());
        QDBusConnection::disconnectFromBus(clientConnection->name());
    }

    // The link opener only appends to the opened list, so no browser starts. It captures the
    // fixture, so the returned object must not outlive the test.
    SystemNotifications make() {
        return SystemNotifications(std::make_shared<FreedesktopNotifications>(*clientConnection),
                                   [this](const QUrl &url) { opened << url.toString(); });
    }

    // Static because GoogleTest builds a new fixture for each test; a plain member would start at
    // 0 again and repeat the names.
    static inline int round = 0;
    // Declared before the connections, so it is destroyed after them.
    PrivateBus bus;
    std::unique_ptr<QDBusConnection> serverConnection;
    std::unique_ptr<QDBusConnection> clientConnection;
    std::unique_ptr<FakeNotificationServer> server;
    QStringList opened;
};

TEST_F(NotificationsTest, ShowsNumberedNotificationsWithTheClickAction) {
    ASSERT_TRUE(server->publish());
    SystemNotifications notifications = make();
    EXPECT_TRUE(await(notifications.show(QStringLiteral("Expires in 3 days"), QStringLiteral("Profile"),
                                         QStringLiteral("https://example.com/renew"))));
    EXPECT_EQ(notifications.nextId(), 1);
    EXPECT_TRUE(await(notifications.show(QStringLiteral("Second"))));
    EXPECT_EQ(notifications.nextId(), 2);
    ASSERT_EQ(server->received.size(), 2);
    EXPECT_EQ(server->received[0].appName, "Orbelith");
    EXPECT_EQ(server->received[0].replacesId, 0u);
    EXPECT_EQ(server->received[0].summary, "Profile");
    EXPECT_EQ(server->received[0].body, "Expires in 3 days");
    // Actions are a flat list of key and label pairs: here the key "default" with an empty label.
    EXPECT_EQ(server->received[0].actions, (QStringList{"default", ""}));
    // The second call passed no title, which arrives as an empty summary.
    EXPECT_EQ(server->received[1].summary, "");
}

TEST_F(NotificationsTest, AClickOpensOnlyHttpLinks) {
    ASSERT_TRUE(server->publish());
    SystemNotifications notifications = make();
    await(notifications.show(QStringLiteral("a"), std::nullopt, QStringLiteral("https://example.com/a"))); // 501
    await(notifications.show(QStringLiteral("b"), std::nullopt, QStringLiteral("")));                      // 502
    await(notifications.show(QStringLiteral("c"), std::nullopt, QStringLiteral("file:///etc/passwd")));    // 503
    await(notifications.show(QStringLiteral("d"), std::nullopt, QStringLiteral("http://example.org/d")));  // 504
    test::LogCapture logs;
    server->click(502);
    server->click(503);
    // Notification 501 has a link that may be opened, but the action key is not "default", so this
    // click must do nothing.
    server->click(501, QStringLiteral("other"));
    server->click(501);
    server->click(504);
    // The signals arrive asynchronously. D-Bus keeps the order of messages from one sender, so the
    // clicks that must open nothing come before the one for 504, and a link wrongly opened by them
    // would show up in the comparison below.
    ASSERT_TRUE(test::spinUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened, (QStringList{"https://example.com/a", "http://example.org/d"}));
    EXPECT_TRUE(logs.contains(QStringLiteral("notification link not opened")));
}

TEST_F(NotificationsTest, WithoutAServiceShowGivesFalseAndIsNotRetried) {
    test::LogCapture logs;
    SystemNotifications notifications = make();
    EXPECT_FALSE(await(notifications.show(QStringLiteral("x"))));
    // The answer is now settled as false, not merely unknown.
    EXPECT_EQ(notifications.ready(), std::optional<bool>(false));
    EXPECT_TRUE(logs.contains(QStringLiteral("system notifications unavailable: "), LogLevel::warning));
    ASSERT_TRUE(server->publish());
    // The service exists by now, but the earlier result is kept: nothing reaches the server and no
    // number is used.
    EXPECT_FALSE(await(notifications.show(QStringLiteral("y"))));
    EXPECT_TRUE(server->received.isEmpty());
    EXPECT_EQ(notifications.nextId(), 0);
}

TEST_F(NotificationsTest, AFailedNotifyGivesFalseAndIsLogged) {
    ASSERT_TRUE(server->publish());
    server->refuseNotify = true;
    test::LogCapture logs;
    SystemNotifications notifications = make();
    EXPECT_FALSE(await(notifications.show(QStringLiteral("x"))));
    EXPECT_TRUE(logs.contains(QStringLiteral("system notification failed: "), LogLevel::warning));
    server->refuseNotify = false;
    // Unlike a missing service, a refused call is not remembered, and the next one goes through.
    // The refused call still used up a number, so the count ends at 2.
    EXPECT_TRUE(await(notifications.show(QStringLiteral("y"))));
    EXPECT_EQ(notifications.nextId(), 2);
}

TEST(NotificationLinkTest, OnlyHttpAndHttpsWithAHost) {
    EXPECT_TRUE(isOpenableNotificationLink(QUrl("https://a.example/x")));
    EXPECT_TRUE(isOpenableNotificationLink(QUrl("HTTP://a.example")));
    for (const char *bad : {"file:///etc/passwd", "javascript:alert(1)", "https://", "ftp://a.example", "orbelith://x"})
        EXPECT_FALSE(isOpenableNotificationLink(QUrl(bad))) << bad;
}

} // namespace
} // namespace veltrin
