#pragma once

// What the intranet IP card copies: the local address, with the mixed
// port when other devices may use the proxy ("192.168.1.20:7890"). An IPv6
// address takes brackets before its port ("[fd00::20]:7890"); without
// them the port would read as the address's last group.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace veltrin::views {

// None while the address is being read (`address` none) or when there is
// no network (`address` ""); the address alone when LAN access is off.
std::optional<QString> intranetCopyText(const std::optional<QString> &address, bool allowLan, int mixedPort);

// For QML: IntranetIp.copyText(address, allowLan, port) is the text or
// "" when there is none to copy (null or "" address).
class IntranetIp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit IntranetIp(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE QString copyText(const QVariant &address, bool allowLan, int mixedPort) const;
};

} // namespace veltrin::views
