#pragma once

#include "plugins/channel/method_channel.h"
#include "plugins/tray/tray_codec.h"
#include "veltrin/common/scheduler.h"

#include <QList>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace veltrin {

enum class TrayEvent { iconActivated, menuRequested, menuItemSelected };

// The tray: icon, tooltip and context menu through the "tray" channel. All
// operations run one at a time; incoming calls are handled at once.
class Tray {
public:
    static Tray &instance();

    // Shows or updates the tray; sends only when the description changed.
    QCoro::Task<void> show(TraySpec spec);
    QCoro::Task<void> hide();
    QCoro::Task<void> openMenu();

    // Broadcast: events reach the listeners present when they happen. The
    // listener stays until the returned subscription is destroyed.
    using Listener = std::function<void(TrayEvent)>;
    std::shared_ptr<void> listen(Listener listener);

    bool isShown() const { return shown_; }
    // "<executable dir>/data/assets/<asset>".
    static QString resolveIcon(const QString &asset);

private:
    Tray();
    QCoro::Task<void> doShow(TraySpec spec);
    QCoro::Task<void> doHide();
    QCoro::Task<void> doOpenMenu();
    QCoro::Task<QVariant> onPlatformCall(MethodCall call);
    void publish(TrayEvent event);

    SerialTaskScheduler queue_;
    QMap<int, TrayMenuItem> items_;
    std::optional<QString> lastShown_;
    QString title_;
    bool shown_ = false;
    QList<std::shared_ptr<Listener>> listeners_;
};

inline Tray &tray() { return Tray::instance(); }

} // namespace veltrin
