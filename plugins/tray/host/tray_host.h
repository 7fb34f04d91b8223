#pragma once

#include "plugins/channel/method_channel.h"
#include "plugins/tray/tray_codec.h"

#include <QActionGroup>
#include <QHash>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

namespace veltrin {

// The native half of the "tray" channel: answers "show", "hide" and
// "openMenu" with a system tray icon and its context menu, and reports
// clicks and chosen items back as "onIconActivated", "onMenuRequested" and
// "onMenuItemSelected". Uninstalls itself when destroyed.
class TrayHost : public QObject {
    Q_OBJECT
public:
    explicit TrayHost(QObject *parent = nullptr);
    ~TrayHost() override;

    QMenu *menu() const { return menu_.get(); }
    QSystemTrayIcon *icon() const { return icon_.get(); }

private:
    QCoro::Task<QVariant> handle(MethodCall call);
    QVariant answer(const MethodCall &call);
    void rebuildMenu(const QList<TrayWireItem> &items);
    void send(const QString &method, const QVariant &arguments = {});

    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QHash<QString, QActionGroup *> groups_; // the menu's exclusive groups by name, children of menu_
};

} // namespace veltrin
