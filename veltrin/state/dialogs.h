#pragma once

// How code below the views shows a message: notifications in the shell's
// message queue, alerts, and the report of the items of a batch that
// failed. The texts are decided here; the shell installs a DialogPresenter
// that draws them. Without a presenter (headless runs, or before the root
// navigator exists) nothing is shown and alerts complete at once.

#include "veltrin/enum/enums.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

// One item of a batch that failed: the text naming the item and the
// user-facing message of its failure.
struct FailedItem {
    QString label;
    QString message;

    bool operator==(const FailedItem &) const = default;
};

// The action a notification offers (its text and what it does).
struct NotifierAction {
    QString text;
    std::function<void()> onPressed;
};

// Drawn by the shell.
class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;
    // Queues a notification; returns at once.
    virtual void showNotifier(const QString &text, MessageLevel level, std::optional<NotifierAction> action) = 0;
    // Opens a message dialog; completes when it is closed.
    virtual QCoro::Task<void> showAlert(QString body, std::optional<QString> title, bool dismissible) = 0;
    // Opens the sheet listing every failed item with its message.
    virtual void showFailureList(QList<FailedItem> failures) = 0;
    // A message dialog with a confirm button and, when `cancelText` is
    // given, a cancel button; true when confirmed. Without a drawing of its
    // own it counts as cancelled.
    virtual QCoro::Task<bool> showMessage(QString /*message*/, QString /*title*/, QString /*confirmText*/,
                                          std::optional<QString> /*cancelText*/) {
        co_return false;
    }
    // A dialog with one text field (that may not be blank): the text, or
    // nothing when dismissed.
    virtual QCoro::Task<std::optional<QString>> showTextInput(QString /*title*/, QString /*fieldLabel*/) {
        co_return std::nullopt;
    }
    // A dialog for one web address (http, https or ftp with a host, at most
    // the URL limit), starting at `value`: the text as typed, or nothing.
    // Without a drawing of its own: the text field titled `title`.
    virtual QCoro::Task<std::optional<QString>> showUrlInput(QString title, QString value);
    // The secret key of an encrypted profile, hidden as it is typed (not
    // blank): the text as typed, or nothing. Without a drawing of its own:
    // the text field.
    virtual QCoro::Task<std::optional<QString>> showAgeSecretKeyInput();
    // Asks before opening a web link in the browser.
    virtual void openUrl(QString /*url*/) {}
    // The data as a QR code with its caption; completes when closed.
    virtual QCoro::Task<void> showQrCode(QString /*data*/, QString /*caption*/, QString /*title*/) { co_return; }
};

class Dialogs {
public:
    void setPresenter(std::shared_ptr<DialogPresenter> presenter);
    std::shared_ptr<DialogPresenter> presenter() const { return presenter_; }

    void showNotifier(const QString &text, MessageLevel level = MessageLevel::info,
                      std::optional<NotifierAction> action = std::nullopt);
    QCoro::Task<void> showAlert(QString body, std::optional<QString> title = std::nullopt, bool dismissible = true);
    // False at once without a presenter.
    QCoro::Task<bool> showConfirm(QString title, QString body, QString confirmText);
    // Nothing for no failure; one failure: an error notification "<label>:
    // <message>"; more: one error notification "<n> items failed" whose
    // action "View" opens the list (in the given order).
    void showFailures(const QList<FailedItem> &failures);
    // Through the presenter; without one: false, nothing, nothing.
    QCoro::Task<bool> showMessage(QString message, QString title, QString confirmText,
                                  std::optional<QString> cancelText = std::nullopt);
    QCoro::Task<std::optional<QString>> showTextInput(QString title, QString fieldLabel);
    // Through the presenter; nothing without one.
    QCoro::Task<std::optional<QString>> showUrlInput(QString title, QString value = {});
    QCoro::Task<std::optional<QString>> showAgeSecretKeyInput();
    // Only http and https links reach the presenter.
    void openUrl(const QString &url);
    // At once without a presenter.
    QCoro::Task<void> showQrCode(QString data, QString caption, QString title);

private:
    std::shared_ptr<DialogPresenter> presenter_;
};

// The one instance.
Dialogs &dialogs();

} // namespace veltrin
