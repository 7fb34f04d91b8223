/*
 * Checks host helpers, mostly with tables: decoding internationalised host names, choosing the
 * local address to show, and building the dashboard setup URL from a controller address and
 * secret. The address choice reads its interfaces through a replaceable listing function, which is
 * global state. One test swaps it for each case and puts the original back at the end, while
 * another runs the real system listing.
 */
#include "veltrin/common/host_ext.h"

#include <gtest/gtest.h>

using namespace veltrin;

TEST(DecodeIdnHost, Table) {
    // Four characters of prefix and 60 letters make 64, one more than the 63 that DNS allows in a
    // label, so it has to come back undecoded.
    const QString long64 = QStringLiteral("xn--") + QString(60, u'a');
    // Labels are decoded one by one, so www stays as it is beside a decoded neighbour. The prefix
    // counts in either case but only at the start of a label, which rules out axn--. In mnchen-3ya
    // the plain letters stand before the last hyphen and 3ya encodes which character goes in
    // where. A label that cannot be decoded is returned unchanged instead of failing.
    const struct {
        QString host;
        QString expected;
    } cases[] = {
        {QStringLiteral("xn--mnchen-3ya.de"), QString::fromUtf8("münchen.de")},
        {QStringLiteral("www.XN--mnchen-3ya.de"), QString::fromUtf8("www.münchen.de")},
        {QStringLiteral("xn--fiqs8s"), QString::fromUtf8("中国")},
        {QStringLiteral("xn--.example"), QStringLiteral("xn--.example")},
        {QStringLiteral("xn--abc-.example"), QStringLiteral("xn--abc-.example")},
        {QStringLiteral("xn--mnchen-3y!a.de"), QStringLiteral("xn--mnchen-3y!a.de")},
        {QStringLiteral("xn--mnchen-9"), QStringLiteral("xn--mnchen-9")}, // ends inside a number
        {long64 + QStringLiteral(".de"), long64 + QStringLiteral(".de")},
        {QStringLiteral("example.com"), QStringLiteral("example.com")},
        {QStringLiteral("axn--mnchen-3ya.de"), QStringLiteral("axn--mnchen-3ya.de")},
        {QStringLiteral(""), QStringLiteral("")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeIdnHost(c.host), c.expected) << c.host.toStdString();
}

TEST(LocalAddress, PrefersWifiThenIPv4) {
    // The reference matters: assigning to a copy would leave the function used by
    // getLocalIpAddress untouched.
    auto &list = listNetworkInterfaces();
    const auto original = list;
    const struct {
        const char *name;
        QList<NetworkInterface> interfaces;
        const char *expected;
    } cases[] = {
        {"wifi with only ipv6 wins",
         {{QStringLiteral("enp3s0"), {{QStringLiteral("192.168.1.2"), true}}},
          {QStringLiteral("wlan0"), {{QStringLiteral("fe80::1"), false}}}},
         "fe80::1"},
        {"eth0 counts as wifi",
         {{QStringLiteral("enp3s0"), {{QStringLiteral("10.0.0.2"), true}}},
          {QStringLiteral("eth0"), {{QStringLiteral("10.0.0.3"), true}}}},
         "10.0.0.3"},
        {"linux wireless name",
         {{QStringLiteral("enp3s0"), {{QStringLiteral("10.0.0.2"), true}}},
          {QStringLiteral("wlp2s0"), {{QStringLiteral("fd00::5"), false}, {QStringLiteral("10.0.0.9"), true}}}},
         "10.0.0.9"},
        {"ipv4 interface before ipv6-only",
         {{QStringLiteral("tun0"), {{QStringLiteral("fd00::1"), false}}},
          {QStringLiteral("enp3s0"), {{QStringLiteral("10.0.0.2"), true}}}},
         "10.0.0.2"},
        {"no addresses", {{QStringLiteral("wlan0"), {}}, {QStringLiteral("enp3s0"), {}}}, ""},
        {"no interfaces", {}, ""},
    };
    for (const auto &c : cases) {
        const auto interfaces = c.interfaces;
        list = [interfaces](bool includeLoopback) {
            // The caller has to leave loopback out when it asks, since the list returned here is
            // not filtered.
            EXPECT_FALSE(includeLoopback);
            return interfaces;
        };
        EXPECT_EQ(getLocalIpAddress(), QString::fromLatin1(c.expected)) << c.name;
    }
    // A failed EXPECT does not end the test, so the original listing is restored even after a
    // wrong case.
    list = original;
}

TEST(LocalAddress, SystemListingWorks) {
    // This half proves that the machine does have 127.0.0.1. Its absence from the second listing
    // is then due to the flag.
    const auto withLoopback = systemNetworkInterfaces(true);
    bool sawLoopback = false;
    for (const auto &interface : withLoopback)
        for (const auto &address : interface.addresses)
            sawLoopback = sawLoopback || address.address == QStringLiteral("127.0.0.1");
    EXPECT_TRUE(sawLoopback);
    for (const auto &interface : systemNetworkInterfaces(false))
        for (const auto &address : interface.addresses)
            EXPECT_NE(address.address, QStringLiteral("127.0.0.1"));
}

TEST(ZashboardUrl, Table) {
    const struct {
        const char *controller;
        const char *secret;
        const char *expected;
    } cases[] = {
        {"0.0.0.0:9090", "", "http://127.0.0.1:9090/ui/#/setup?hostname=127.0.0.1&port=9090"},
        {"[::1]:9090", "", "http://[::1]:9090/ui/#/setup?hostname=%3A%3A1&port=9090"},
        {":9090", "", "http://127.0.0.1:9090/ui/#/setup?hostname=127.0.0.1&port=9090"},
        {" [::]:9090 ", "", "http://127.0.0.1:9090/ui/#/setup?hostname=127.0.0.1&port=9090"},
        {"192.168.1.2:9090", "a b&c",
         "http://192.168.1.2:9090/ui/#/setup?hostname=192.168.1.2&port=9090&secret=a+b%26c"},
        {"localhost", "s~-._", "http://localhost/ui/#/setup?hostname=localhost&secret=s~-._"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zashboardUrl(QString::fromLatin1(c.controller), QString::fromLatin1(c.secret)),
                  QString::fromLatin1(c.expected))
            << c.controller;
}
