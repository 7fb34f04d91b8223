/*
 * Turns hosts, interfaces and controller addresses into text to show or open. Hosts are split into
 * labels, and each label runs alone through the Punycode decoder, so one bad label does not stop
 * the others. The local address is found by ranking whatever the replaceable source behind
 * listNetworkInterfaces() returns, and that source is the only changeable state kept between
 * calls. The two controller functions take the same "host:port" text, one to build a link and one
 * to judge who can reach it.
 */
#include "veltrin/common/host_ext.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace veltrin {

namespace {

// RFC 3492 parameters.
constexpr qint64 kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700, kInitialBias = 72, kInitialN = 128;
constexpr qint64 kMaxCodePoint = 0x10FFFF;

// Recomputes the bias after each inserted code point, so that the next number is read with
// thresholds suited to the size of recent deltas. The first delta is damped far more strongly than
// later ones. For a delta of 745 and 6 points on the first call, 745 / 700 gives 1, 1 / 6 adds 0,
// the loop is skipped and the bias is 36 * 1 / 39 = 0.
qint64 adapt(qint64 delta, qint64 numPoints, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / numPoints;
    qint64 k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) { // 455
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

// Letters of either case are 0 to 25 and digits are 26 to 35; -1 marks a character that cannot be
// part of a number.
int punycodeDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return int(u - u'0') + 26;
    if (u >= u'A' && u <= u'Z')
        return int(u - u'A');
    if (u >= u'a' && u <= u'z')
        return int(u - u'a');
    return -1;
}

// Decodes the part after "xn--". For "bcher-kva" the literals are "bcher" and the digits k, v, a
// are 10, 21, 0. They give i = 10 + 21 * 35 = 745, with the last digit ending the number. Six
// positions are possible, so n = 128 + 745 / 6 = 252 (ü) and i = 745 % 6 = 1, which yields
// "bücher".
std::optional<QString> decodePunycode(const QString &input) {
    std::vector<char32_t> output;
    const qsizetype dash = input.lastIndexOf(u'-');
    qsizetype pos = 0;
    // The last dash separates the literals from the digits. A dash at position 0 has no literals
    // before it, so it is left in the input and refused as a digit.
    if (dash >= 1) {
        for (qsizetype i = 0; i < dash; ++i) {
            if (input[i].unicode() > 127)
                return std::nullopt;
            output.push_back(input[i].unicode());
        }
        pos = dash + 1;
    }
    qint64 n = kInitialN, i = 0, bias = kInitialBias;
    bool first = true;
    while (pos < input.size()) {
        const qint64 oldI = i;
        qint64 w = 1;
        for (qint64 k = kBase;; k += kBase) {
            if (pos >= input.size())
                return std::nullopt; // ends inside a number
            const int digit = punycodeDigit(input[pos++]);
            if (digit < 0)
                return std::nullopt;
            // A number goes on only while digit >= t >= 1, so each further round adds at least w
            // to i. The limit on i below therefore keeps w from overflowing too.
            i += digit * w;
            if (i > (qint64(output.size()) + 1) * kMaxCodePoint)
                return std::nullopt; // overflow guard
            const qint64 t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
            if (digit < t)
                break;
            w *= kBase - t;
        }
        const qint64 length = qint64(output.size()) + 1;
        bias = adapt(i - oldI, length, first);
        first = false;
        // i counts positions and code points together: each full pass over the possible positions
        // raises n by one, and the remainder is where to insert.
        n += i / length;
        i %= length;
        // Surrogates are not characters of their own and must not reach fromUcs4.
        if (n > kMaxCodePoint || (n >= 0xD800 && n <= 0xDFFF))
            return std::nullopt;
        output.insert(output.begin() + i, char32_t(n));
        // The next number counts from just behind the inserted character.
        ++i;
    }
    bool anyNonAscii = false;
    for (char32_t cp : output) {
        // Control characters are refused because they would be invisible or disturb the displayed
        // host.
        if (cp < 32 || (cp >= 127 && cp <= 159))
            return std::nullopt;
        anyNonAscii = anyNonAscii || cp >= 128;
    }
    // Inserted code points start at 128, so this catches input without any insertion, such as
    // "abc-", as well as empty input.
    if (!anyNonAscii)
        return std::nullopt; // nothing was really encoded
    return QString::fromUcs4(output.data(), qsizetype(output.size()));
}

QString decodeLabel(const QString &label) {
    // A label of four characters has nothing behind the prefix, and a DNS label holds at most 63.
    if (label.size() <= 4 || label.size() >= 64)
        return label;
    if (label.left(4).toLower() != QStringLiteral("xn--"))
        return label;
    return decodePunycode(label.mid(4)).value_or(label);
}

// Form encoding over the UTF-8 bytes: a space becomes "+", and "é" becomes "%C3%A9".
QString encodeQueryComponent(const QString &value) {
    QString out;
    for (const char byte : value.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~')
            out += QChar(c);
        else if (c == ' ')
            out += u'+';
        else
            out += u'%' + QStringLiteral("%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

} // namespace

QString decodeIdnHost(const QString &host) {
    static const QRegularExpression idn(QStringLiteral("(^|\\.)xn--"), QRegularExpression::CaseInsensitiveOption);
    if (!idn.match(host).hasMatch())
        return host;
    // Empty parts are kept by split, so a trailing dot survives the join.
    QStringList labels = host.split(u'.');
    for (QString &label : labels)
        label = decodeLabel(label);
    return labels.join(u'.');
}

bool NetworkInterfaceExt::isWifi(const NetworkInterface &interface) {
    const QString name = interface.name.toLower();
    if (name.contains(QStringLiteral("wlan")) || name.contains(QStringLiteral("wi-fi")) ||
        name == QStringLiteral("en0") || name == QStringLiteral("eth0"))
        return true;
#ifdef Q_OS_LINUX
    // Predictable names of wireless devices: wlp2s0, wlo1, wlx<mac>.
    if (name.startsWith(QStringLiteral("wl")))
        return true;
#endif
    return false;
}

bool NetworkInterfaceExt::includesIPv4(const NetworkInterface &interface) {
    return std::any_of(interface.addresses.begin(), interface.addresses.end(),
                       [](const NetworkInterfaceAddress &a) { return a.ipv4; });
}

QList<NetworkInterface> systemNetworkInterfaces(bool includeLoopback) {
    QList<NetworkInterface> out;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        if (!includeLoopback && interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        NetworkInterface entry{interface.name(), {}};
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry &address : entries) {
            QHostAddress ip = address.ip();
            const QAbstractSocket::NetworkLayerProtocol protocol = ip.protocol();
            if (protocol != QAbstractSocket::IPv4Protocol && protocol != QAbstractSocket::IPv6Protocol)
                continue;
            // The zone of a link-local address names this machine's
            // interface; another device cannot use it.
            ip.setScopeId(QString());
            entry.addresses.append({ip.toString(), protocol == QAbstractSocket::IPv4Protocol});
        }
        // An interface without IP addresses is still listed, so callers must expect an empty
        // address list.
        out.append(entry);
    }
    return out;
}

// Returns a reference to the stored function, so assigning to the result changes the source for
// later getLocalIpAddress() calls.
ListNetworkInterfaces &listNetworkInterfaces() {
    static ListNetworkInterfaces list = systemNetworkInterfaces;
    return list;
}

QString getLocalIpAddress() {
    QList<NetworkInterface> interfaces = listNetworkInterfaces()(false);
    // Wi-Fi outranks IPv4: a "wlan0" with only IPv6 comes before another interface with IPv4. The
    // stable sort keeps the source's order among equals.
    std::stable_sort(interfaces.begin(), interfaces.end(), [](const NetworkInterface &a, const NetworkInterface &b) {
        const bool wifiA = NetworkInterfaceExt::isWifi(a), wifiB = NetworkInterfaceExt::isWifi(b);
        if (wifiA != wifiB)
            return wifiA;
        return NetworkInterfaceExt::includesIPv4(a) && !NetworkInterfaceExt::includesIPv4(b);
    });
    for (const NetworkInterface &interface : interfaces) {
        if (interface.addresses.isEmpty())
            continue;
        QList<NetworkInterfaceAddress> addresses = interface.addresses;
        std::stable_sort(addresses.begin(), addresses.end(),
                         [](const auto &a, const auto &b) { return a.ipv4 && !b.ipv4; });
        return addresses.front().address;
    }
    return {};
}

QString zashboardUrl(const QString &externalController, const QString &secret) {
    const QString address = externalController.trimmed();
    // The last colon is taken because an IPv6 host has colons itself: "[::1]:9090" splits into
    // "[::1]" and "9090".
    const qsizetype colon = address.lastIndexOf(u':');
    QString host = colon < 0 ? address : address.left(colon);
    const QString port = colon < 0 ? QString() : address.mid(colon + 1);
    // These hosts mean listening on all addresses, which is nothing a browser can open, so the
    // link goes to this machine instead.
    if (host.isEmpty() || host == QStringLiteral("0.0.0.0") || host == QStringLiteral("::") ||
        host == QStringLiteral("[::]"))
        host = QStringLiteral("127.0.0.1");
    // The URL needs the brackets around an IPv6 host, but the hostname parameter carries the bare
    // address.
    const QString hostParameter = host.startsWith(u'[') && host.endsWith(u']') ? host.mid(1, host.size() - 2) : host;
    QStringList query{QStringLiteral("hostname=") + encodeQueryComponent(hostParameter)};
    if (!port.isEmpty())
        query.append(QStringLiteral("port=") + encodeQueryComponent(port));
    if (!secret.isEmpty())
        query.append(QStringLiteral("secret=") + encodeQueryComponent(secret));
    return QStringLiteral("http://") + host + (port.isEmpty() ? QString() : u':' + port) +
           QStringLiteral("/ui/#/setup?") + query.join(u'&');
}

bool opensControllerToOthers(const QString &address, const QString &secret) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty() || !secret.isEmpty())
        return false;
    // QUrl needs a scheme to find the host, and it returns an IPv6 host without brackets, as
    // QHostAddress expects. For ":9090" the host is empty and the address null, which counts as
    // open. So does a name other than "localhost", since it is not resolved here.
    const QString host = QUrl(QStringLiteral("http://") + trimmed).host();
    const QHostAddress ip(host);
    const bool loopback =
        host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || (!ip.isNull() && ip.isLoopback());
    return !loopback;
}

} // namespace veltrin
