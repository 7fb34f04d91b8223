#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace veltrin {

// The host with every "xn--" label (internationalised, RFC 3492 Punycode)
// decoded for display; labels that do not decode cleanly stay as they are.
QString decodeIdnHost(const QString &host);

struct NetworkInterfaceAddress {
    QString address; // text form
    bool ipv4 = false;
};

struct NetworkInterface {
    QString name;
    QList<NetworkInterfaceAddress> addresses;
};

namespace NetworkInterfaceExt {
// Whether the name marks a preferred (Wi-Fi) interface: it contains "wlan"
// or "wi-fi", is "en0" or "eth0", or, on Linux, is a wireless name such as
// "wlp2s0" or "wlx…".
bool isWifi(const NetworkInterface &interface);
bool includesIPv4(const NetworkInterface &interface);
} // namespace NetworkInterfaceExt

// The machine's interfaces with their addresses. Replaceable (tests); the
// default asks the system.
using ListNetworkInterfaces = std::function<QList<NetworkInterface>(bool includeLoopback)>;
ListNetworkInterfaces &listNetworkInterfaces();
QList<NetworkInterface> systemNetworkInterfaces(bool includeLoopback);

// The preferred local address for display: Wi-Fi interfaces first, then
// those with IPv4; the first address of the first interface that has one,
// IPv4 first. "" when there is none.
QString getLocalIpAddress();

// The setup address of the web dashboard served by the core's external
// controller ("host:port") under "/ui/", connected to that controller.
QString zashboardUrl(const QString &externalController, const QString &secret);

// Whether an external controller at `address` ("host:port", ":port" for
// every address) would answer other machines without a secret: an address
// that is not loopback ("localhost", 127.0.0.0/8, ::1) and an empty secret.
// Such a controller lets anyone who reaches it drive the core.
bool opensControllerToOthers(const QString &address, const QString &secret);

} // namespace veltrin
