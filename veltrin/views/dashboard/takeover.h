#pragma once

// The traffic takeover card's rows: the system proxy and TUN switches.
// The system-proxy row is locked (shown off, inert, "Managed by your
// provider") while the subscription allows only TUN; the stored flag is
// left as it is. The TUN row is never locked here: while the subscription
// manages "clash.tun.enable" a change asks first (the command's part).

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace veltrin::views {

enum class TakeoverSwitch { systemProxy, tun };

struct TakeoverInputs {
    bool systemProxy = false;
    bool systemProxyAllowed = true;
    bool tun = false;
    int mixedPort = 0;
};

struct TakeoverRow {
    bool locked = false;
    bool value = false;
    // The second line: a text key ("managedByProvider", "disabled",
    // "portValue", "enabled") or "" for none; `port` goes with "portValue".
    QString subtitleKey;
    int port = 0;

    bool operator==(const TakeoverRow &) const = default;
};

TakeoverRow takeoverRow(TakeoverSwitch which, const TakeoverInputs &inputs, bool withSubtitle);

// For QML: Takeover.row("systemProxy" | "tun", systemProxy, allowed, tun,
// mixedPort, withSubtitle) as a map of the fields above.
class Takeover : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit Takeover(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE QVariantMap row(const QString &which, bool systemProxy, bool systemProxyAllowed, bool tun,
                                int mixedPort, bool withSubtitle = true) const;
};

} // namespace veltrin::views
