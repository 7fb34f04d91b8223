/*
 * Keeps a QSystemTrayIcon and its QMenu in step with the calls that arrive on the "tray" channel.
 * The constructor installs handle(), which passes a call on to answer(); a "show" decodes the menu
 * list and lets rebuildMenu() build the menu anew. Clicks travel the other way: Qt's signals
 * become channel calls through send(). A chosen item is reported by the id that came with it,
 * which is the only link to the callback kept on the sending side.
 */
#include "plugins/tray/host/tray_host.h"

#include "veltrin/common/logger.h"

#include <QCursor>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QVariantMap>

namespace veltrin {

namespace {

MethodChannel &hostTrayChannel() { return MethodChannel::named(QStringLiteral("tray")); }

} // namespace

TrayHost::TrayHost(QObject *parent)
    : QObject(parent), menu_(std::make_unique<QMenu>()), icon_(std::make_unique<QSystemTrayIcon>()) {
    // QSystemTrayIcon does not take ownership of the menu. menu_ is declared before icon_, so on
    // destruction the icon goes first and does not outlive the menu it points to.
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Context)
            send(QStringLiteral("onMenuRequested"));
        else if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            send(QStringLiteral("onIconActivated"));
    });
    hostTrayChannel().setNativeHandler([this](MethodCall call) { return handle(std::move(call)); });
}

TrayHost::~TrayHost() { hostTrayChannel().setNativeHandler({}); }

// The task is dropped, so a click is reported without waiting for an answer, and a result or an
// exception from the other side goes unread.
void TrayHost::send(const QString &method, const QVariant &arguments) {
    QCoro::Task<QVariant> sent = hostTrayChannel().invokeFromNative(method, arguments);
    Q_UNUSED(sent);
}

void TrayHost::rebuildMenu(const QList<TrayWireItem> &items) {
    menu_->clear();
    // clear() removes the actions but not the groups, which are children of menu_ and would pile
    // up with each rebuild.
    qDeleteAll(groups_);
    groups_.clear();
    for (const TrayWireItem &item : items) {
        if (item.kind == TrayWireItem::Kind::separator) {
            menu_->addSeparator();
            continue;
        }
        // The detail (a hotkey's label) goes where menus show shortcuts.
        QString text = item.label;
        if (item.detail)
            text += QLatin1Char('\t') + *item.detail;
        QAction *action = menu_->addAction(text);
        action->setEnabled(item.enabled);
        action->setData(item.id);
        if (item.kind == TrayWireItem::Kind::checkbox) {
            action->setCheckable(true);
            action->setChecked(item.checked);
            // An exclusive group: radio items in the desktop's menu (the
            // tray's menu exporter marks them so where it has them).
            if (item.group) {
                // A reference to the hash's slot: a new name gives a null pointer, and the group
                // made below is stored through it.
                QActionGroup *&group = groups_[*item.group];
                if (!group) {
                    group = new QActionGroup(menu_.get());
                    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
                }
                group->addAction(action);
            }
        }
        const int id = item.id;
        // triggered fires when the user chooses an item, not on setChecked(), so building the menu
        // reports no selection. The id is captured by value because item is gone by then.
        connect(action, &QAction::triggered, this, [this, id] {
            send(QStringLiteral("onMenuItemSelected"), QVariantMap{{QStringLiteral("id"), id}});
        });
    }
}

// Being a coroutine, it carries an exception from answer() in the task, to be rethrown where the
// task is awaited.
QCoro::Task<QVariant> TrayHost::handle(MethodCall call) { co_return answer(call); }

QVariant TrayHost::answer(const MethodCall &call) {
    if (call.method == QStringLiteral("show")) {
        const QVariantMap arguments = call.arguments.toMap();
        const QString path = arguments.value(QStringLiteral("icon")).toMap().value(QStringLiteral("path")).toString();
        // A path that is no file leaves the previous icon in place.
        if (QFileInfo(path).isFile())
            icon_->setIcon(QIcon(path));
        icon_->setToolTip(arguments.value(QStringLiteral("toolTip")).toString());
        const QList<TrayWireItem> items = decodeTrayMenu(arguments.value(QStringLiteral("menu")));
        rebuildMenu(items);
        QStringList labels;
        for (const TrayWireItem &item : items)
            labels.append(item.kind == TrayWireItem::Kind::separator ? QStringLiteral("-") : item.label);
        commonPrint().log(QStringLiteral("tray menu: ") + labels.join(QStringLiteral(" | ")), LogLevel::debug);
        icon_->show();
        // Shown only where the desktop has a tray (a StatusNotifierItem
        // host or an X11 tray); otherwise the next show asks again.
        return QSystemTrayIcon::isSystemTrayAvailable();
    }
    if (call.method == QStringLiteral("hide")) {
        icon_->hide();
        return {};
    }
    if (call.method == QStringLiteral("openMenu")) {
        menu_->popup(QCursor::pos());
        return {};
    }
    throw MethodNotImplemented(call.method);
}

} // namespace veltrin
