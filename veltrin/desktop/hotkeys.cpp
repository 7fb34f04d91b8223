/*
 * Covers shortcuts from display to execution: labels for key combinations, checks on what may be
 * bound, and the manager that registers global hotkeys and runs their actions. An update gathers
 * the current bindings, drops those whose action is not allowed, registers the rest and stores the
 * failures. The number of a HotAction serves as the hotkey id throughout, so failures and key
 * events lead back to their action by that id. Work that may outlive the manager checks the shared
 * mounted flag before touching it. In safe mode, start() and scheduleUpdate() do nothing.
 */
#include "veltrin/desktop/hotkeys.h"

#include "veltrin/common/logger.h"

#include <QHash>

namespace veltrin {

namespace {

const QHash<qint64, QString> &fixedKeyLabels() {
    // Holds the keys whose labels follow no numeric pattern. Letters, digits, function keys and
    // keypad digits are computed in ShortcutLabels::key(). Both Enter keys share one label, so the
    // text does not tell them apart.
    static const QHash<qint64, QString> labels{
        {0x70028, QStringLiteral("Enter")},
        {0x70058, QStringLiteral("Enter")},
        {0x70029, QStringLiteral("Esc")},
        {0x7002A, QStringLiteral("Backspace")},
        {0x7004C, QStringLiteral("Del")},
        {0x70049, QStringLiteral("Ins")},
        {0x7002B, QStringLiteral("Tab")},
        {0x7002C, QStringLiteral("Space")},
        {0x70039, QStringLiteral("Caps Lock")},
        {0x7004A, QStringLiteral("Home")},
        {0x7004D, QStringLiteral("End")},
        {0x7004B, QStringLiteral("PgUp")},
        {0x7004E, QStringLiteral("PgDn")},
        {0x70046, QStringLiteral("PrtSc")},
        {0x70047, QStringLiteral("ScrLk")},
        {0x70048, QStringLiteral("Pause")},
        {0x70053, QStringLiteral("NumLk")},
        {0x70065, QStringLiteral("Menu")},
        {0x70052, QStringLiteral("↑")},
        {0x70051, QStringLiteral("↓")},
        {0x70050, QStringLiteral("←")},
        {0x7004F, QStringLiteral("→")},
        {0x7002D, QStringLiteral("-")},
        {0x7002E, QStringLiteral("=")},
        {0x7002F, QStringLiteral("[")},
        {0x70030, QStringLiteral("]")},
        {0x70031, QStringLiteral("\\")},
        {0x70033, QStringLiteral(";")},
        {0x70034, QStringLiteral("'")},
        {0x70035, QStringLiteral("`")},
        {0x70036, QStringLiteral(",")},
        {0x70037, QStringLiteral(".")},
        {0x70038, QStringLiteral("/")},
        {0x70054, QStringLiteral("Num /")},
        {0x70055, QStringLiteral("Num *")},
        {0x70056, QStringLiteral("Num -")},
        {0x70057, QStringLiteral("Num +")},
        {0x70063, QStringLiteral("Num .")},
        {0x70067, QStringLiteral("Num =")},
        {0xC00CD, QStringLiteral("Play/Pause")},
        {0xC00B7, QStringLiteral("Stop")},
        {0xC00B5, QStringLiteral("Next Track")},
        {0xC00B6, QStringLiteral("Previous Track")},
        {0x7007F, QStringLiteral("Mute")},
        {0x70080, QStringLiteral("Volume Up")},
        {0x70081, QStringLiteral("Volume Down")},
    };
    return labels;
}

HotKeyModifier nativeModifier(KeyboardModifier modifier) {
    switch (modifier) {
    case KeyboardModifier::alt:
        return HotKeyModifier::alt;
    case KeyboardModifier::capsLock:
        return HotKeyModifier::capsLock;
    case KeyboardModifier::control:
        return HotKeyModifier::control;
    case KeyboardModifier::fn:
        return HotKeyModifier::fn;
    case KeyboardModifier::meta:
        return HotKeyModifier::meta;
    case KeyboardModifier::shift:
        return HotKeyModifier::shift;
    }
    // Reached only by a value outside the enumeration, as the switch handles each listed modifier
    // by returning.
    return HotKeyModifier::alt;
}

// Bound for ids that come from outside: a number at or above it must not be cast to HotAction.
constexpr quint32 kHotActionCount = quint32(EnumMeta<HotAction>::count);

// Rethrowing is the way to get at the exception behind the pointer, so the pointer must not be
// null. Exceptions not derived from std::exception get a fixed text.
QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

QStringList ShortcutLabels::modifierParts(const OrderedSet<KeyboardModifier> &modifiers) const {
    // This list fixes the display order, whatever order the modifiers were pressed or stored in:
    // Shift followed by Ctrl still reads Ctrl+Shift.
    static const QList<std::pair<KeyboardModifier, QString>> order{
        {KeyboardModifier::fn, QStringLiteral("Fn")},        {KeyboardModifier::capsLock, QStringLiteral("Caps Lock")},
        {KeyboardModifier::control, QStringLiteral("Ctrl")}, {KeyboardModifier::alt, QStringLiteral("Alt")},
        {KeyboardModifier::shift, QStringLiteral("Shift")},  {KeyboardModifier::meta, QStringLiteral("Win")},
    };
    QStringList parts;
    for (const auto &[modifier, label] : order)
        if (modifiers.contains(modifier))
            parts.append(label);
    return parts;
}

QString ShortcutLabels::key(qint64 code) const {
    if (const auto found = fixedKeyLabels().constFind(code); found != fixedKeyLabels().constEnd())
        return *found;
    // The codes run in alphabetical order: 0x70004 is offset 0 and gives A, 0x7001D is offset 25
    // and gives Z.
    if (code >= 0x70004 && code <= 0x7001D)
        return QString(QChar(u'A' + int(code - 0x70004)));
    // 0x7001E minus 0x7001D is 1, and the range ends with 9 at 0x70026. Zero comes after nine in
    // the codes, so it has a case of its own below.
    if (code >= 0x7001E && code <= 0x70026)
        return QString::number(code - 0x7001D);
    if (code == 0x70027)
        return QStringLiteral("0");
    // F1 to F12; 0x7003A minus 0x70039 is 1.
    if (code >= 0x7003A && code <= 0x70045)
        return QStringLiteral("F") + QString::number(code - 0x70039);
    // F13 to F24 sit in a separate block, so the base differs: 0x70068 minus 0x7005B is 13.
    if (code >= 0x70068 && code <= 0x70073)
        return QStringLiteral("F") + QString::number(code - 0x7005B);
    // Keypad 1 to 9, with keypad 0 again placed after 9.
    if (code >= 0x70059 && code <= 0x70061)
        return QStringLiteral("Num ") + QString::number(code - 0x70058);
    if (code == 0x70062)
        return QStringLiteral("Num 0");
    // An unknown key still gets a distinct label, its code in hexadecimal: 0x700E0 reads 0x700e0.
    return QStringLiteral("0x") + QString::number(code, 16);
}

QStringList ShortcutLabels::parts(const OrderedSet<KeyboardModifier> &modifiers, qint64 code) const {
    QStringList all = modifierParts(modifiers);
    all.append(key(code));
    return all;
}

QString ShortcutLabels::text(const OrderedSet<KeyboardModifier> &modifiers, qint64 code) const {
    return parts(modifiers, code).join(QLatin1Char('+'));
}

const ShortcutLabels &shortcutLabels() {
    static const ShortcutLabels labels;
    return labels;
}

// Needs a key and at least one of Ctrl, Alt, Shift or Meta. Fn and Caps Lock do not count, so a
// key with Fn alone is refused.
bool isValidHotKey(const OrderedSet<KeyboardModifier> &modifiers, std::optional<qint64> key) {
    if (!key)
        return false;
    for (KeyboardModifier m :
         {KeyboardModifier::control, KeyboardModifier::alt, KeyboardModifier::shift, KeyboardModifier::meta})
        if (modifiers.contains(m))
            return true;
    return false;
}

bool isModifierKey(quint32 physicalKey) {
    for (KeyboardModifier m : enumValues<KeyboardModifier>())
        if (physicalKeys(m).contains(physicalKey))
            return true;
    return false;
}

bool SingleActivator::matches(int pressedKey, Qt::KeyboardModifiers modifiers) const {
    // Masking drops flags such as the keypad one, so Ctrl with a keypad key still matches, while
    // Ctrl+Shift does not because Shift stays in the mask.
    const Qt::KeyboardModifiers relevant =
        modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    return pressedKey == key && relevant == Qt::ControlModifier;
}

SingleActivator controlSingleActivator(int key) { return SingleActivator{key}; }

std::optional<HotKeySpec> toHotKeySpec(const HotKeyAction &binding) {
    // Looser than isValidHotKey(): any modifier is enough here, Fn and Caps Lock included. A
    // binding without a key or without modifiers is treated as unset and is not registered.
    if (!binding.key() || binding.modifiers().size() == 0)
        return std::nullopt;
    HotKeySpec spec;
    // The id is the action's number, which registerSpecs() and handleHotKeyEvent() cast back after
    // a range check.
    spec.id = quint32(binding.action());
    spec.key = quint32(*binding.key());
    for (KeyboardModifier m : binding.modifiers())
        spec.modifiers.append(nativeModifier(m));
    return spec;
}

// ---- manager

HotKeyManager::HotKeyManager(Inputs inputs, bool safeMode, Register registerHotKeys, EventSource events)
    : inputs_(std::move(inputs)), safeMode_(safeMode), register_(std::move(registerHotKeys)),
      events_(std::move(events)) {
    // The platform functions stand in when no callable is passed, so both members can be called
    // without a check later.
    if (!register_)
        register_ = [](QList<HotKeySpec> specs) { return setHotKeys(specs); };
    if (!events_)
        events_ = [] { return hotKeyEvents(); };
}

HotKeyManager::~HotKeyManager() {
    *mounted_ = false;
    if (subscription_)
        subscription_->cancel();
}

void HotKeyManager::start() {
    if (safeMode_)
        return;
    // Events are subscribed to before the first registration, so a hotkey pressed right after it
    // finds its listener.
    subscribeHotKeyEvents();
    QCoro::Task<void> first = scheduleUpdate();
    Q_UNUSED(first);
}

void HotKeyManager::subscribeHotKeyEvents() {
    const auto unavailable = [](std::exception_ptr error) {
        commonPrint().log(QStringLiteral("hotkey events unavailable: ") + errorText(error), LogLevel::warning);
    };
    try {
        subscription_ = events_();
        // The listener holds the flag weakly and does not keep it alive. Its value is tested too,
        // because a suspended update may hold a strong copy after the manager is gone.
        std::weak_ptr<bool> mounted = mounted_;
        subscription_->listen(
            [this, mounted](const quint32 &id) {
                if (const auto alive = mounted.lock(); alive && *alive)
                    handleHotKeyEvent(id);
            },
            unavailable);
    } catch (...) {
        // Catches a failure to create the stream or to listen to it, and logs it as a stream error
        // would be. start() goes on to register the hotkeys regardless.
        unavailable(std::current_exception());
    }
}

QCoro::Task<void> HotKeyManager::scheduleUpdate() {
    // Callers get a task that is already finished, so they can await it without knowing about safe
    // mode.
    if (safeMode_)
        return []() -> QCoro::Task<void> { co_return; }();
    std::shared_ptr<bool> mounted = mounted_;
    // The step may run after the manager has ended, so it carries its own copy of the flag and
    // tests it before using this. Bindings are read when the step runs, not when it was scheduled.
    return chain_.run([this, mounted]() -> QCoro::Task<void> {
        if (!*mounted)
            return []() -> QCoro::Task<void> { co_return; }();
        return updateHotKeys();
    });
}

// An absent callback permits the action. Proxy and tun share one condition, and actions not named
// here are always allowed.
bool HotKeyManager::allowed(HotAction action) const {
    switch (action) {
    case HotAction::globalMode:
        return inputs_.globalModeAllowed ? inputs_.globalModeAllowed() : true;
    case HotAction::proxy:
    case HotAction::tun:
        return inputs_.systemProxyAllowed ? inputs_.systemProxyAllowed() : true;
    default:
        return true;
    }
}

QCoro::Task<void> HotKeyManager::updateHotKeys() {
    std::shared_ptr<bool> mounted = mounted_;
    // Read once, so that the decision to store failures below matches the list that was sent, even
    // if recording starts or stops during the wait.
    const bool recording = inputs_.recording && inputs_.recording();
    QList<HotKeySpec> specs;
    if (!recording) {
        // While recording every global hotkey is released, so the recorder
        // receives all keys.
        const QList<HotKeyAction> bindings = inputs_.bindings ? inputs_.bindings() : QList<HotKeyAction>();
        for (const HotKeyAction &binding : bindings) {
            if (!allowed(binding.action()))
                continue;
            if (const std::optional<HotKeySpec> spec = toHotKeySpec(binding))
                specs.append(*spec);
        }
    }
    // The call is made with an empty list too; skipping it would leave the former hotkeys in force
    // during recording.
    QCoro::Task<HotKeyFailures> registering = registerSpecs(specs);
    const HotKeyFailures failures = co_await registering;
    // The empty list sent while recording says nothing about the bindings, so the failures stored
    // before are kept. The flag is tested first because the manager may have ended during the
    // wait.
    if (!recording && *mounted && inputs_.storeFailures)
        inputs_.storeFailures(failures);
}

// Gives the failures by action and turns exceptions into entries of the same map, so
// updateHotKeys() has one kind of answer to store.
QCoro::Task<HotKeyFailures> HotKeyManager::registerSpecs(QList<HotKeySpec> specs) {
    HotKeyFailures failures;
    try {
        QCoro::Task<QList<HotKeyFailure>> registering = register_(specs);
        const QList<HotKeyFailure> answer = co_await registering;
        for (const HotKeyFailure &failure : answer) {
            // An id that belongs to no action cannot be reported against a binding and is skipped.
            if (failure.id >= kHotActionCount)
                continue;
            const HotAction action = HotAction(failure.id);
            failures.insert(action, failure.message);
            commonPrint().log(QStringLiteral("hotkey ") + enumName(action) + QStringLiteral(" not registered: ") +
                                  failure.message,
                              LogLevel::warning);
        }
    } catch (...) {
        const QString text = errorText(std::current_exception());
        commonPrint().log(QStringLiteral("update hotkeys failed: ") + text, LogLevel::warning);
        // The request failed as a whole, so each hotkey in it is marked with the same text.
        for (const HotKeySpec &spec : specs)
            if (spec.id < kHotActionCount)
                failures.insert(HotAction(spec.id), text);
    }
    co_return failures;
}

void HotKeyManager::handleHotKeyEvent(quint32 id) {
    if (id >= kHotActionCount)
        return;
    const HotAction action = HotAction(id);
    // Permission is asked again at the key press, since it may have changed after the hotkey was
    // registered.
    if (!allowed(action) || !inputs_.runCommand)
        return;
    inputs_.runCommand(action);
}

} // namespace veltrin
