#pragma once

#include "plugins/proxy/proxy_commands.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

// The system proxy on the Linux desktop. GNOME (and the desktops built on
// its settings) keep it in the gsettings schema "org.gnome.system.proxy";
// KDE keeps it in "kioslaverc" and re-reads it on the KIO scheduler's
// reparse signal. The desktop is chosen from XDG_CURRENT_DESKTOP; the tools
// are found with the executable probe and always run as argument lists.
enum class LinuxProxyDesktop { gnome, kde };

struct LinuxProxyTools {
    LinuxProxyDesktop desktop = LinuxProxyDesktop::gnome;
    QString writer;   // "gsettings", "kwriteconfig6" or "kwriteconfig5"
    QString reader;   // "gsettings", "kreadconfig6", "kreadconfig5"; empty when absent
    QString notifier; // KDE: "dbus-send" for the reparse signal; empty when absent
};

// True when XDG_CURRENT_DESKTOP (a colon-separated list) names KDE.
bool isKdeDesktop(const QString &currentDesktop);

// The bypass entries as the Linux desktops take them: each trimmed and
// without trailing slashes; empty entries and entries holding blanks,
// commas, quotes or control characters dropped; repeats kept once, first
// place. The desktops have no "<local>" entry.
QStringList linuxBypassList(const QStringList &entries);

// A GVariant text literal of a string (single quotes, backslash escapes),
// as "gsettings set" parses its value.
QString gvariantString(const QString &text);
// A GVariant text literal of an array of strings ("['a', 'b']"; "@as []"
// when empty).
QString gvariantStringArray(const QStringList &items);

class LinuxProxy {
public:
    explicit LinuxProxy(ProxyCommandRunner runner = {}) : runner_(runner) {}

    // The tools of this desktop, probed on first use and then kept; nothing
    // when the system proxy cannot be set here (unavailableReason() says
    // why, and it is logged once as a warning).
    QCoro::Task<std::optional<LinuxProxyTools>> tools();
    QString unavailableReason() const { return unavailableReason_; }

    // Points the desktop's proxy at 127.0.0.1:port for HTTP, HTTPS and
    // SOCKS with the bypass entries; the mode is switched last, so a failed
    // step leaves the proxy off. True when every step succeeded.
    QCoro::Task<bool> start(int port, QStringList bypass);
    // Switches the desktop's proxy off.
    QCoro::Task<bool> stop();
    // Switches off a proxy that an earlier run left: only when the desktop
    // still points at the loopback address (a proxy the user has set up
    // since is left alone, and counts as cleared). Without a reader it
    // switches the proxy off.
    QCoro::Task<bool> clearStale();

private:
    QCoro::Task<bool> runAll(QList<QStringList> commands);
    QCoro::Task<std::optional<QString>> readValue(LinuxProxyTools tools, QString schemaOrGroup, QString key);
    QCoro::Task<bool> switchOff(LinuxProxyTools tools);
    QCoro::Task<void> reparse(LinuxProxyTools tools);
    QList<QStringList> kdeWrite(const LinuxProxyTools &tools, const QString &key, const QString &value) const;
    QList<QStringList> kdeReparse(const LinuxProxyTools &tools) const;

    ProxyCommandRunner runner_;
    bool probed_ = false;
    std::optional<LinuxProxyTools> tools_;
    QString unavailableReason_;
};

} // namespace veltrin
