/*
 * Passes requests to start, stop and clear the system proxy on to the LinuxProxy member and hands
 * its answers back. Callers that go through proxyPlugin() share one plugin, and so one LinuxProxy.
 * The two free functions at the end only build text, a bypass list and a shell line, and change no
 * setting.
 */
#include "plugins/proxy/proxy_plugin.h"

#include <QRegularExpression>
#include <QSet>
#include <arpa/inet.h>

namespace veltrin {

QCoro::Task<bool> ProxyPlugin::startProxy(int port, QStringList bypass) {
    if (port < 1 || port > 65535)
        co_return false;
    auto pendingStart = linux_.start(port, std::move(bypass));
    co_return co_await pendingStart;
}

QCoro::Task<bool> ProxyPlugin::stopProxy() { return linux_.stop(); }

QCoro::Task<bool> ProxyPlugin::clearStaleProxy() { return linux_.clearStale(); }

QCoro::Task<std::optional<QString>> ProxyPlugin::unavailableReason() {
    auto pendingTools = linux_.tools();
    const std::optional<LinuxProxyTools> tools = co_await pendingTools;
    if (tools)
        co_return std::nullopt;
    // Read after the search for tools has been awaited, and only when that search found none.
    co_return linux_.unavailableReason();
}

ProxyPlugin &proxyPlugin() {
    static ProxyPlugin plugin;
    return plugin;
}

QStringList windowsBypassList(const QStringList &entries) {
    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    QStringList out;
    QSet<QString> seen;
    const auto add = [&](const QString &entry) {
        if (seen.contains(entry))
            return;
        seen.insert(entry);
        out.append(entry);
    };
    for (const QString &raw : entries) {
        QString entry = raw.trimmed();
        entry.remove(trailingSlashes);
        if (entry.isEmpty())
            continue;
        // inet_pton takes a bare address only: "::1" becomes "[::1]", while "[::1]" and
        // "fe80::/10" do not parse and stay as they are.
        in6_addr address{};
        if (::inet_pton(AF_INET6, entry.toLatin1().constData(), &address) == 1)
            entry = u'[' + entry + u']';
        add(entry);
    }
    add(QStringLiteral("<local>"));
    return out;
}

QString proxyEnvCommand(int port) {
    const QString url = QStringLiteral("http://127.0.0.1:") + QString::number(port);
    return QStringLiteral("export http_proxy=") + url + QStringLiteral(" https_proxy=") + url +
           QStringLiteral(" all_proxy=") + url;
}

} // namespace veltrin
