/*
 * Turns a tray description into "tray" channel calls and routes the answers of the native half
 * back to callbacks and listeners. show(), hide() and openMenu() go through queue_, so their do...
 * halves run one after another and can rely on shown_, lastShown_ and items_ across an await.
 * Incoming calls bypass the queue: onPlatformCall() looks up the chosen id in items_, runs that
 * item's callback and then publishes the event. items_ therefore has to belong to the menu on
 * screen.
 */
#include "plugins/tray/tray.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <limits>

namespace veltrin {

namespace {

MethodChannel &trayChannel() { return MethodChannel::named(QStringLiteral("tray")); }

} // namespace

Tray &Tray::instance() {
    static Tray tray;
    return tray;
}

Tray::Tray() {
    trayChannel().setMethodCallHandler([this](MethodCall call) { return onPlatformCall(std::move(call)); });
}

QString Tray::resolveIcon(const QString &asset) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets/") + asset);
}

QCoro::Task<void> Tray::show(TraySpec spec) {
    // The lambda owns the spec while it waits in the queue, and doShow() takes its own copy, which
    // lives as long as that coroutine.
    return queue_.run([this, spec = std::move(spec)] { return doShow(spec); });
}

QCoro::Task<void> Tray::hide() {
    return queue_.run([this] { return doHide(); });
}

QCoro::Task<void> Tray::openMenu() {
    return queue_.run([this] { return doOpenMenu(); });
}

QCoro::Task<void> Tray::doShow(TraySpec spec) {
    EncodedTray encoded = TrayCodec::encode(spec);
    // The JSON holds the item ids but not the callbacks, so equal text means that the ids on
    // screen fit the new items too.
    if (shown_ && lastShown_ == encoded.json) {
        // The same tray: only the new callbacks answer later selections.
        items_ = encoded.items;
        co_return;
    }
    QVariantMap icon;
    icon.insert(QStringLiteral("isTemplate"), spec.icon.isTemplate);
    icon.insert(QStringLiteral("size"), spec.icon.size);
    icon.insert(QStringLiteral("position"), enumName(spec.icon.position));
    icon.insert(QStringLiteral("path"), resolveIcon(spec.icon.asset));
    QVariantMap arguments;
    arguments.insert(QStringLiteral("id"), QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    arguments.insert(QStringLiteral("icon"), icon);
    arguments.insert(QStringLiteral("toolTip"), encoded.toolTip);
    arguments.insert(QStringLiteral("title"), title_);
    arguments.insert(QStringLiteral("menu"), encoded.menu);
    QCoro::Task<QVariant> sent = trayChannel().invokeMethod(QStringLiteral("show"), arguments);
    const QVariant answer = co_await sent;
    // Anything but a true boolean counts as not shown. Dropping lastShown_ then makes the next
    // show() send even an identical spec again.
    if (answer.typeId() == QMetaType::Bool && answer.toBool()) {
        items_ = encoded.items;
        lastShown_ = encoded.json;
        shown_ = true;
    } else {
        lastShown_.reset();
    }
}

QCoro::Task<void> Tray::doHide() {
    // Cleared before the call is sent, so a selection that arrives while "hide" is under way finds
    // no item and runs no callback.
    items_.clear();
    lastShown_.reset();
    title_.clear();
    if (!shown_)
        co_return;
    shown_ = false;
    QCoro::Task<QVariant> sent = trayChannel().invokeMethod(QStringLiteral("hide"));
    co_await sent;
}

QCoro::Task<void> Tray::doOpenMenu() {
    if (!shown_)
        co_return;
    QCoro::Task<QVariant> sent = trayChannel().invokeMethod(QStringLiteral("openMenu"));
    co_await sent;
}

std::shared_ptr<void> Tray::listen(Listener listener) {
    auto held = std::make_shared<Listener>(std::move(listener));
    listeners_.append(held);
    std::weak_ptr<Listener> weak = held;
    // The subscription is a null pointer with a deleter, which shared_ptr runs even for null. It
    // compares equal to nullptr although it is active, and ignoring the returned value removes the
    // listener at once.
    return std::shared_ptr<void>(nullptr, [this, weak](void *) {
        if (const auto l = weak.lock())
            listeners_.removeOne(l);
    });
}

void Tray::publish(TrayEvent event) {
    // Walking a copy lets listeners subscribe or unsubscribe during the event and keeps a running
    // one alive. The contains() check skips a listener that an earlier one removed; one added
    // meanwhile waits for the next event.
    const QList<std::shared_ptr<Listener>> present = listeners_;
    for (const auto &listener : present)
        if (listeners_.contains(listener))
            (*listener)(event);
}

QCoro::Task<QVariant> Tray::onPlatformCall(MethodCall call) {
    if (call.method == QStringLiteral("onIconActivated")) {
        publish(TrayEvent::iconActivated);
    } else if (call.method == QStringLiteral("onMenuRequested")) {
        publish(TrayEvent::menuRequested);
    } else if (call.method == QStringLiteral("onMenuItemSelected")) {
        const QVariant id = channelArgument(call.arguments, QStringLiteral("id"));
        const bool integral = id.typeId() == QMetaType::Int || id.typeId() == QMetaType::LongLong;
        // The range is checked before narrowing to int: 4294968320 would otherwise wrap to 1024
        // and select the first item.
        if (integral && id.toLongLong() >= 0 && id.toLongLong() <= std::numeric_limits<int>::max()) {
            const auto found = items_.constFind(int(id.toLongLong()));
            if (found != items_.constEnd() && !std::holds_alternative<TrayMenuSeparator>(*found)) {
                // A copy: the callback may replace the menu.
                const TrayMenuItem item = *found;
                if (const auto *action = std::get_if<TrayMenuAction>(&item)) {
                    if (action->onTap)
                        action->onTap();
                } else if (const auto *box = std::get_if<TrayMenuCheckbox>(&item)) {
                    if (box->onChanged)
                        box->onChanged();
                }
                // Sent after the callback, and also for an item that has none; an unknown id or a
                // separator sends nothing.
                publish(TrayEvent::menuItemSelected);
            }
        }
    }
    co_return QVariant();
}

} // namespace veltrin
