/*
 * Answers dialog requests with QML views in the main window and ties that window to its caption,
 * the glass effect and the log export. A dialog request finds a context item and a component under
 * the root navigator, opens a route and suspends until the route yields a QVariant, which the
 * caller turns into a bool or a text. ViewShell connects the parts that live as long as the
 * window: caption signals go to the native window and its answers come back, and frame times feed
 * the glass reduction. Work on the native window is asynchronous, so results are checked against
 * objects that may be gone by then.
 */
#include "veltrin/app/view_shell.h"

#include "plugins/window/desktop_window.h"
#include "veltrin/actions/managed_settings_action.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/common/logger.h"
#include "veltrin/desktop/picker.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/navigation/alert_route.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/shell/frame_timings.h"
#include "veltrin/shell/glass_reduction.h"
#include "veltrin/shell/status_messages.h"
#include "veltrin/shell/window_caption.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/managed_cells.h"
#include "veltrin/state/navigation_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"

#include <QDesktopServices>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

namespace veltrin {

namespace {

const QString kImports = QStringLiteral("qrc:/qt-project.org/imports/");
const QString kShellModule = kImports + QStringLiteral("Veltrin/Shell/");
// The ownership check, the takeover and the release in ViewShell must all use this same key, or
// they would speak of different settings.
const QString kGlassKey = QStringLiteral("view.app.glass");

// Looks an object up by type and objectName, first below the window and then below its content
// item. findChild follows QObject parents, so items parented only to the content item need the
// second search. Gives null when there is no window or no match.
template <typename T> T *findIn(QQuickWindow *window, const char *name) {
    if (!window)
        return nullptr;
    const QString wanted = QString::fromLatin1(name);
    if (T *found = window->findChild<T *>(wanted))
        return found;
    return window->contentItem()->findChild<T *>(wanted);
}

// Fire and forget, with the failure logged.
QCoro::Task<void> logged(QCoro::Task<void> task, QString what) {
    try {
        co_await task;
    } catch (...) {
        commonPrint().log(what + QStringLiteral(" failed: ") + compactError(std::current_exception()),
                          LogLevel::warning);
    }
}

// Takes a question that is already running and waits for its answer. The target is held by value,
// since the caller has returned by the time the user decides.
QCoro::Task<void> openAfterConfirmation(QCoro::Task<bool> confirmation, QUrl target) {
    const bool go = co_await confirmation;
    if (go)
        QDesktopServices::openUrl(target);
}

} // namespace

ViewDialogPresenter::ViewDialogPresenter(QQuickWindow *window, std::shared_ptr<DialogPresenter> fallback)
    : window_(window), fallback_(std::move(fallback)) {}

void ViewDialogPresenter::showNotifier(const QString &text, MessageLevel level, std::optional<NotifierAction> action) {
    shell::StatusMessages *messages = findIn<shell::StatusMessages>(window_, "statusMessages");
    if (!messages)
        return;
    // A button is posted only when the caller supplied an action; otherwise the message carries
    // text and level alone.
    if (action)
        messages->post(text, level, action->text, action->onPressed);
    else
        messages->post(text, level);
}

// Picks the item a new dialog is opened from. When the focus is inside an alert, the focused item
// is used, so the new dialog belongs to the navigator that shows the alert. In other cases it is
// the root navigator, which may be null while the window has none.
QQuickItem *ViewDialogPresenter::dialogContext() const {
    if (!window_)
        return nullptr;
    if (QQuickItem *focused = window_->activeFocusItem()) {
        if (qobject_cast<navigation::AlertRoute *>(navigation::Navigator::routeOf(focused)))
            return focused;
    }
    return navigation::Navigator::rootOf(window_);
}

// Returns the component for a QML file, creating it on first use. The file name doubles as the
// object name under which later calls find it, and the root navigator owns it, so the component
// goes when the navigator goes. Null means that there is no window, no navigator or no engine.
QQmlComponent *ViewDialogPresenter::shellComponent(const QString &file) const {
    navigation::Navigator *root = window_ ? navigation::Navigator::rootOf(window_) : nullptr;
    QQmlEngine *engine = root ? qmlEngine(root) : nullptr;
    if (!engine)
        return nullptr;
    // Lives with the root navigator; one per kind of view is enough.
    auto *component = root->findChild<QQmlComponent *>(file, Qt::FindDirectChildrenOnly);
    // "MessageDialog.qml" has no slash and is taken from Veltrin/Shell, while
    // "Veltrin/Views/Common/QrCodeDialog.qml" is resolved directly below the import root.
    if (!component) {
        // A bare name is the shell's; a path names another module's file.
        component = new QQmlComponent(engine, QUrl((file.contains(u'/') ? kImports : kShellModule) + file), root);
        component->setObjectName(file);
    }
    return component;
}

// The common path of the message, text and QR code dialogs. When no dialog can be shown the result
// is an invalid QVariant, which the callers' type checks treat like a dismissal: false for a
// question, no text for an input.
QCoro::Task<QVariant> ViewDialogPresenter::openDialog(QString file, QVariantMap properties, bool dismissible) {
    QQuickItem *context = dialogContext();
    QQmlComponent *component = shellComponent(file);
    if (!context || !component)
        co_return QVariant();
    QCoro::Task<QVariant> showing = navigation::floatingDialog(context, component, properties, dismissible);
    const QVariant value = co_await showing;
    co_return value;
}

// The sheet is opened by a small QML object instead of openDialog. That object has to outlive this
// function's setup but not the sheet, so each way out below either deletes it or gives it an
// owner.
QCoro::Task<void> ViewDialogPresenter::showFailureDetails(QList<FailedItem> failures) {
    QQuickItem *context = dialogContext();
    QQmlComponent *component = shellComponent(QStringLiteral("FailureDetailsOpener.qml"));
    if (!context || !component)
        co_return;
    QVariantList lines;
    // QML reads the failures as a list of maps, so the keys "label" and "message" are a contract
    // with the QML file.
    for (const FailedItem &item : failures)
        lines.append(QVariantMap{{QStringLiteral("label"), item.label}, {QStringLiteral("message"), item.message}});
    // Creation gives null when the component has errors; their text is then logged, as nothing
    // would appear on screen.
    QObject *opener = component->createWithInitialProperties({{QStringLiteral("failures"), lines}});
    if (!opener) {
        commonPrint().log(QStringLiteral("failure details: ") + component->errorString(), LogLevel::warning);
        co_return;
    }
    QVariant opened;
    // A function written in QML takes and returns QVariant, so the context is wrapped and the
    // route comes back the same way. If the call fails, opened stays invalid, the cast below gives
    // null and the opener is deleted.
    QMetaObject::invokeMethod(opener, "open", Q_RETURN_ARG(QVariant, opened),
                              Q_ARG(QVariant, QVariant::fromValue<QObject *>(context)));
    QPointer<navigation::RouteResult> result = qobject_cast<navigation::RouteResult *>(opened.value<QObject *>());
    if (!result) {
        delete opener;
        co_return;
    }
    // The opener goes with the sheet's route.
    opener->setParent(result);
    QCoro::Task<QVariant> waiting = result->wait();
    co_await waiting;
}

QCoro::Task<void> ViewDialogPresenter::showAlert(QString body, std::optional<QString> title, bool dismissible) {
    // An alert has nothing to decide, so it shows no cancel button. The title is passed only when
    // given; otherwise the property is not set and the dialog keeps its own value.
    QVariantMap properties{{QStringLiteral("message"), body}, {QStringLiteral("cancelable"), false}};
    if (title)
        properties.insert(QStringLiteral("title"), *title);
    QCoro::Task<QVariant> showing = openDialog(QStringLiteral("MessageDialog.qml"), properties, dismissible);
    co_await showing;
}

QCoro::Task<bool> ViewDialogPresenter::showMessage(QString message, QString title, QString confirmText,
                                                   std::optional<QString> cancelText) {
    // The cancel button appears exactly when a cancel text was given. An empty title counts as
    // none and is left out below.
    QVariantMap properties{{QStringLiteral("message"), message},
                           {QStringLiteral("confirmText"), confirmText},
                           {QStringLiteral("cancelable"), cancelText.has_value()}};
    if (!title.isEmpty())
        properties.insert(QStringLiteral("title"), title);
    if (cancelText)
        properties.insert(QStringLiteral("cancelText"), *cancelText);
    QCoro::Task<QVariant> showing = openDialog(QStringLiteral("MessageDialog.qml"), properties, true);
    const QVariant value = co_await showing;
    // Only a real bool with the value true confirms. The type is checked first because toBool()
    // also converts other types, and a text such as "no" would become true.
    co_return value.typeId() == QMetaType::Bool &&value.toBool();
}

void ViewDialogPresenter::showFailureList(QList<FailedItem> failures) {
    (void)logged(showFailureDetails(std::move(failures)), QStringLiteral("failure details"));
}

// An empty text that was submitted comes back as a present but empty value, which differs from the
// missing value after a cancel. Whether an empty text can be submitted is up to the dialog's kind.
QCoro::Task<std::optional<QString>> ViewDialogPresenter::askText(QVariantMap properties) {
    QCoro::Task<QVariant> showing = openDialog(QStringLiteral("TextEntryDialog.qml"), std::move(properties), true);
    const QVariant value = co_await showing;
    // Cancelled or dismissed: nothing; the submitted text as typed.
    if (value.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<std::optional<QString>> ViewDialogPresenter::showTextInput(QString title, QString fieldLabel) {
    // The three text requests differ only in the properties they send; "kind" tells the QML dialog
    // which sort of input is wanted.
    QCoro::Task<std::optional<QString>> asking = askText({{QStringLiteral("kind"), QStringLiteral("required")},
                                                          {QStringLiteral("title"), title},
                                                          {QStringLiteral("labelText"), fieldLabel}});
    const std::optional<QString> text = co_await asking;
    co_return text;
}

QCoro::Task<std::optional<QString>> ViewDialogPresenter::showUrlInput(QString title, QString value) {
    // This is the one request here that passes a starting value, so an existing address can be
    // edited instead of typed anew.
    QCoro::Task<std::optional<QString>> asking =
        askText({{QStringLiteral("kind"), QStringLiteral("url")},
                 {QStringLiteral("title"), title},
                 {QStringLiteral("value"), value},
                 {QStringLiteral("labelText"), currentAppLocalizations().url()}});
    const std::optional<QString> text = co_await asking;
    co_return text;
}

QCoro::Task<std::optional<QString>> ViewDialogPresenter::showAgeSecretKeyInput() {
    const AppLocalizations &texts = currentAppLocalizations();
    QCoro::Task<std::optional<QString>> asking = askText({{QStringLiteral("kind"), QStringLiteral("secretKey")},
                                                          {QStringLiteral("title"), texts.ageEncryptedProfile()},
                                                          {QStringLiteral("labelText"), texts.ageSecretKey()}});
    const std::optional<QString> text = co_await asking;
    co_return text;
}

void ViewDialogPresenter::openUrl(QString url) {
    // Links open only after the user confirmed them, and only on the web.
    const QUrl parsed(url, QUrl::StrictMode);
    // QUrl stores the scheme in lower case, so a link written with HTTPS in capitals passes too. A
    // file or mailto link ends here without a question.
    if (!parsed.isValid() || (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https")))
        return;
    const AppLocalizations &texts = currentAppLocalizations();
    // The question shows the text as it was received. If the dialog cannot be opened, the answer
    // is false and the link stays closed.
    QCoro::Task<bool> asking = showMessage(url, texts.externalLink(), texts.go(), texts.cancel());
    (void)openAfterConfirmation(std::move(asking), parsed);
}

QCoro::Task<void> ViewDialogPresenter::showQrCode(QString data, QString caption, QString title) {
    // The file is named with its module path, which sends shellComponent to the import root
    // instead of the shell's own module. The dialog's value is not used.
    QCoro::Task<QVariant> showing = openDialog(
        QStringLiteral("Veltrin/Views/Common/QrCodeDialog.qml"),
        {{QStringLiteral("data"), data}, {QStringLiteral("caption"), caption}, {QStringLiteral("title"), title}}, true);
    co_await showing;
}

// Shows the disclaimer as a page and waits for the answer. Consent has to be given expressly: a
// missing window or navigator, a page that could not be pushed, and a page closed without a bool
// all give false.
QCoro::Task<bool> requestDisclaimerConsent(QQuickWindow *window) {
    navigation::Navigator *root = window ? navigation::Navigator::rootOf(window) : nullptr;
    QQmlEngine *engine = root ? qmlEngine(root) : nullptr;
    if (!engine)
        co_return false;
    // The component is kept under the root navigator by its file name, the same scheme as in
    // shellComponent, so asking again does not load the file twice.
    auto *component =
        root->findChild<QQmlComponent *>(QStringLiteral("DisclaimerView.qml"), Qt::FindDirectChildrenOnly);
    if (!component) {
        component = new QQmlComponent(engine, QUrl(kShellModule + QStringLiteral("DisclaimerView.qml")), root);
        component->setObjectName(QStringLiteral("DisclaimerView.qml"));
    }
    // The page is told through "consentMode" that an answer is expected; the value it closes with
    // arrives through the route's result.
    QPointer<navigation::RouteResult> result =
        navigation::BaseNavigator::pushFrom(root, component, {{QStringLiteral("consentMode"), true}});
    if (!result)
        co_return false;
    QCoro::Task<QVariant> waiting = result->wait();
    const QVariant answer = co_await waiting;
    co_return answer.typeId() == QMetaType::Bool &&answer.toBool();
}

// Keeps the caption's pinned, maximized and full-screen flags on the
// native window's own answers and carries out the header's requests.
class ViewShell::CaptionFollower : public WindowListener {
public:
    CaptionFollower(StateContainer &container, shell::WindowCaption *caption) : caption_(caption) {
        // From here on the native window reports its changes to this object, so the destructor has
        // to remove the listener again.
        DesktopWindow::instance().addListener(this);
        StateContainer *cells = &container;
        QObject::connect(caption, &shell::WindowCaption::togglePin, caption,
                         [this] { (void)logged(togglePin(alive_), QStringLiteral("pin")); });
        QObject::connect(caption, &shell::WindowCaption::minimize, caption,
                         [] { (void)logged(DesktopWindow::instance().minimize(), QStringLiteral("minimize")); });
        QObject::connect(caption, &shell::WindowCaption::toggleMaximized, caption,
                         [] { (void)logged(toggleMaximized(), QStringLiteral("maximize")); });
        QObject::connect(caption, &shell::WindowCaption::startDragging, caption,
                         [] { (void)logged(DesktopWindow::instance().startDragging(), QStringLiteral("drag")); });
        // Closing goes through the system action and not straight to the window. It passes true,
        // where the Ctrl+W shortcut passes false.
        QObject::connect(caption, &shell::WindowCaption::close, caption, [cells] {
            (void)logged(cells->controller(systemActionProvider)->handleClose(true), QStringLiteral("close"));
        });
        (void)logged(sync(alive_), QStringLiteral("caption state"));
    }
    // The flag is cleared first. Coroutines still waiting for the window hold their own reference
    // to it and see on waking that the follower is gone.
    ~CaptionFollower() override {
        *alive_ = false;
        DesktopWindow::instance().removeListener(this);
    }

    void onWindowMaximize() override {
        set([](shell::WindowCaption *c) { c->setMaximized(true); });
    }
    void onWindowUnmaximize() override {
        set([](shell::WindowCaption *c) { c->setMaximized(false); });
    }
    void onWindowEnterFullScreen() override {
        set([](shell::WindowCaption *c) { c->setFullScreen(true); });
    }
    void onWindowLeaveFullScreen() override {
        set([](shell::WindowCaption *c) { c->setFullScreen(false); });
    }

private:
    // The listener methods share this check, because the caption belongs to the QML scene and may
    // be destroyed before the follower.
    template <typename F> void set(F apply) {
        if (*alive_ && caption_)
            apply(caption_.data());
    }
    // Asks for the three states one after the other and applies them together at the end. The flag
    // comes in as a parameter because the coroutine may outlive the follower. It has to be tested
    // before caption_, which is a member and must not be read once the follower is gone.
    QCoro::Task<void> sync(std::shared_ptr<bool> alive) {
        QCoro::Task<bool> pinnedAsk = DesktopWindow::instance().isAlwaysOnTop();
        const bool pinned = co_await pinnedAsk;
        QCoro::Task<bool> maximizedAsk = DesktopWindow::instance().isMaximized();
        const bool maximized = co_await maximizedAsk;
        QCoro::Task<bool> fullAsk = DesktopWindow::instance().isFullScreen();
        const bool full = co_await fullAsk;
        // A follower gone meanwhile ignores the late answers.
        if (!*alive || !caption_)
            co_return;
        caption_->setPinned(pinned);
        caption_->setMaximized(maximized);
        caption_->setFullScreen(full);
    }
    // If the window is not pinned, this asks for true and then reads the state back. Should the
    // platform refuse, the second reading is still false and the caption stays unpinned.
    QCoro::Task<void> togglePin(std::shared_ptr<bool> alive) {
        QCoro::Task<bool> asking = DesktopWindow::instance().isAlwaysOnTop();
        const bool pinned = co_await asking;
        QCoro::Task<void> setting = DesktopWindow::instance().setAlwaysOnTop(!pinned);
        co_await setting;
        // The window's own answer, not the value asked for.
        QCoro::Task<bool> checking = DesktopWindow::instance().isAlwaysOnTop();
        const bool now = co_await checking;
        // The flag comes first for the same reason as in sync: short-circuiting keeps caption_
        // from being read after the follower's end.
        if (*alive && caption_)
            caption_->setPinned(now);
    }
    // Needs no follower, hence static: the caption learns the outcome from the window's maximize
    // and full-screen events, not from here.
    static QCoro::Task<void> toggleMaximized() {
        DesktopWindow &window = DesktopWindow::instance();
        QCoro::Task<bool> fullAsk = window.isFullScreen();
        const bool full = co_await fullAsk;
        // Full screen takes precedence. Its state is changed and the function ends, so one press
        // does not also alter the maximized state.
        if (full) {
            QCoro::Task<void> leaving = window.setFullScreen();
            co_await leaving;
            co_return;
        }
        QCoro::Task<bool> maximizedAsk = window.isMaximized();
        const bool maximized = co_await maximizedAsk;
        // Only the chosen branch is evaluated, so just one of the two operations is started.
        QCoro::Task<void> changing = maximized ? window.unmaximize() : window.maximize();
        co_await changing;
    }

    QPointer<shell::WindowCaption> caption_;
    // Shared with the running coroutines, which keep the bool itself alive after this member is
    // destroyed.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

ViewShell::ViewShell(StateContainer &container, QQuickWindow *window) : container_(container), window_(window) {
    StateContainer *cells = &container;
    // The logs page's export offers its file through the platform's save
    // dialog, which deletes the temporary file, saved or not.
    Logs::setSaveFile([](QString fileName, QString path) { return picker().saveFileWithPath(fileName, path); });
    // A window without a caption item simply gets no follower.
    if (shell::WindowCaption *found = caption())
        caption_ = std::make_unique<CaptionFollower>(container, found);

    // The glass comes down a step when the window cannot keep up.
    QPointer<QQuickWindow> shown = window;
    // The reduction knows no cells; it works through these hooks alone. They hold the container by
    // pointer, so the container has to outlive glass_.
    glass_ = std::make_unique<shell::GlassAutoReduction>(shell::GlassAutoReduction::Hooks{
        .mode = [cells] { return cells->read(themeSettingProvider).liquidGlass(); },
        .setMode =
            [cells](LiquidGlassMode mode) {
                // The update starts from the current theme and replaces only the glass mode, so
                // other theme settings are kept.
                cells->controller(themeSettingProvider)->update([mode](const ThemeProps &props) {
                    return props.copyWith({.liquidGlass = mode});
                });
            },
        .owned = [cells] { return cells->read(settingOwnedProvider(kGlassKey)); },
        .takeOver = [cells] { cells->controller(managedSettingsActionProvider)->takeOver(kGlassKey); },
        .disown = [cells] { cells->controller(managedSettingsActionProvider)->disown(kGlassKey); },
        .backdropMoves =
            [cells] {
                // A frozen backdrop counts as still, even if its picture is an animated one, so
                // this test comes before the image is looked at.
                if (cells->read(backdropFrozenProvider))
                    return false;
                const auto image = cells->read(panelBackdropImageProvider);
                // Two levels of absence are told apart: the outer one means that no value is
                // available, the inner one that there is no picture. Both give false, and so does
                // a picture that is not animated.
                const std::optional<std::optional<BackdropImage>> picture = image.valueOrNull();
                return picture && picture->has_value() && (*picture)->animated;
            },
        .freezeBackdrop = [cells] { cells->controller(backdropFrozenProvider)->setState(true); },
        .postReduced =
            [](std::function<void()> restore) {
                // The message carries a restore button whose press runs the callback handed in by
                // the reduction, so the user can undo the step.
                const AppLocalizations &texts = currentAppLocalizations();
                dialogs().showNotifier(texts.liquidGlassReduced(), MessageLevel::info,
                                       NotifierAction{.text = texts.restore(), .onPressed = std::move(restore)});
            },
    });
    // The listener and the frame timings below both keep this raw pointer, so glass_ is created
    // before them and must stay in place while either can still call.
    shell::GlassAutoReduction *reduction = glass_.get();
    subscriptions_.push_back(container.listen(
        themeSettingProvider.select([](const ThemeProps &props) { return props.liquidGlass(); }),
        [reduction](const std::optional<LiquidGlassMode> &, const LiquidGlassMode &) { reduction->modeChanged(); }));
    // Measured frame times go straight into the reduction, which is how it learns that the window
    // is falling behind.
    frames_ = std::make_unique<shell::FrameTimings>(
        window, [reduction](std::span<const std::chrono::microseconds> frames) { reduction->feed(frames); });
}

// The save hook is static and would stay in place after the shell, so it is replaced by an empty
// function.
ViewShell::~ViewShell() { Logs::setSaveFile({}); }

// The item is looked up at each call and not cached, so the result is null while the QML scene has
// no such object.
shell::StatusMessages *ViewShell::messages() const { return findIn<shell::StatusMessages>(window_, "statusMessages"); }

shell::WindowCaption *ViewShell::caption() const { return findIn<shell::WindowCaption>(window_, "windowCaption"); }

navigation::Navigator *ViewShell::rootNavigator() const {
    return window_ ? navigation::Navigator::rootOf(window_) : nullptr;
}

} // namespace veltrin
