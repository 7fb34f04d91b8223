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

// What the desktop's proxy setting held before this application pointed it
// at itself, kept (in the settings file, "system_proxy_previous") until the
// setting is handed back, so that a crash does not lose it either. Each
// value is as the desktop's reader printed it, which its writer takes back
// (gsettings: a GVariant literal). `port` is the port this application set
// last: a setting that no longer points at it is no longer ours.
struct SavedProxySetting {
    struct Value {
        QString group; // the gsettings schema, or the kioslaverc group
        QString key;
        QString value;
        bool operator==(const Value &) const = default;
    };
    LinuxProxyDesktop desktop = LinuxProxyDesktop::gnome;
    int port = 0;
    QList<Value> values;

    QByteArray toJsonText() const;
    // Nothing for a text that is not such a record.
    static std::optional<SavedProxySetting> fromJsonText(const QString &text);
};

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
    // step leaves the proxy off. Before the first write it saves what the
    // setting held (the user's own proxy, manual or automatic), unless a
    // saved setting is still waiting to be handed back. True when every
    // write succeeded.
    QCoro::Task<bool> start(int port, QStringList bypass);
    // Hands the setting back: the saved values (the mode last), or the
    // proxy switched off when none were saved. Only while the setting still
    // points at this application (manual, 127.0.0.1, its port): one the
    // user has set up since is left alone and counts as handed back.
    // Without a reader it switches the proxy off.
    QCoro::Task<bool> stop();
    // The same for a proxy that an earlier run left (the saved setting
    // lives across runs).
    QCoro::Task<bool> clearStale();

private:
    QCoro::Task<bool> runAll(QList<QStringList> commands);
    // The value as the reader prints it (trimmed); nothing when it failed.
    QCoro::Task<std::optional<QString>> readRaw(LinuxProxyTools tools, QString schemaOrGroup, QString key);
    QCoro::Task<std::optional<QString>> readValue(LinuxProxyTools tools, QString schemaOrGroup, QString key);
    // Every value start() writes, as the desktop holds it now; nothing when
    // a read failed.
    QCoro::Task<std::optional<QList<SavedProxySetting::Value>>> readSetting(LinuxProxyTools tools);
    QCoro::Task<void> saveBeforeStart(LinuxProxyTools tools, int port);
    QCoro::Task<bool> handBack(LinuxProxyTools tools);
    QCoro::Task<bool> switchOff(LinuxProxyTools tools);
    QCoro::Task<bool> restore(LinuxProxyTools tools, SavedProxySetting saved);
    QCoro::Task<std::optional<SavedProxySetting>> savedSetting();
    QCoro::Task<void> keepSaved(std::optional<SavedProxySetting> saved);
    QCoro::Task<void> reparse(LinuxProxyTools tools);
    QList<QStringList> kdeWrite(const LinuxProxyTools &tools, const QString &key, const QString &value) const;
    QList<QStringList> kdeReparse(const LinuxProxyTools &tools) const;

    ProxyCommandRunner runner_;
    // The saved setting as last read or written (the settings file may be
    // unavailable: this copy still serves the run).
    bool savedLoaded_ = false;
    std::optional<SavedProxySetting> saved_;
    bool probed_ = false;
    std::optional<LinuxProxyTools> tools_;
    QString unavailableReason_;
};

} // namespace veltrin
