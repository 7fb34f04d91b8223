#pragma once

// Global hotkeys: the registration of the user's bindings with the native
// library's hotkey service (X11 key grabs in libnimbrel; under Wayland the
// library reports every binding as failed with the reason), the event
// handler, and the display labels and checks of key combinations.

#include "nimbrel/bridge/nimbrel_lib.h"
#include "veltrin/common/scheduler.h"
#include "veltrin/enum/enums.h"
#include "veltrin/records/values.h"
#include "veltrin/settings/hotkey_action.h"

#include <QMap>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

// Display labels of key combinations (USB HID usages). Modifiers always
// come in the order Fn, Caps Lock, Ctrl, Alt, Shift, Win.
class ShortcutLabels {
public:
    QStringList modifierParts(const OrderedSet<KeyboardModifier> &modifiers) const;
    QString key(qint64 code) const;
    QStringList parts(const OrderedSet<KeyboardModifier> &modifiers, qint64 code) const;
    // The parts joined with "+" (Ctrl+Shift+F5).
    QString text(const OrderedSet<KeyboardModifier> &modifiers, qint64 code) const;
};

const ShortcutLabels &shortcutLabels();

// A key is set and one of Ctrl, Alt, Shift and Win is held (Fn and Caps
// Lock alone do not count).
bool isValidHotKey(const OrderedSet<KeyboardModifier> &modifiers, std::optional<qint64> key);
// The physical key (USB HID usage) belongs to a modifier.
bool isModifierKey(quint32 physicalKey);

// Ctrl + key: Shift, Alt and Meta not held, Num Lock ignored, repeats
// trigger too.
struct SingleActivator {
    int key = 0; // Qt::Key
    bool matches(int pressedKey, Qt::KeyboardModifiers modifiers) const;
};
SingleActivator controlSingleActivator(int key);

// Nothing without a key or without a modifier; otherwise the native
// hotkey registration with the action's index as id.
std::optional<HotKeySpec> toHotKeySpec(const HotKeyAction &binding);

using HotKeyFailures = QMap<HotAction, QString>;

// The state of the hotkey manager: registers the bindings, keeps the
// registration in step (the owner schedules an update whenever the
// bindings, the recording flag or the two allowed flags change), runs the
// bound command for a pressed hotkey and reports per action which hotkeys
// failed.
class HotKeyManager {
public:
    struct Inputs {
        std::function<QList<HotKeyAction>()> bindings;
        std::function<bool()> recording;
        std::function<bool()> globalModeAllowed;
        std::function<bool()> systemProxyAllowed;
        // Runs the command of an action without waiting for it.
        std::function<void(HotAction)> runCommand;
        // The hotkey-failures cell.
        std::function<void(const HotKeyFailures &)> storeFailures;
    };
    using Register = std::function<QCoro::Task<QList<HotKeyFailure>>(QList<HotKeySpec>)>;
    using EventSource = std::function<std::shared_ptr<NativeStream<quint32>>()>;

    // Safe mode is decided here, once: no global hotkey then.
    HotKeyManager(Inputs inputs, bool safeMode, Register registerHotKeys = {}, EventSource events = {});
    ~HotKeyManager();

    // Subscribes to the events and registers the bindings.
    void start();
    // Runs after the previous update has finished.
    QCoro::Task<void> scheduleUpdate();
    void handleHotKeyEvent(quint32 id);
    bool allowed(HotAction action) const;

    HotKeyManager(const HotKeyManager &) = delete;
    HotKeyManager &operator=(const HotKeyManager &) = delete;

private:
    QCoro::Task<void> updateHotKeys();
    QCoro::Task<HotKeyFailures> registerSpecs(QList<HotKeySpec> specs);
    void subscribeHotKeyEvents();

    Inputs inputs_;
    bool safeMode_;
    Register register_;
    EventSource events_;
    std::shared_ptr<NativeStream<quint32>> subscription_;
    std::shared_ptr<bool> mounted_ = std::make_shared<bool>(true);
    SerialTaskScheduler chain_;
};

} // namespace veltrin
