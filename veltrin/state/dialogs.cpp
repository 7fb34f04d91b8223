/*
 * Passes requests for notifications, dialogs and links from the rest of the program to whichever
 * presenter is installed. Each dialog call takes its own reference to the presenter, starts the
 * dialog and waits for the answer; with no presenter it returns the same result as a dismissed
 * one. Two presenter methods have fallbacks here, built on its plain text field. The shared state
 * is the current presenter, held by the single instance that dialogs() returns.
 */
#include "veltrin/state/dialogs.h"

#include "veltrin/l10n/app_localizations.h"

#include <QUrl>

namespace veltrin {

// A null pointer is accepted and turns showing off again. Dialogs already waiting keep the
// presenter they started with.
void Dialogs::setPresenter(std::shared_ptr<DialogPresenter> presenter) { presenter_ = std::move(presenter); }

void Dialogs::showNotifier(const QString &text, MessageLevel level, std::optional<NotifierAction> action) {
    // Without a presenter the notification is dropped, not kept for a later one.
    if (presenter_)
        presenter_->showNotifier(text, level, std::move(action));
}

QCoro::Task<void> Dialogs::showAlert(QString body, std::optional<QString> title, bool dismissible) {
    // Held for the whole wait: the presenter may be replaced meanwhile.
    std::shared_ptr<DialogPresenter> presenter = presenter_;
    if (!presenter)
        co_return;
    auto pendingShowAlert = presenter->showAlert(std::move(body), std::move(title), dismissible);
    co_await pendingShowAlert;
}

// The message dialog with the default cancel button.
QCoro::Task<bool> Dialogs::showConfirm(QString title, QString body, QString confirmText) {
    // Note the swap: showMessage() takes the body before the title. A missing presenter comes back
    // from it as false, so an action awaiting confirmation does not go ahead.
    QCoro::Task<bool> shown =
        showMessage(std::move(body), std::move(title), std::move(confirmText), currentAppLocalizations().cancel());
    const bool confirmed = co_await shown;
    co_return confirmed;
}

void Dialogs::showFailures(const QList<FailedItem> &failures) {
    if (failures.isEmpty())
        return;
    const AppLocalizations &texts = currentAppLocalizations();
    if (failures.size() == 1) {
        const FailedItem &only = failures.first();
        showNotifier(texts.failedItem(only.label, only.message), MessageLevel::error);
        return;
    }
    // The action opens the list through the presenter of the moment it is
    // pressed.
    NotifierAction openList{texts.view(), [this, failures] {
                                // Checked again because the presenter may have been removed since
                                // the notification appeared. The failures are captured by copy, as
                                // the caller's list may be gone by then, and this object must
                                // outlive the notification.
                                if (presenter_)
                                    presenter_->showFailureList(failures);
                            }};
    showNotifier(texts.failedCount(failures.size()), MessageLevel::error, std::move(openList));
}

QCoro::Task<bool> Dialogs::showMessage(QString message, QString title, QString confirmText,
                                       std::optional<QString> cancelText) {
    std::shared_ptr<DialogPresenter> presenter = presenter_;
    // False means either cancelled or never shown; callers cannot tell the two apart.
    if (!presenter)
        co_return false;
    QCoro::Task<bool> shown =
        presenter->showMessage(std::move(message), std::move(title), std::move(confirmText), std::move(cancelText));
    const bool confirmed = co_await shown;
    co_return confirmed;
}

QCoro::Task<std::optional<QString>> Dialogs::showTextInput(QString title, QString fieldLabel) {
    std::shared_ptr<DialogPresenter> presenter = presenter_;
    if (!presenter)
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> shown = presenter->showTextInput(std::move(title), std::move(fieldLabel));
    std::optional<QString> text = co_await shown;
    co_return text;
}

// Used when a presenter does not override it. The starting value is dropped, since showTextInput()
// has no parameter for one. The call is virtual, so a presenter that draws only the text field
// still serves this request.
QCoro::Task<std::optional<QString>> DialogPresenter::showUrlInput(QString title, QString /*value*/) {
    QCoro::Task<std::optional<QString>> shown = showTextInput(std::move(title), currentAppLocalizations().url());
    std::optional<QString> text = co_await shown;
    co_return text;
}

// Falls back to the text field in the same way. showTextInput() cannot be told to hide what is
// typed, so a presenter that hides the key has to override this method.
QCoro::Task<std::optional<QString>> DialogPresenter::showAgeSecretKeyInput() {
    const AppLocalizations &texts = currentAppLocalizations();
    QCoro::Task<std::optional<QString>> shown = showTextInput(texts.ageEncryptedProfile(), texts.ageSecretKey());
    std::optional<QString> text = co_await shown;
    co_return text;
}

QCoro::Task<std::optional<QString>> Dialogs::showUrlInput(QString title, QString value) {
    std::shared_ptr<DialogPresenter> presenter = presenter_;
    if (!presenter)
        co_return std::nullopt;
    // The answer is handed on as the presenter gave it; no check of the address happens at this
    // level.
    QCoro::Task<std::optional<QString>> shown = presenter->showUrlInput(std::move(title), std::move(value));
    std::optional<QString> text = co_await shown;
    co_return text;
}

QCoro::Task<std::optional<QString>> Dialogs::showAgeSecretKeyInput() {
    std::shared_ptr<DialogPresenter> presenter = presenter_;
    if (!presenter)
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> shown = presenter->showAgeSecretKeyInput();
    std::optional<QString> text = co_await shown;
    co_return text;
}

void Dialogs::openUrl(const QString &url) {
    // Strict parsing rejects malformed text instead of repairing it, so spaces around a pasted
    // link are trimmed first.
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // Anything else is dropped without a message: a file or mailto link fails on its scheme, and a
    // web link without a host fails too.
    if (!presenter_ || !parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    // Sends the text of the parsed URL, so the presenter gets what was checked and not the
    // caller's raw string.
    presenter_->openUrl(parsed.toString());
}

QCoro::Task<void> Dialogs::showQrCode(QString data, QString caption, QString title) {
    std::shared_ptr<DialogPresenter> presenter = presenter_;
    if (!presenter)
        co_return;
    QCoro::Task<void> showing = presenter->showQrCode(data, caption, title);
    co_await showing;
}

Dialogs &dialogs() {
    // Created on the first call and kept until the program exits. It holds a share of the
    // presenter until then, unless setPresenter() replaces or clears it earlier.
    static Dialogs instance;
    return instance;
}

} // namespace veltrin
