#pragma once

// Where the application meets the shell's views in the main window: the
// status message layer (every notification of `dialogs()` becomes a
// card), the standard dialogs on the root navigator, the window caption
// following the native window, the glass reduction fed by the window's
// frame durations, and the disclaimer consent page. The views hold no
// state of their own beyond what reaches them here and through the
// binding layer.

#include "veltrin/cells/cells.h"
#include "veltrin/state/dialogs.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QVariantMap>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

class QQmlComponent;

namespace veltrin {

namespace shell {
class StatusMessages;
class WindowCaption;
class GlassAutoReduction;
class FrameTimings;
} // namespace shell
namespace navigation {
class Navigator;
}

// The standard dialogs drawn by the views: notifications into the status
// message queue; message dialogs, alerts, the link question, the QR code
// and the entry dialogs on the root navigator (or on the dialog that has
// the focus); a batch's failures in the details sheet. `fallback` is kept
// for what has no drawing here.
class ViewDialogPresenter : public DialogPresenter {
public:
    ViewDialogPresenter(QQuickWindow *window, std::shared_ptr<DialogPresenter> fallback);

    void showNotifier(const QString &text, MessageLevel level, std::optional<NotifierAction> action) override;
    QCoro::Task<void> showAlert(QString body, std::optional<QString> title, bool dismissible) override;
    void showFailureList(QList<FailedItem> failures) override;
    QCoro::Task<bool> showMessage(QString message, QString title, QString confirmText,
                                  std::optional<QString> cancelText) override;
    QCoro::Task<std::optional<QString>> showTextInput(QString title, QString fieldLabel) override;
    QCoro::Task<std::optional<QString>> showUrlInput(QString title, QString value) override;
    QCoro::Task<std::optional<QString>> showAgeSecretKeyInput() override;
    void openUrl(QString url) override;
    QCoro::Task<void> showQrCode(QString data, QString caption, QString title) override;

    // What a dialog opens on: the navigator of the floating dialog that has
    // the focus, else the root navigator.
    QQuickItem *dialogContext() const;
    // The dialog's closing value (none when dismissed or without a window).
    QCoro::Task<QVariant> openDialog(QString file, QVariantMap properties, bool dismissible);
    // The failure details sheet; completes when it closes.
    QCoro::Task<void> showFailureDetails(QList<FailedItem> failures);

private:
    QQmlComponent *shellComponent(const QString &file) const;
    QCoro::Task<std::optional<QString>> askText(QVariantMap properties);

    QPointer<QQuickWindow> window_;
    std::shared_ptr<DialogPresenter> fallback_;
};

// Pushes the disclaimer in consent mode on the root navigator and waits:
// true only when it was closed with "I agree".
QCoro::Task<bool> requestDisclaimerConsent(QQuickWindow *window);

class ViewShell {
public:
    // Finds the frame's objects in `window` (loaded from the main QML).
    ViewShell(StateContainer &container, QQuickWindow *window);
    ~ViewShell();

    shell::StatusMessages *messages() const;
    shell::WindowCaption *caption() const;
    navigation::Navigator *rootNavigator() const;

private:
    class CaptionFollower;

    StateContainer &container_;
    QPointer<QQuickWindow> window_;
    std::unique_ptr<shell::GlassAutoReduction> glass_;
    std::unique_ptr<shell::FrameTimings> frames_;
    std::unique_ptr<CaptionFollower> caption_;
    std::vector<CellSubscription> subscriptions_;
};

} // namespace veltrin
