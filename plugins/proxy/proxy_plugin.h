#pragma once

#include "plugins/proxy/linux_proxy.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

// The "proxy" plugin: sets and clears the operating system's proxy
// setting. On Linux it works through the desktop's own tools (LinuxProxy);
// the Windows form of the bypass list is kept as the pure function below.
// (Named ProxyPlugin: the core's configuration already has a `Proxy`.)
class ProxyPlugin {
public:
    virtual ~ProxyPlugin() = default;

    // True when the system proxy was set. A port outside 1..65535 gives
    // false without any request.
    virtual QCoro::Task<bool> startProxy(int port, QStringList bypass);
    // True when the system proxy that this plugin set was cleared.
    virtual QCoro::Task<bool> stopProxy();
    // True when a system proxy left by an earlier run was cleared.
    virtual QCoro::Task<bool> clearStaleProxy();

    // Nothing when the system proxy can be set on this desktop; otherwise
    // the reason it cannot (for the log and the screen).
    QCoro::Task<std::optional<QString>> unavailableReason();

private:
    LinuxProxy linux_;
};

// The one plugin object, created on first use.
ProxyPlugin &proxyPlugin();

// Bypass entries for Windows: each trimmed, one run of trailing slashes
// removed, empty entries skipped, IPv6 addresses in square brackets,
// repeats kept once at their first place, then "<local>" (unless present).
QStringList windowsBypassList(const QStringList &entries);

// A POSIX shell line that sends a shell's traffic through the proxy on
// 127.0.0.1:port ("export http_proxy=http://127.0.0.1:7890 https_proxy=...
// all_proxy=...").
QString proxyEnvCommand(int port);

} // namespace veltrin
